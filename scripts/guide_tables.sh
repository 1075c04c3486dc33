#!/usr/bin/env bash
# Writes the description of the example's export (describe-export on data/demo's settings) into
# docs/instrukcja.md, between its two markers; the suite fails while the two differ.
# usage: scripts/guide_tables.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIX_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target tavrix-jpk >/dev/null
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
cp "$root/data/demo/JPK_FA3_Ustawienia.ini" "$home/"
"$build/bin/tavrix-jpk" --home "$home" describe-export "$home/uklad.md"
python3 - "$root/docs/instrukcja.md" "$home/uklad.md" <<'PY'
import sys
guide, layout = sys.argv[1], sys.argv[2]
text = open(guide, encoding="utf-8").read()
begin = "<!-- układ eksportu przykładu: początek -->\n"
end = "<!-- układ eksportu przykładu: koniec -->"
a, b = text.index(begin) + len(begin), text.index(end)
with open(guide, "w", encoding="utf-8") as f:
    f.write(text[:a] + open(layout, encoding="utf-8").read() + text[b:])
PY
echo "docs/instrukcja.md"
