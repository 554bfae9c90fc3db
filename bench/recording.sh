#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Speed of kelp-intro --record: the whole show with the default key to MP4, three runs;
# prints machine time / host time (and CPU time) of each, and the best.
#   bench/recording.sh [BUILD_DIR] [extra kelp-intro options...]
set -euo pipefail
build=${1:-build-test}
shift || true
bin=$(realpath "$build/kelp-intro")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

best=0
for run in 1 2 3; do
  # The summary line: "... N frames, S s of the show in H s (Rx real time): ..."
  summary=$( { /usr/bin/time -f 'cpu %U %S' "$bin" --record "$out/show.mp4" --force "$@" 2>&1 1>/dev/null; } | tr '\n' ' ')
  show=$(sed -E 's/.* ([0-9.]+) s of the show in ([0-9.]+) s.*/\1/' <<<"$summary")
  host=$(sed -E 's/.* of the show in ([0-9.]+) s.*/\1/' <<<"$summary")
  cpu=$(sed -E 's/.*cpu ([0-9.]+) ([0-9.]+).*/\1 \2/' <<<"$summary" | awk '{print $1 + $2}')
  ratio=$(awk -v s="$show" -v h="$host" 'BEGIN {printf "%.1f", s / h}')
  printf 'run %d: %.2f s of the show in %.2f s host (%.1fx real time), %.2f s CPU (%.1fx per CPU second)\n' \
    "$run" "$show" "$host" "$ratio" "$cpu" "$(awk -v s="$show" -v c="$cpu" 'BEGIN {print s / c}')"
  best=$(awk -v a="$best" -v b="$ratio" 'BEGIN {print (b > a) ? b : a}')
done
echo "best: ${best}x real time (goal: 10x), $(du -h "$out/show.mp4" | cut -f1) MP4; load average: $(cut -d' ' -f1-3 /proc/loadavg)"
