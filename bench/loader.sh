#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What kelp-loader costs: the time to build a loader from the starter folder, and the time
# from exec to the first picture of that loader beside kelp-intro's own (the figure
# bench/presenters.sh gives, in a terminal), each the median of RUNS (15) runs.
#   bench/loader.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${RUNS:-15}
first_picture=$build/bench/first_picture
[ -x "$first_picture" ] || { echo "loader.sh: $first_picture is missing: configure with -DKELP_BENCH=ON" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

"$build/kelp-loader" new "$work/d"
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  "$build/kelp-loader" build "$work/d/loader.toml" -o "$work/ours" --force
  echo $((($(date +%s%N) - start) / 1000))
done | median | awk '{printf "build a loader from the starter: %.1f ms (median)\n", $1 / 1000}'

# Same length of path for both: the program reads its own path byte by byte.
cp "$build/kelp-intro" "$work/kelp"
for program in kelp ours; do
  for _ in $(seq "$runs"); do SDL_AUDIODRIVER=dummy "$first_picture" terminal "$work/$program"; done |
    median | awk -v p="$program" '{printf "%s: first picture %s ms after exec (median, terminal)\n",
      p == "kelp" ? "kelp-intro" : "built loader", $1}'
done
