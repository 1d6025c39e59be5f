#!/usr/bin/env bash
# Renders the hand-written SVG files beside the vector painter's tests with librsvg
# (rsvg-convert, from librsvg2-bin), as the independent renderings those tests compare against.
# Run it after adding or changing an SVG file there and commit the PNG files it writes.
set -euo pipefail

folder="$(cd "$(dirname "$0")/.." && pwd)/ExcelRendering/tests/testdata/vector"
for svg in "$folder"/*.svg; do
    rsvg-convert --width 64 --height 64 --format png --output "${svg%.svg}.png" "$svg"
done
echo "Rendered $(ls "$folder"/*.svg | wc -l) files in $folder."
