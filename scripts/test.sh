#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitized trees, runs every test in
# both, builds a Release tree for the warnings only optimisation shows, then runs the
# decoder fuzzer for a bounded time. Warnings are fatal in every tree built here.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
jobs=$(nproc)

echo "== format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

echo "== build (RelWithDebInfo)"
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELP_WERROR=ON -DKELP_TESTS=ON -DKELP_BENCH=ON
echo "== tests"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== build (AddressSanitizer + UndefinedBehaviorSanitizer)"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DKELP_WERROR=ON -DKELP_SANITIZE=ON -DKELP_TESTS=ON \
  -DKELP_BENCH=OFF
echo "== tests under the sanitizers"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== build (Release: the warnings only optimisation shows)"
scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release -DKELP_WERROR=ON -DKELP_TESTS=ON -DKELP_BENCH=ON

echo "== fuzzing the picture decoder (${KELP_FUZZ_SECONDS:-60} s)"
scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELP_WERROR=ON -DKELP_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++
mkdir -p build-fuzz/corpus
build-fuzz/fuzz/decoder_fuzz -max_total_time="${KELP_FUZZ_SECONDS:-60}" -print_final_stats=1 \
  build-fuzz/corpus fuzz/seeds 2>&1 | tail -n 15
echo "fuzzing: no crash"
