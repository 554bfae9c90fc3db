#!/usr/bin/env bash
# Real-time costs of kelp-intro in each presenter over 20 s of the credit cycle:
# CPU share of one core, peak RSS, terminal bytes per second, time to the first frame.
#   bench/presenters.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
bin=$(realpath "$build/kelp-intro")
seconds=20
ticks=$(getconf CLK_TCK)

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
peak_rss_kb() { awk '/VmHWM/ {print $2}' "/proc/$1/status"; }

measure() {  # PID NAME
  local pid=$1 name=$2
  sleep 5  # into the credit cycle
  local t0 c0 t1 c1
  t0=$(date +%s.%N); c0=$(cpu_ticks "$pid")
  sleep "$seconds"
  t1=$(date +%s.%N); c1=$(cpu_ticks "$pid")
  awk -v c="$((c1 - c0))" -v hz="$ticks" -v t0="$t0" -v t1="$t1" -v n="$name" \
    'BEGIN {printf "%-8s CPU %.2f%% of one core over %.1f s\n", n, 100 * c / hz / (t1 - t0), t1 - t0}'
  echo "$name peak RSS $(peak_rss_kb "$pid") kB"
}

# Window, under Xvfb.
display=:$(for n in $(seq 150 199); do [ -e /tmp/.X$n-lock ] || { echo $n; break; }; done)
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; tmux -L kelp-bench kill-server 2>/dev/null || true' EXIT
sleep 1
start=$(date +%s.%N)
DISPLAY=$display SDL_AUDIODRIVER=dummy "$bin" </dev/null >/dev/null 2>&1 &
pid=$!
DISPLAY=$display xdotool search --sync --name '^kelp-intro$' >/dev/null
awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {printf "window   first frame after %.0f ms (window mapped)\n", 1000 * (b - a)}'
measure "$pid" window
kill -TERM "$pid"; wait "$pid" || true

# Terminal, under tmux, with every byte the program writes counted.
out=$(mktemp)
tmux -L kelp-bench -f /dev/null new-session -d -s b -x 80 -y 25 "COLORTERM=truecolor $bin; sleep 60"
tmux -L kelp-bench pipe-pane -t b -o "cat >> $out"
sleep 0.2
pid=$(pgrep -n -f "^$bin$")
b0=$(stat -c %s "$out"); sleep 5; b1=$(stat -c %s "$out")
sleep 0.01
measure "$pid" terminal
b2=$(stat -c %s "$out")
echo "terminal $(( (b2 - b1) / (seconds + 5) )) bytes per second written in the credit cycle"
kill -TERM "$pid"
rm -f "$out"
