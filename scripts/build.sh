#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds the tree of one preset of CMakePresets.json:
#   build.sh PRESET [cmake options...]      (run: build/, test: build-test/, asan, fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
shift
cmake --preset "$preset" "$@" >/dev/null
cmake --build --preset "$preset" -j"$(nproc)"
