#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the intro and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELP_TESTS=OFF -DKELP_BENCH=OFF
exec build/kelp-intro
