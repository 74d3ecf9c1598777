#!/usr/bin/env bash
# Draws the application icon, main_tool/veltrum.ico: a document page whose
# picture is crossed out. Needs ImageMagick (Debian package imagemagick).
# The .ico is committed; run this only to change the drawing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Drawn once at 256x256 on a transparent ground, then scaled down.
convert -size 256x256 xc:none \
  -stroke '#3a3f4a' -strokewidth 8 -fill white \
  -draw "path 'M 40,12 L 170,12 L 224,66 L 224,244 L 40,244 Z'" \
  -fill '#d8dce4' -draw "path 'M 170,12 L 170,66 L 224,66 Z'" \
  -stroke none -fill '#9aa3b2' \
  -draw 'rectangle 64,40 150,50' -draw 'rectangle 64,196 200,206' -draw 'rectangle 64,218 176,228' \
  -stroke '#3a3f4a' -strokewidth 5 -fill '#8ecbf0' -draw 'rectangle 62,78 202,176' \
  -stroke none -fill '#f6c431' -draw 'circle 170,104 170,118' \
  -fill '#3f9a4a' -draw "polygon 64,174 110,112 140,150 158,130 200,174" \
  -stroke '#d7261e' -strokewidth 22 -draw 'line 52,70 212,184' -draw 'line 212,70 52,184' \
  "$work/page256.png"

for size in 16 24 32 48 64 128; do
  convert "$work/page256.png" -resize ${size}x${size} "$work/page$size.png"
done
# Small sizes get a thicker cross to stay readable.
convert -size 16x16 xc:none \
  -stroke '#3a3f4a' -strokewidth 1 -fill white -draw "path 'M 2.5,0.5 L 10.5,0.5 L 13.5,3.5 L 13.5,15.5 L 2.5,15.5 Z'" \
  -stroke none -fill '#8ecbf0' -draw 'rectangle 4,4 12,11' \
  -fill '#3f9a4a' -draw "polygon 4,11 7,7 9,9 12,11" \
  -stroke '#d7261e' -strokewidth 2 -draw 'line 3,3 13,12' -draw 'line 13,3 3,12' \
  "$work/page16.png"

convert "$work/page16.png" "$work/page24.png" "$work/page32.png" "$work/page48.png" \
  "$work/page64.png" "$work/page128.png" "$work/page256.png" -depth 8 "$here/veltrum.ico"
echo "wrote $here/veltrum.ico"
