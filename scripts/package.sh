#!/usr/bin/env bash
# Installs what is missing, builds and makes the Debian package build/registr_<version>_<arch>.deb
# (install it with: apt-get install ./build/registr_<version>_<arch>.deb).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cd build
cpack -G DEB
ls "$PWD"/registr_*.deb
