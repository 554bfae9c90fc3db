#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the page's tests in Debian's headless Chromium: playwright-core from the lock file
# into build-web/cache/test-node (no browser download), then node's test runner.
#   tests/web/run.sh [--if-built] [NATIVE_BUILD]
# The page must be built (scripts/web.sh --no-serve); with --if-built (CTest's page test) a
# missing page exits with 77, which CTest counts as skipped. NATIVE_BUILD is a tree configured
# with tests (build-test).
set -euo pipefail
cd "$(dirname "$0")/../.."
if_built=0
if [ "${1:-}" = --if-built ]; then
  if_built=1
  shift
fi
native=${1:-build-test}
modules=build-web/cache/test-node
if [ ! -f build-web/kelp-intro.wasm ]; then
  echo "run.sh: no page in build-web/: run scripts/web.sh --no-serve" >&2
  [ "$if_built" -eq 1 ] && exit 77
  exit 1
fi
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
