#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds every standard build type with GCC and with clang, warnings fatal, tests and
# benchmarks included, one tree each under build-matrix/, and prints a table of results.
# Too long for every test run; run it when compilers, flags or many sources change.
#   build-matrix.sh [BUILD_TYPE...]     (default: Debug Release RelWithDebInfo MinSizeRel)
#   KELP_MATRIX_COMPILERS="clang++"     only some compilers (default: g++ clang++)
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test || exit 1
types=("$@")
[ ${#types[@]} -eq 0 ] && types=(Debug Release RelWithDebInfo MinSizeRel)
mkdir -p build-matrix
results=()
failed=0
for compiler in ${KELP_MATRIX_COMPILERS:-g++ clang++}; do
  for type in "${types[@]}"; do
    dir=build-matrix/${compiler%++}-$type
    log=$dir.log
    echo "== $compiler $type ($log)"
    start=$SECONDS
    # -k 0: every file that fails, not only the first.
    # The test preset (warnings fatal, tests and benchmarks) with this type and compiler.
    if cmake --preset test -B "$dir" -DCMAKE_BUILD_TYPE="$type" -DCMAKE_CXX_COMPILER="$compiler" >"$log" 2>&1 &&
      cmake --build "$dir" -- -k 0 -j"$(nproc)" >>"$log" 2>&1; then
      results+=("$(printf '%-8s %-15s ok      %4d s' "${compiler%++}" "$type" $((SECONDS - start)))")
    else
      failed=1
      results+=("$(printf '%-8s %-15s FAILED  %4d s  see %s' "${compiler%++}" "$type" $((SECONDS - start)) "$log")")
      grep -E '(error|warning):' "$log" | sort -u | cut -c1-200
    fi
  done
done
echo
printf '%s\n' "${results[@]}"
exit $failed
