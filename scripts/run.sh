#!/usr/bin/env bash
# Installs what is missing, builds the program and registr-mkdb (nothing else), makes a demo
# Access.mdb in ./run when none is there, and starts the program in that folder (under Xvfb when there is no display). Arguments go to the
# program: scripts/run.sh --database /path/to/file.mdb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh registr registr-mkdb
mkdir -p run
[ -e run/Access.mdb ] || build/tools/registr-mkdb --demo run/Access.mdb
cd run
# The program follows the regional settings of its environment; the demo shows the Russian ones
# when the environment names none. Only the program gets them: the program reads the settings by
# name, so the Russian locale need not be generated, and this shell never tries to load it.
locale=()
case "${LC_ALL:-${LANG:-C}}" in
    C|C.*|POSIX) locale=(LC_ALL=ru_RU.UTF-8) ;;
esac
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: the window runs on a virtual display (Xvfb) that nobody sees; stop it with Ctrl+C."
    exec env "${locale[@]}" xvfb-run -a -s "-screen 0 1280x1024x24" ../build/registr "$@"
fi
exec env "${locale[@]}" ../build/registr "$@"
