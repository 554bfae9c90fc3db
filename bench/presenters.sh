#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Real-time costs of kelp-intro in each presenter, over SECONDS (60) of the credit cycle:
# CPU share of one core for the whole process and for each thread, wakeups a second
# (voluntary context switches), peak RSS, time from exec to the first picture, terminal
# bytes a second; the machine's pace against the host's clock; and, beside each presenter,
# SDL's audio thread fed silence, the floor under its audio figures, and that thread mixing
# the card's sound alone.
#   bench/presenters.sh [BUILD_DIR] [BINARY]          (BUILD_DIR: build-test, the test preset, by default)
# BINARY (default BUILD_DIR/kelp-intro) lets an older build be measured by the same tools.
set -euo pipefail
build=${1:-build-test}
bin=$(realpath "${2:-$build/kelp-intro}")
seconds=${SECONDS_MEASURED:-60}
first_picture=$build/bench/first_picture
pace=$build/bench/kelp_pace
audio_floor=$build/bench/audio_floor
for tool in "$first_picture" "$pace" "$audio_floor"; do
  [ -x "$tool" ] || { echo "presenters.sh: $tool is missing: configure with -DKELP_BENCH=ON and build it" >&2; exit 1; }
done

# One line a thread: "TID NAME CPU_NS VOLUNTARY_SWITCHES". CPU time from schedstat, which
# the scheduler keeps to the ns; the tick-sampled figures of stat charge whole 10 ms ticks
# to threads that wake on a timer.
sample() {
  local pid=$1 task
  for task in /proc/"$pid"/task/*; do
    local tid=${task##*/} name cpu switches
    name=$(cat "$task/comm" 2>/dev/null) || continue
    cpu=$(awk '{print $1}' "$task/schedstat" 2>/dev/null) || continue
    switches=$(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status" 2>/dev/null) || continue
    [ "$tid" = "$pid" ] && name="$name(main)"
    echo "$tid ${name// /_} $cpu $switches"
  done
}

measure() {  # PID NAME
  local pid=$1 name=$2 before after t0 t1
  t0=$(date +%s.%N)
  before=$(sample "$pid")
  sleep "$seconds"
  after=$(sample "$pid")
  t1=$(date +%s.%N)
  awk -v s="$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')" -v n="$name" '
    NR == FNR { cpu[$1] = $3; sw[$1] = $4; next }
    {
      d = ($1 in cpu) ? $3 - cpu[$1] : $3; w = ($1 in sw) ? $4 - sw[$1] : $4
      all_cpu += d; all_sw += w
      printf "%-8s %-18s CPU %5.2f%% of one core, %6.1f wakeups a second\n", n, $2, 100 * d / 1e9 / s, w / s
    }
    END {
      printf "%-8s %-18s CPU %5.2f%% of one core, %6.1f wakeups a second over %.1f s\n", n, "all threads",
        100 * all_cpu / 1e9 / s, all_sw / s, s
    }' <(echo "$before") <(echo "$after")
  echo "$name peak RSS $(awk '/VmHWM/ {print $2}' "/proc/$pid/status") kB"
}

# The pace runs beside the window, on its own machine without a presenter.
"$pace" "$((seconds + 5))" >"${TMPDIR:-/tmp}/kelp-pace.$$" &
pace_pid=$!

socket=kelp-bench-$$  # a server of its own, so that two runs side by side stay apart

# SDL's audio thread alone, fed silence, on the same driver and over the same span: on a
# virtual machine each of its wakeups costs more than the mixing does, and more again on a
# machine otherwise idle, so each presenter's audio thread is read against a floor measured
# beside it. And that thread mixing the card's sound with no show: what the mix costs there,
# its code and data brought back into the caches at each wakeup.
floor_pid= mix_pid=
beside_start() {
  SDL_AUDIODRIVER=dummy "$audio_floor" "$((seconds + 10))" &
  floor_pid=$!
  SDL_AUDIODRIVER=dummy "$audio_floor" "$((seconds + 10))" card &
  mix_pid=$!
  sleep 1  # their audio threads running
  floor_out=$(mktemp)
  mix_out=$(mktemp)
  measure "$floor_pid" floor >"$floor_out" &
  floor_measure=$!
  measure "$mix_pid" mix >"$mix_out" &
  mix_measure=$!
}
beside_report() {  # PRESENTER
  wait "$floor_measure" "$mix_measure"
  cat "$floor_out" "$mix_out" | grep SDLAudio | sed "s/\$/ (beside the $1)/"
  kill "$floor_pid" "$mix_pid" 2>/dev/null || true
  wait "$floor_pid" "$mix_pid" 2>/dev/null || true
  rm -f "$floor_out" "$mix_out"
}

# Window, under Xvfb with a black root, so the first lit pixel is the program's.
display=:$(for n in $(seq 150 199); do [ -e /tmp/.X$n-lock ] || { echo $n; break; }; done)
Xvfb "$display" -screen 0 1024x768x24 -br -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb $floor_pid $mix_pid 2>/dev/null || true; tmux -L "$socket" kill-server 2>/dev/null || true;
      rm -f "${TMPDIR:-/tmp}/kelp-pace.$$"' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
read -r ms pid < <(DISPLAY=$display SDL_AUDIODRIVER=dummy "$first_picture" window "$bin")
echo "window   first picture $ms ms after exec"
sleep 4  # into the credit cycle
beside_start
measure "$pid" window
kill -TERM "$pid"
beside_report window
while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done

# Terminal: the first picture in a pty of its own, then the costs under tmux with every
# byte the program writes counted.
echo "terminal first picture $(SDL_AUDIODRIVER=dummy "$first_picture" terminal "$bin") ms after exec"
out=$(mktemp)
tmux -L "$socket" -f /dev/null new-session -d -s b -x 80 -y 25 "SDL_AUDIODRIVER=dummy COLORTERM=truecolor $bin; sleep 60"
tmux -L "$socket" pipe-pane -t b -o "cat >> $out"
# The program is the pane shell's child: another run of the same binary is not mistaken for it.
shell=$(tmux -L "$socket" display-message -p -t b '#{pane_pid}')
pid=
for _ in $(seq 50); do pid=$(pgrep -P "$shell" -f "^$bin$") && break; sleep 0.1; done
[ -n "$pid" ] || { echo "presenters.sh: the program did not start in tmux" >&2; exit 1; }
sleep 4
beside_start
b0=$(stat -c %s "$out")
measure "$pid" terminal
b1=$(stat -c %s "$out")
echo "terminal $(((b1 - b0) / seconds)) bytes a second written in the credit cycle"
kill -TERM "$pid"
rm -f "$out"

beside_report terminal

wait "$pace_pid"
cat "${TMPDIR:-/tmp}/kelp-pace.$$"
