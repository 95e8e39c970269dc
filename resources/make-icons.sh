#!/usr/bin/env bash
# Renders the desktop icon, sorvanta.svg, at the sizes the hicolor theme
# wants, into icons/. The results are committed; the build does not need
# ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"
IM=/usr/bin/convert
mkdir -p icons
# 192 and 512: the web app's icons.
for size in 16 24 32 48 64 128 192 256 512; do
  # Rendered at the size itself (not scaled down from a large one), so the
  # small sizes stay sharp on the 32-pixel grid the picture is drawn on.
  $IM -background none -density $((96 * size / 32)) sorvanta.svg -resize "${size}x${size}" \
    -depth 8 -strip "PNG32:icons/sorvanta-$size.png"
done
