#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages this project needs, only those missing.
#   install-deps.sh run    what building and running the intro needs
#   install-deps.sh web    what building the page needs (scripts/web.sh)
#   install-deps.sh test   all of that, plus what the tests, the fuzzer and the benchmarks need
set -euo pipefail

run_packages=(build-essential cmake ninja-build pkg-config libsdl2-dev libxmp-dev libpng-dev libncurses-dev libsoxr-dev
  console-data libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev libtomlplusplus-dev)
test_packages=(clang clang-format libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev libopenmpt-dev libx11-dev
  python3 procps xvfb xauth xdotool x11-utils tmux imagemagick ncurses-term dpkg-dev file binutils desktop-file-utils
  ansilove)
# ansilove: the independent reading of the pictures kelp-loader takes. dpkg-dev: apt-get source;
# chromium runs the page's tests (driven by playwright-core from npm).
# The page needs the native tree too (its font, pictures and module), which configures only with all of run's.
web_packages=("${run_packages[@]}" emscripten binaryen node-acorn dpkg-dev python3)
web_test_packages=(chromium)

case "${1:-run}" in
  run) wanted=("${run_packages[@]}") ;;
  web) wanted=("${web_packages[@]}") ;;
  test) wanted=("${run_packages[@]}" "${test_packages[@]}" "${web_packages[@]}" "${web_test_packages[@]}") ;;
  *) echo "usage: $0 run|web|test" >&2; exit 2 ;;
esac
# npm fetches playwright-core for the page's tests; Node's own packaging may bring it already.
[ "${1:-run}" = test ] && ! command -v npm >/dev/null && wanted+=(npm)

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
