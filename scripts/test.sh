#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the test tree build-test/ (Release, so that the warnings
# only optimisation shows are caught here), the page and the sanitized tree build-asan/, runs
# every test in both (the page's in headless Chromium, and each fuzzer's seeds and crash
# reproducers, are CTest's too), then runs each fuzzer for a bounded time, as many at once as
# there are cores. Warnings are fatal in every tree built here; each tree is a preset of
# CMakePresets.json, none of them build/, which is scripts/run.sh's.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
jobs=$(nproc)

echo "== format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== build (Release, build-test/)"
scripts/build.sh test
echo "== the page (emscripten), which the tests below run in headless Chromium"
KELP_NATIVE_BUILD=build-test scripts/web.sh --no-serve
echo "== tests"
ctest --preset test -j"$jobs"

echo "== build (AddressSanitizer + UndefinedBehaviorSanitizer, build-asan/)"
scripts/build.sh asan
echo "== tests under the sanitizers"
ctest --preset asan -j"$jobs"

echo "== build (the fuzzers, clang, build-fuzz/)"
scripts/build.sh fuzz

# The fuzzers, a core each at a time; each one's last lines are shown when it ends. Each must
# take any one input within 10 s and 256 MB.
running=0
failed=0
fuzz() {  # NAME SECONDS FUZZER ARGUMENT...
  local name=$1 seconds=$2 log="build-fuzz/fuzzing ${1}.log"
  shift 2
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  {
    local summary
    if "$@" -max_total_time="$seconds" -print_final_stats=1 >"$log" 2>&1; then
      summary=$(echo "== fuzzing the ${name} (${seconds} s): no crash, no hang, no allocation beyond the cap"
        tail -n 15 "$log")
      printf '%s\n' "$summary"
    else
      summary=$(echo "== fuzzing the ${name} (${seconds} s) FAILED"; tail -n 80 "$log")
      printf '%s\n' "$summary"
      exit 1
    fi
  } &
  running=$((running + 1))
}
capped=(-timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=256)
source_seconds=${KELP_SOURCE_FUZZ_SECONDS:-15}

mkdir -p build-fuzz/corpus
fuzz "picture decoder" "${KELP_FUZZ_SECONDS:-30}" build-fuzz/fuzz/decoder_fuzz "${capped[@]}" build-fuzz/corpus fuzz/seeds
for source in art song; do
  mkdir -p "build-fuzz/${source}-corpus" "build-fuzz/${source}-seeds"
  cp assets/*."${source}" "build-fuzz/${source}-seeds/"
  fuzz "${source} source" "$source_seconds" "build-fuzz/fuzz/${source}_source_fuzz" "${capped[@]}" \
    -dict="fuzz/${source}.dict" "build-fuzz/${source}-corpus" "build-fuzz/${source}-seeds"
done
for fuzzer in ansi_reader bin_reader xbin_reader directory; do
  mkdir -p "build-fuzz/${fuzzer}-corpus"
  fuzz "${fuzzer/_/ }" "$source_seconds" "build-fuzz/fuzz/${fuzzer}_fuzz" "${capped[@]}" \
    -dict="fuzz/${fuzzer%_reader}.dict" "build-fuzz/${fuzzer}-corpus" fuzz/loader-seeds
done
mkdir -p build-fuzz/module-corpus
fuzz "module converter" "$source_seconds" build-fuzz/fuzz/module_converter_fuzz "${capped[@]}" \
  -dict=fuzz/module.dict build-fuzz/module-corpus fuzz/module-seeds

while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
[ "$failed" = 0 ] || { echo "test.sh: a fuzzer found a fault; its input is in the working directory" >&2; exit 1; }
echo "fuzzing: no crash"
