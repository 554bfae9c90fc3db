#!/usr/bin/env bash
# Installs the Debian packages this project needs, only those missing.
#   install-deps.sh run    what building and running the intro needs
#   install-deps.sh test   that, plus what the tests, the fuzzer and the benchmarks need
set -euo pipefail

run_packages=(build-essential cmake ninja-build pkg-config libsdl2-dev libxmp-dev libpng-dev console-data)
test_packages=(clang clang-format libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev libopenmpt-dev libx11-dev
  python3 procps xvfb xauth xdotool x11-utils tmux imagemagick dpkg-dev file binutils
  desktop-file-utils)

case "${1:-run}" in
  run) wanted=("${run_packages[@]}") ;;
  test) wanted=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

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
