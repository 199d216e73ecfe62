#!/usr/bin/env bash
# One build after a change to the main window's form brings the program up to date: the build
# that follows has nothing left to do, and the program holds the new caption. And no target but
# the window's own sees the window's CMake-internal folders.
# Usage: form-rebuild.sh SOURCE_DIR   (copies the tree to a temporary folder; the tree is not touched)
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/src"
tar -C "$source_dir" --exclude='./build*' --exclude='./.git' -cf - . | tar -C "$work/src" -xf -
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="$work"
fi
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DREGISTR_BUILD_TESTS=OFF \
      -DREGISTR_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$work/build" --parallel 4 >/dev/null

# No target outside window/ is built with a folder of the window's autogen.
if python3 - "$work/build/compile_commands.json" <<'PY'
import json, sys
bad = [e["file"] for e in json.load(open(sys.argv[1]))
       if "window_autogen" in e["command"] and "/window/" not in e["file"].replace("window_autogen", "")]
print("\n".join(bad))
sys.exit(1 if bad else 0)
PY
then :; else
    echo "FAIL: targets outside window/ include the window's CMake-internal folder" >&2
    exit 1
fi

caption='Регистрация документов граждан'
changed='Проверка заголовка формы'
grep -q "<string>$caption</string>" "$work/src/resources/Unit1.ui"
sed -i "s|<string>$caption</string>|<string>$changed</string>|" "$work/src/resources/Unit1.ui"
cmake --build "$work/build" --parallel 4 >/dev/null
second=$(cmake --build "$work/build" --parallel 4)
if ! grep -q "no work to do" <<<"$second"; then
    echo "FAIL: a second build after the form's change still had work:" >&2
    echo "$second" >&2
    exit 1
fi
if ! LC_ALL=C grep -aq "$changed" "$work/build/registr"; then
    echo "FAIL: the program does not hold the form's new caption after one build" >&2
    exit 1
fi
echo "ok: one build after the form's change; nothing left to do; the program has the new caption"
