#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages this project needs, only those missing, saying what it does
# while it does it: a fresh machine fetches and sets up several hundred packages.
#   install-deps.sh run    what building and running the intro needs
#   install-deps.sh web    what building the page needs (scripts/web.sh)
#   install-deps.sh test   all of that, plus what the tests, the fuzzer and the benchmarks need
set -euo pipefail

run_packages=(build-essential cmake ninja-build pkg-config libsdl2-dev libxmp-dev libpng-dev libncurses-dev libsoxr-dev
  console-data libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev libtomlplusplus-dev)
test_packages=(clang clang-format libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev libopenmpt-dev libx11-dev
  python3 procps xvfb xauth xdotool x11-utils tmux imagemagick ncurses-term file binutils desktop-file-utils
  lintian appstream bash-completion ansilove)
# ansilove: the independent reading of the pictures kelp-loader takes. dpkg-dev: apt-get
# source. The page needs the native tree too (its font, pictures and module), which configures
# only with all of run's.
web_packages=(emscripten binaryen node-acorn dpkg-dev python3)
# chromium runs the page's tests, driven by playwright-core from npm (nodejs, npm).
web_test_packages=(chromium nodejs npm)

case "${1:-run}" in
  run) lists=("${run_packages[@]}") ;;
  web) lists=("${run_packages[@]}" "${web_packages[@]}") ;;
  test) lists=("${run_packages[@]}" "${test_packages[@]}" "${web_packages[@]}" "${web_test_packages[@]}") ;;
  *) echo "usage: $0 run|web|test" >&2; exit 2 ;;
esac
# A Node from elsewhere (with its own npm) serves as well as Debian's.
declare -A seen=()
missing=()
for p in "${lists[@]}"; do
  [ -n "${seen[$p]:-}" ] && continue
  seen[$p]=1
  case "$p" in nodejs | npm) command -v "$p" >/dev/null && continue ;; esac
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
apt=("${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 -o Dpkg::Use-Pty=0)
echo "Installing ${#missing[@]} packages this needs: ${missing[*]}"
start=$SECONDS
echo "  updating the package lists"
"${apt[@]}" update -qq
# What apt will fetch and set up, with what they pull in.
plan=$("${apt[@]}" install -s -y --no-install-recommends "${missing[@]}")
total=$(grep -c '^Inst ' <<<"$plan" || true)
size=$("${apt[@]}" install --print-uris -qq -y --no-install-recommends "${missing[@]}" |
  awk '{ s += $3 } END { printf "%d", s / 1048576 }')
echo "  $total packages with what they need, $size MB to download (on a fresh machine this takes some minutes)"

# One line at every tenth of the downloads and of the set-ups, instead of apt's hundreds.
progress() {
  awk -v total="$total" '
    function report(what, n) {
      step = int(n * 10 / total)
      if (step > last[what]) { last[what] = step; printf "  %s %d of %d packages\n", what, n, total; fflush() }
    }
    /^Get:/ { report("fetched", ++fetched) }
    /^Setting up / { report("set up", ++set) }
    /^E: / { print; fflush() }'
}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! "${apt[@]}" install -y --no-install-recommends "${missing[@]}" 2>&1 | tee "$log" | progress; then
  tail -n 30 "$log" >&2
  echo "install-deps.sh: apt-get install failed (above: its last lines)" >&2
  exit 1
fi
echo "  done in $((SECONDS - start)) s"
