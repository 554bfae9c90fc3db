#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the page's tests in Debian's headless Chromium: playwright-core from the lock file
# into build-web/cache/test-node (no browser download), then node's test runner.
#   tests/web/run.sh [NATIVE_BUILD]    the page must be built (scripts/web.sh --no-serve)
set -euo pipefail
cd "$(dirname "$0")/../.."
native=${1:-build}
modules=build-web/cache/test-node
[ -f build-web/kelp-intro.wasm ] || { echo "run.sh: no page in build-web/: run scripts/web.sh --no-serve" >&2; exit 1; }
[ -x "$native/tests/kelp-frame-picture" ] || { echo "run.sh: no $native/tests/kelp-frame-picture" >&2; exit 1; }
[ -x /usr/bin/chromium ] || { echo "run.sh: no /usr/bin/chromium: scripts/install-deps.sh test" >&2; exit 1; }
mkdir -p "$modules"
if ! cmp -s tests/web/package-lock.json "$modules/package-lock.json" || [ ! -d "$modules/node_modules/playwright-core" ]; then
  cp tests/web/package.json tests/web/package-lock.json "$modules/"
  (cd "$modules" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)
fi
KELP_PAGE_DIR=build-web KELP_FRAME_PICTURE="$native/tests/kelp-frame-picture" KELP_LOADER="$native/kelp-loader" \
  NODE_PATH="$modules/node_modules" \
  node --test tests/web/page_test.js
