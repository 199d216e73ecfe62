#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need, when any is missing.
set -euo pipefail

# qt6-translations-l10n: Qt's own dialogs in the system's language; dpkg-dev and file: the
# package's dependencies (dpkg-shlibdeps) when cpack makes the .deb; desktop-file-utils: the
# package test validates the desktop entry; man-db: it checks the manual pages; lintian: it checks
# the package as Debian does; qt6-svg-dev: the scalable icon is drawn and checked with Qt's SVG;
# libicu-dev: the search's collation keys; libxcb-xtest0-dev, libxcb-damage0-dev: the benchmark
# clicks the window from outside and times its repaint; python3: its csv module reads back the register's CSV.
packages=(build-essential cmake ninja-build qt6-base-dev libqt6sql6-sqlite libsqlite3-dev sqlite3
          libpq-dev postgresql fonts-liberation2 qt6-translations-l10n xvfb xauth xdotool poppler-utils
          dpkg-dev file desktop-file-utils man-db lintian qt6-svg-dev libicu-dev python3
          libxcb-xtest0-dev libxcb-damage0-dev)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
