#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Figures of the page: its size (raw and gzip-compressed) and, in Debian's headless
# Chromium, its times and costs (bench/web_page.js).
#   bench/web_page.sh        after scripts/web.sh --no-serve and tests/web/run.sh (for playwright-core)
set -euo pipefail
cd "$(dirname "$0")/.."
page=build-web
modules=build-web/cache/test-node/node_modules
[ -f "$page/kelp-intro.wasm" ] || { echo "web_page.sh: no page: run scripts/web.sh --no-serve" >&2; exit 1; }
[ -d "$modules/playwright-core" ] || { echo "web_page.sh: no playwright-core: run tests/web/run.sh" >&2; exit 1; }

total=0
compressed=0
for f in index.html kelp-page.js kelp-audio-worklet.js kelp-intro.js kelp-intro.wasm; do
  raw=$(stat -c %s "$page/$f")
  gz=$(gzip -9 -c "$page/$f" | wc -c)
  printf '%-24s %8d bytes %8d gzip\n' "$f" "$raw" "$gz"
  total=$((total + raw))
  compressed=$((compressed + gz))
done
printf '%-24s %8d bytes %8d gzip\n' "the page" "$total" "$compressed"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$page" "$port" >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null && break
  sleep 0.1
done
NODE_PATH=$modules node bench/web_page.js "http://127.0.0.1:$port/"
