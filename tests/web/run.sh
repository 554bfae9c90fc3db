#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the page's tests in Debian's headless Chromium: playwright-core from the lock file
# into build-web/cache/test-node (no browser download), then node's test runner.
#   tests/web/run.sh [NATIVE_BUILD]    the page must be built (scripts/web.sh --no-serve);
#                                      NATIVE_BUILD is a tree configured with tests (build-test)
set -euo pipefail
cd "$(dirname "$0")/../.."
native=${1:-build-test}
modules=build-web/cache/test-node
[ -f build-web/kelp-intro.wasm ] || { echo "run.sh: no page in build-web/: run scripts/web.sh --no-serve" >&2; exit 1; }
[ -f "$native/CMakeCache.txt" ] || { echo "run.sh: no tree $native: configure it with tests (cmake --preset test)" >&2; exit 1; }
[ -x /usr/bin/chromium ] || { echo "run.sh: no /usr/bin/chromium: scripts/install-deps.sh test" >&2; exit 1; }
command -v node >/dev/null || { echo "run.sh: no node: scripts/install-deps.sh test" >&2; exit 1; }
node tests/web/check-node.js
# The native tools the tests compare against and build loaders with, rebuilt if their sources
# changed since.
cmake --build "$native" --target kelp-frame-picture kelp-loader >/dev/null
mkdir -p "$modules"
if ! cmp -s tests/web/package-lock.json "$modules/package-lock.json" || [ ! -d "$modules/node_modules/playwright-core" ]; then
  cp tests/web/package.json tests/web/package-lock.json "$modules/"
  (cd "$modules" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
KELP_PAGE_DIR=build-web KELP_FRAME_PICTURE="$native/tests/kelp-frame-picture" KELP_LOADER="$native/kelp-loader" \
  NODE_PATH="$modules/node_modules" \
  node --test tests/web/page_test.js
