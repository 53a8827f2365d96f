#!/usr/bin/env bash
# Renders the PNG icons in packaging/icons/hicolor from the one drawing,
# packaging/icons/org.quillmere.Quillmere.svg (needs rsvg-convert, Debian's
# librsvg2-bin). The PNGs are committed, so a build needs no SVG renderer; run
# this after changing the drawing.
set -euo pipefail

icons=$(cd "$(dirname "${BASH_SOURCE[0]}")/../packaging/icons" && pwd)
id=org.quillmere.Quillmere
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$icons/hicolor/${size}x$size/apps"
  rsvg-convert -w "$size" -h "$size" "$icons/$id.svg" -o "$icons/hicolor/${size}x$size/apps/$id.png"
done
