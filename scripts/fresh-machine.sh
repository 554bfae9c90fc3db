#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Proves the README's two set-up commands on a fresh machine: makes a minimal Debian 12 root
# with mmdebstrap (this machine's apt sources, apt settings and trusted certificates, nothing
# else), clones what is committed here into it, and runs inside it, as a newcomer would:
#   1. bash scripts/test.sh, to its end;
#   2. bash scripts/run.sh in a terminal with no display (tmux, from this machine), answering
#      the size prompt by making the terminal 80 x 25, pressing a key once the show is on,
#      and expecting exit status 0.
# Prints each phase's time. Takes most of an hour on two cores; not part of the test command.
#   scripts/fresh-machine.sh [--keep] [--root DIR]
# --keep leaves the root (and its logs) in place; by default it is removed. Runs as root.
set -euo pipefail
repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
keep=0
root=
while [ $# -gt 0 ]; do
  case "$1" in
    --keep) keep=1 ;;
    --root) root=${2:?--root needs a folder}; shift ;;
    *) echo "usage: $0 [--keep] [--root DIR]" >&2; exit 2 ;;
  esac
  shift
done
[ "$(id -u)" -eq 0 ] || { echo "fresh-machine.sh: run as root (it mounts and chroots)" >&2; exit 2; }
for tool in mmdebstrap tmux findmnt; do
  command -v "$tool" >/dev/null || { echo "fresh-machine.sh: needs $tool (apt-get install mmdebstrap tmux)" >&2; exit 2; }
done
[ -n "$root" ] || root=$(mktemp -d /var/tmp/kelp-fresh.XXXXXX)
mkdir -p "$root"
root=$(realpath "$root")
[ -z "$(ls -A "$root")" ] || { echo "fresh-machine.sh: $root is not empty" >&2; exit 2; }
logs=$root.logs
mkdir -p "$logs"
socket=kelp-fresh-$$
phases=()
failed=

# Every way out: nothing of ours left running in the root, nothing left mounted, and the root
# removed only once nothing is mounted under it (a bind mount of /dev must never be emptied).
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  tmux -L "$socket" kill-server 2>/dev/null || true
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill -KILL "${p#/proc/}" 2>/dev/null
  done
  for m in $(findmnt -rn -o TARGET | grep -F "$root/" | sort -r); do umount -l "$m" 2>/dev/null || true; done
  if findmnt -rn -o TARGET | grep -qF "$root/"; then
    echo "fresh-machine.sh: something is still mounted under $root; leaving it in place" >&2
  elif [ "$keep" -eq 0 ]; then
    rm -rf --one-file-system "$root"
  fi
  echo
  printf '%s\n' "${phases[@]}"
  [ "$keep" -eq 1 ] && echo "root kept: $root; logs: $logs" || echo "logs: $logs"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

phase_start=$SECONDS
phase() {  # phase NAME: closes the running phase's clock
  local took=$((SECONDS - phase_start))
  phases+=("$(printf '%-42s %4d min %02d s' "$1" $((took / 60)) $((took % 60)))")
  echo "== $1: $((took / 60)) min $((took % 60)) s"
  phase_start=$SECONDS
}

echo "== making a minimal Debian 12 root in $root"
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  # The deb-src entries scripts/web.sh adds are ours, not the machine's.
  [ -s "$f" ] && [[ "$(basename "$f")" != kelp-src* ]] && sources+=("$f")
done
aptopts=()
for f in /etc/apt/apt.conf.d/*; do [ -f "$f" ] && aptopts+=(--aptopt="$f"); done
certs=(/usr/local/share/ca-certificates/*.crt)
hooks=()
if [ -e "${certs[0]}" ]; then
  hooks+=(--customize-hook='cp /usr/local/share/ca-certificates/*.crt "$1/usr/local/share/ca-certificates/"'
    --customize-hook='chroot "$1" update-ca-certificates >/dev/null')
fi
mmdebstrap --mode=root --variant=minbase --include=git,ca-certificates "${aptopts[@]}" "${hooks[@]}" \
  bookworm "$root" "${sources[@]}" >"$logs/mmdebstrap.log" 2>&1 ||
  { tail -n 20 "$logs/mmdebstrap.log" >&2; echo "fresh-machine.sh: mmdebstrap failed" >&2; exit 1; }
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"
phase "minimal Debian 12 root (mmdebstrap)"

git clone --quiet "$repo" "$root/root/kelp-intro"
echo "   $(git -C "$root/root/kelp-intro" log -1 --format='%h %s')"
phase "clone of what is committed"

# A newcomer's shell: no variables of this session, the trusted certificates as on this machine.
inside() {
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 TERM="${TERM:-xterm}" SSL_CERT_FILE=/etc/ssl/certs/ca-certificates.crt \
    NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt /bin/bash -c "cd /root/kelp-intro && $1"
}

echo "== bash scripts/test.sh (the whole log: $logs/test.log)"
if inside 'bash scripts/test.sh' </dev/null 2>&1 | tee "$logs/test.log" |
  grep --line-buffered -E '^(==|Installing|  [a-z]|[0-9]+% tests|.*(passed|failed)|fuzzing)'; then
  phase "bash scripts/test.sh"
else
  phase "bash scripts/test.sh: FAILED"
  tail -n 40 "$logs/test.log"
  failed=1
fi

echo "== bash scripts/run.sh in an 80 x 24 terminal with no display"
rm -f "$logs/run-status"
# The pane runs the README's command in the root and leaves its exit status beside the logs.
cat >"$logs/run-in-pane.sh" <<PANE
$(declare -p root)
$(declare -f inside)
inside 'bash scripts/run.sh' 2>"$logs/run.stderr"
echo \$? >"$logs/run-status"
PANE
tmux -L "$socket" new-session -d -s run -x 80 -y 24 "bash $logs/run-in-pane.sh"
pane_text() { tmux -L "$socket" capture-pane -p -t run 2>/dev/null || true; }
wait_for() {  # wait_for SECONDS WHAT TEST...: polls the test until it holds
  local limit=$1 what=$2
  shift 2
  local until=$((SECONDS + limit))
  until "$@"; do
    if [ $SECONDS -ge $until ] || [ -s "$logs/run-status" ]; then
      echo "fresh-machine.sh: no $what within $limit s; the terminal showed:" >&2
      pane_text >&2
      return 1
    fi
    sleep 1
  done
}
prompted() { pane_text | grep -q 'at least 80 x 25'; }
# The picture's blocks, drawn once the show is on.
showing() { pane_text | grep -qE '█|▓|▒|░|▄|▀'; }
ended() { [ -s "$logs/run-status" ]; }
if wait_for 3600 "size prompt (install and build included)" prompted; then
  phase "bash scripts/run.sh: install and build"
  tmux -L "$socket" resize-window -t run -x 80 -y 25
  if wait_for 60 "picture after the resize" showing; then
    tmux -L "$socket" send-keys -t run Space
    if wait_for 180 "end of the show after the key" ended; then
      status=$(cat "$logs/run-status")
      if [ "$status" = 0 ]; then
        phase "bash scripts/run.sh: the show, exit 0"
      else
        phase "bash scripts/run.sh: exit $status"
        failed=1
      fi
    else
      failed=1
    fi
  else
    failed=1
  fi
else
  failed=1
fi
[ -z "$failed" ] || { phase "FAILED"; exit 1; }
phase "both README commands passed"
