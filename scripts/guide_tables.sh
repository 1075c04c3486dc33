#!/usr/bin/env bash
# Writes the description of the example's export (describe-export on data/demo's settings), the
# glossary of the tables' columns (describe-fields) and the command line's --help into
# docs/instrukcja.md, each between its two markers; the suite fails while they differ.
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
"$build/bin/tavrix-jpk" --home "$home" describe-export "$home/uklad.md" describe-fields "$home/pola.md"
{ echo '```'; "$build/bin/tavrix-jpk" --help; echo '```'; } >"$home/pomoc.md"
python3 - "$root/docs/instrukcja.md" "$home/uklad.md" "$home/pola.md" "$home/pomoc.md" <<'PY'
import sys
guide = sys.argv[1]
text = open(guide, encoding="utf-8").read()
for marker, part in (("układ eksportu przykładu", sys.argv[2]), ("słowniczek pól", sys.argv[3]),
                     ("pomoc wiersza poleceń", sys.argv[4])):
    begin = "<!-- %s: początek -->\n" % marker
    end = "<!-- %s: koniec -->" % marker
    a, b = text.index(begin) + len(begin), text.index(end)
    text = text[:a] + open(part, encoding="utf-8").read() + text[b:]
with open(guide, "w", encoding="utf-8") as f:
    f.write(text)
PY
echo "docs/instrukcja.md"
