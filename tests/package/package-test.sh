#!/usr/bin/env bash
# package-test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

arch=$(dpkg --print-architecture)
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack did not make the package"
fi
deb="$work/out/registr_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $deb; made: $(ls "$work/out")"

# Dependencies: the libraries found by dpkg-shlibdeps, the font and Qt's translations.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for package in fonts-liberation2 qt6-translations-l10n libqt6widgets6 libqt6printsupport6 libsqlite3-0 libc6; do
    grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package"
done
[ "$(dpkg-deb -f "$deb" Package)" = registr ] || fail "package name"

# Debian's own checker: no error and no warning (lintian warns that it runs as root, which CI does).
if ! lintian --fail-on error,warning --no-tag-display-limit "$deb" >"$work/lintian.log" 2>&1; then
    cat "$work/lintian.log" >&2
    fail "lintian found errors or warnings"
fi
grep -E '^[EW]: ' "$work/lintian.log" >&2 && fail "lintian found errors or warnings"

root="$work/root"
dpkg -x "$deb" "$root"
commands=(registr registr-mkdb registr-journal registr-report)
expected=(usr/share/applications/registr.desktop
          usr/share/doc/registr/README.md usr/share/doc/registr/docs/database.md)
for command in "${commands[@]}"; do
    expected+=("usr/bin/$command" "usr/share/man/man1/$command.1.gz")
done
for size in 16 22 24 32 48 64 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/registr.png")
done
expected+=(usr/share/icons/hicolor/scalable/apps/registr.svg
           usr/share/doc/registr/copyright usr/share/doc/registr/changelog.gz)
for file in "${expected[@]}"; do
    [ -f "$root/$file" ] || fail "missing /$file"
done
# Every program on the path has its manual page.
for file in "$root"/usr/bin/*; do
    [ -x "$file" ] || fail "/usr/bin/$(basename "$file") is not executable"
    [ -f "$root/usr/share/man/man1/$(basename "$file").1.gz" ] || fail "/usr/bin/$(basename "$file") has no manual page"
done
for size in 16 48 256; do
    file "$root/usr/share/icons/hicolor/${size}x${size}/apps/registr.png" | grep -q "PNG image data, $size x $size" ||
        fail "the ${size}x${size} icon is not a PNG of that size"
done
for page in "${commands[@]}"; do
    gzip -t "$root/usr/share/man/man1/$page.1.gz" || fail "$page.1.gz is not gzip"
    zcat "$root/usr/share/man/man1/$page.1.gz" | grep -q '^\.TH ' || fail "$page.1 has no .TH"
done

desktop="$root/usr/share/applications/registr.desktop"
for line in 'Type=Application' 'Exec=registr --menu' 'Icon=registr' 'Categories=Office;Database;' \
            'Name[ru]=Регистрация документов граждан'; do
    grep -qxF "$line" "$desktop" || fail "the desktop entry lacks $line"
done
grep -q '^Name=' "$desktop" || fail "the desktop entry has no Name"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
for page in "${commands[@]}"; do
    warnings=$(man --warnings -E UTF-8 -l -Tutf8 -Z "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page.1: $warnings"
done

# The installed programs start: without a display for the command line, offscreen for the window.
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }
for command in "${commands[@]}"; do
    [ "$(run "$root/usr/bin/$command" --version)" = "$command $version" ] || fail "$command --version"
done
run "$root/usr/bin/registr" --help | grep -q '^Usage: registr' || fail "registr --help"
run "$root/usr/bin/registr-mkdb" --help | grep -q '^usage: registr-mkdb' || fail "registr-mkdb --help"
run "$root/usr/bin/registr-mkdb" --demo "$work/desk.mdb" || fail "registr-mkdb --demo"
records=$(sqlite3 "$work/desk.mdb" 'SELECT count(*) FROM "база"')
[ "$records" -gt 0 ] || fail "registr-mkdb made no records"
run "$root/usr/bin/registr-journal" "$work/desk.mdb" --csv | head -n 1 | grep -q '^Номер,' || fail "registr-journal"
# To a file, not a pipe: head leaving early would end the writer with SIGPIPE, failing the pipeline.
run "$root/usr/bin/registr-report" "$work/desk.mdb" --from 2000-01-01 --csv "$work/register.csv" ||
    fail "registr-report --csv"
head -n 1 "$work/register.csv" | grep -q '^Код,' || fail "registr-report wrote no header"
run "$root/usr/bin/registr-report" "$work/desk.mdb" --from 2000-01-01 --pdf "$work/register.pdf" ||
    fail "registr-report --pdf"
head -c 5 "$work/register.pdf" | grep -q '^%PDF-' || fail "registr-report wrote no PDF"
# The window runs until it is stopped: still running after two seconds means it started.
set +e
(cd "$work" && QT_QPA_PLATFORM=offscreen timeout 2 "$root/usr/bin/registr" --database desk.mdb) \
    >"$work/window.log" 2>&1
status=$?
set -e
[ "$status" -eq 124 ] || { cat "$work/window.log" >&2; fail "registr --database desk.mdb ended with $status"; }
echo "package $(basename "$deb"): $(dpkg-deb -f "$deb" Installed-Size) KiB installed, all checks passed"
