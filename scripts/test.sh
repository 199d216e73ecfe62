#!/usr/bin/env bash
# Installs what is missing, builds everything (warnings as errors) and runs every test with ctest (offscreen,
# no display needed).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cd build
ctest --output-on-failure --parallel "$(nproc)" "$@"
