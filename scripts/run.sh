#!/usr/bin/env bash
# Installs what is missing, builds, makes a demo Access.mdb in ./run when none is there, and
# starts the program in that folder (under Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
mkdir -p run
[ -e run/Access.mdb ] || build/tools/registr-mkdb --demo run/Access.mdb
cd run
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" ../build/registr
fi
exec ../build/registr
