#!/usr/bin/env bash
# Renders share/orbelle.svg into the PNG sizes under share/icons/ that the
# windows use (through app/orbelle.qrc) and the desktop's icon theme receives.
# Run after editing the SVG; needs rsvg-convert (Debian package librsvg2-bin),
# which only this script uses.
set -euo pipefail
cd "$(dirname "$0")/.."
for size in 16 32 64 256; do
  rsvg-convert -w "$size" -h "$size" share/orbelle.svg -o "share/icons/orbelle-$size.png"
done
