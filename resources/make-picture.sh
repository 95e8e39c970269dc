#!/usr/bin/env bash
# Draws the window's picture (32 x 32, four frames) and the program icon with
# ImageMagick. The results are committed; the build does not need ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"
IM=/usr/bin/convert
frames=()
for i in 0 1 2 3; do
  y=$((22 - i * 5))
  f=$(mktemp --suffix=.png)
  # A cartridge with a label, and an arrow that climbs out of it, frame by frame.
  $IM -size 32x32 xc:none \
    -fill '#5b6470' -draw 'roundrectangle 4,8 23,30 2,2' \
    -fill '#c9ced6' -draw 'rectangle 7,11 20,20' \
    -fill '#2f6fdb' -draw 'rectangle 9,13 18,15' \
    -fill '#3a414b' -draw 'rectangle 6,26 21,28' \
    -fill '#1f9d3a' -draw "polygon 27,$((y - 6)) 31,$((y)) 29,$((y)) 29,$((y + 6)) 25,$((y + 6)) 25,$((y)) 23,$((y))" \
    "$f"
  frames+=("$f")
done
$IM -delay 30 -loop 0 -dispose background "${frames[@]}" -layers Optimize picture.gif
$IM "${frames[0]}" -define icon:auto-resize=32,16 sorvanta.ico
$IM "${frames[0]}" sorvanta.png
rm -f "${frames[@]}"
