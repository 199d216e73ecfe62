#!/usr/bin/env bash
# scripts/build.sh [TARGET...]: configures ./build (Release with debug info, warnings as errors)
# and builds the targets named, or everything. Every script builds in ./build with these same
# settings, so that one script never redoes what another built.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DREGISTR_WERROR=ON
if [ $# -gt 0 ]; then
    cmake --build build --parallel --target "$@"
else
    cmake --build build --parallel
fi
