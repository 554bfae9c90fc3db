#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the test tree build-test/ (Release, so that the warnings
# only optimisation shows are caught here), the page and the sanitized tree build-asan/, runs
# every test in both (the page's in headless Chromium, and each fuzzer's seeds and crash
# reproducers, are CTest's too), then runs the decoder fuzzer and the source fuzzers for a
# bounded time. Warnings are fatal in every tree built here; each
# tree is a preset of CMakePresets.json, none of them build/, which is scripts/run.sh's.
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

echo "== fuzzing the picture decoder (${KELP_FUZZ_SECONDS:-30} s)"
scripts/build.sh fuzz
mkdir -p build-fuzz/corpus
build-fuzz/fuzz/decoder_fuzz -max_total_time="${KELP_FUZZ_SECONDS:-30}" -print_final_stats=1 \
  build-fuzz/corpus fuzz/seeds 2>&1 | tail -n 15
echo "fuzzing: no crash"

# The text sources the tools read, each input within 10 s and 256 MB at a time.
for source in art song; do
  echo "== fuzzing the ${source} source (${KELP_SOURCE_FUZZ_SECONDS:-15} s)"
  mkdir -p "build-fuzz/${source}-corpus" "build-fuzz/${source}-seeds"
  cp assets/*."${source}" "build-fuzz/${source}-seeds/"
  "build-fuzz/fuzz/${source}_source_fuzz" -max_total_time="${KELP_SOURCE_FUZZ_SECONDS:-15}" -timeout=10 \
    -rss_limit_mb=1024 -malloc_limit_mb=256 -dict="fuzz/${source}.dict" -print_final_stats=1 \
    "build-fuzz/${source}-corpus" "build-fuzz/${source}-seeds" 2>&1 | tail -n 15
  echo "fuzzing the ${source} source: no crash, no hang, no allocation beyond the cap"
done

# The loader's readers of outside files and of an intro's directory, with the same caps.
for fuzzer in ansi_reader bin_reader xbin_reader directory; do
  echo "== fuzzing the ${fuzzer/_/ } (${KELP_SOURCE_FUZZ_SECONDS:-15} s)"
  mkdir -p "build-fuzz/${fuzzer}-corpus"
  "build-fuzz/fuzz/${fuzzer}_fuzz" -max_total_time="${KELP_SOURCE_FUZZ_SECONDS:-15}" -timeout=10 \
    -rss_limit_mb=1024 -malloc_limit_mb=256 -dict="fuzz/${fuzzer%_reader}.dict" -print_final_stats=1 \
    "build-fuzz/${fuzzer}-corpus" fuzz/loader-seeds 2>&1 | tail -n 15
  echo "fuzzing the ${fuzzer/_/ }: no crash, no hang, no allocation beyond the cap"
done

# The MOD and S3M converter, with the same caps.
echo "== fuzzing the module converter (${KELP_SOURCE_FUZZ_SECONDS:-15} s)"
mkdir -p build-fuzz/module-corpus
build-fuzz/fuzz/module_converter_fuzz -max_total_time="${KELP_SOURCE_FUZZ_SECONDS:-15}" -timeout=10 \
  -rss_limit_mb=1024 -malloc_limit_mb=256 -dict=fuzz/module.dict -print_final_stats=1 \
  build-fuzz/module-corpus fuzz/module-seeds 2>&1 | tail -n 15
echo "fuzzing the module converter: no crash, no hang, no allocation beyond the cap"
