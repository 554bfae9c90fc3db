#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the intro into build/ (the run preset) and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
scripts/build.sh run
exec build/kelp-intro
