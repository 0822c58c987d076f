#!/bin/sh
# Renders Cartolan's two icons (the program's and the results file type's) from their SVG
# sources into PNGs at every size the hicolor theme's menus, panels and file managers ask for.
# The build does not run this script: the PNGs are kept in the source tree next to the SVGs,
# so building needs no SVG renderer. Run it after changing an SVG. Needs rsvg-convert
# (librsvg2-bin).
#
#   tools/make-icons.sh
set -eu

HICOLOR=$(cd "$(dirname "$0")/../src/app/resources/icons/hicolor" && pwd)
command -v rsvg-convert >/dev/null || { echo "make-icons: rsvg-convert not found (install librsvg2-bin)" >&2; exit 1; }

for size in 16 22 24 32 48 64 128 256; do
    for icon in apps/cartolan mimetypes/application-x-cartolan-results; do
        mkdir -p "$HICOLOR/${size}x${size}/$(dirname "$icon")"
        rsvg-convert -w "$size" -h "$size" -o "$HICOLOR/${size}x${size}/$icon.png" "$HICOLOR/scalable/$icon.svg"
    done
done
echo "make-icons: wrote the PNGs under $HICOLOR"
