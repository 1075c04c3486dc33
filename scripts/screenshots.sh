#!/usr/bin/env bash
# Makes every picture the guide shows (docs/img) from the current window: offscreen, no display
# needed, in the Polish locale as the users see it, with the repository's example settings and
# sales export imported. Each page of the window, the invoice list searched, filtered and sorted,
# and the commands' own windows (generate's and validate's results, "Sprawdź plik", loading a
# JPK file, the e-invoice import, the reconciliation with a VAT register).
# usage: scripts/screenshots.sh [OUTDIR] [program options...]
#   SIZES="855x600 1100x800" scripts/screenshots.sh /tmp/shots   -- several sizes, a folder each
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/docs/img}"
shift || true
# the guide's pictures are taken where no caption, column title or message is cut
sizes="${SIZES:-1280x800}"
if [ ! -f "$root/build/build.ninja" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIX_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$root/build" --target Tavrix_JPK_FA4 >/dev/null
# a client's folder as the guide recommends it; the messages show its path
base="$(mktemp -d)"
trap 'rm -rf "$base"' EXIT
home="$base/jpk/firma"
mkdir -p "$home"
cp "$root/data/demo/JPK_FA3_Ustawienia.ini" "$home/"
# the schema beside the settings: "Opis pól:" shows it loaded
cp "$root/data/schemas/Schemat_JPK_FA(4)_v1-0.xsd" "$home/"
# e-invoices of the example's seller, for the e-invoice import's closing message
mkdir -p "$home/ksef"
cp "$root"/tests/data/ksef/fa3_*.xml "$home/ksef/"
# a month's invoices and their VAT register, for "Uzgodnij z JPK_V7"
mkdir -p "$home/v7"
cp "$root"/tests/data/jpk_v7/uzgodnienie_*.* "$home/v7/"
for size in $sizes; do
  dir="$out"
  [ "$(echo "$sizes" | wc -w)" -gt 1 ] && dir="$out/$size"
  mkdir -p "$dir"
  LANG=pl_PL.UTF-8 LC_ALL=pl_PL.UTF-8 QT_QPA_PLATFORM=offscreen TAVRIX_NO_NETWORK=1 \
    "$root/build/bin/Tavrix_JPK_FA4" --home "$home" --screenshots "$dir" --size "$size" \
    --ksef-pictures "$home/ksef" --v7-pictures "$home/v7" --import "$root/data/demo/sprzedaz_2023_08.txt" "$@"
done
echo "$out"
