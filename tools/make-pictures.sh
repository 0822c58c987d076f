#!/bin/sh
# Remakes Cartolan's pictures in src/app/resources from drawing commands, so that every picture
# the program ships is our own and can be changed here. The build does not run this script: the
# pictures it writes are kept in the source tree. The program and results-file icons are SVGs
# under src/app/resources/icons, rendered by tools/make-icons.sh. Needs ImageMagick 6 (convert) and the
# Liberation Sans font (fonts-liberation2).
#
#   tools/make-pictures.sh
set -eu

OUT=$(cd "$(dirname "$0")/../src/app/resources" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

BLUE='#1f5fa8'
DEEP_BLUE='#174a85'
ORANGE='#f5a623'
DARK_ORANGE='#a65f00'
WHITE='#ffffff'

BOLD=$(fc-match -f '%{file}' 'Liberation Sans:bold')
ITALIC=$(fc-match -f '%{file}' 'Liberation Sans:italic')
case "$BOLD$ITALIC" in
*Liberation*) ;;
*) echo "make-pictures: Liberation Sans not found (install fonts-liberation2)" >&2; exit 1 ;;
esac

# No creation dates or comments in the files, so remaking an unchanged picture changes no byte.
PNG_OPTS="-depth 8 -strip -define png:exclude-chunks=date,time"

# Everything is drawn large and scaled down, which gives smooth edges at icon sizes.

# cart COLOUR STROKE FILE: a shopping cart with an orange basket on a transparent 256x256 canvas.
cart() {
    convert -size 256x256 xc:none -draw "
        stroke $1 stroke-width $2 stroke-linecap round stroke-linejoin round fill none
        polyline 36,64 70,64 100,168 200,168
        stroke-width $(($2 - 4)) fill $ORANGE polygon 78,88 222,88 204,146 95,146
        stroke none fill $1 circle 112,200 112,$((200 - $2)) circle 190,200 190,$((200 - $2))" "$3"
}

# Result-list row icon: an orange price tag, tilted; 16 pixels, and 32 for screens of two
# device pixels per pixel.
for size in 16 32; do
    [ $size = 16 ] && name=row.png || name=row@2x.png
    convert -size 128x128 xc:none \
        -draw "fill $ORANGE stroke $DARK_ORANGE stroke-width 9 stroke-linejoin round
               polygon 14,64 44,30 116,30 116,98 44,98" \
        -draw "fill $WHITE stroke $DARK_ORANGE stroke-width 5 circle 46,64 46,52" \
        -distort SRT 40 -resize ${size}x$size $PNG_OPTS "$OUT/$name"
done

# Banner under the search inputs: drawn 472x64 (the picture box is 7080x960 twips) and fitted
# to the 470x62 inside the box's one-pixel frame, so the window shows it without scaling it;
# drawn again at twice the size for screens of two device pixels per pixel.
cart "$WHITE" 18 "$WORK/cart-banner.png"
for s in 1 2; do
    [ $s = 1 ] && name=banner.png || name=banner@2x.png
    convert -size $((472 * s))x$((64 * s)) xc:"$BLUE" \
        -draw "fill $DEEP_BLUE polygon $((330 * s)),0 $((472 * s)),0 $((472 * s)),$((64 * s)) $((290 * s)),$((64 * s))" \
        -draw "fill none stroke #2f72bf stroke-width $((6 * s)) circle $((410 * s)),$((27 * s)) $((410 * s)),$((11 * s))
               stroke-linecap round stroke-width $((8 * s)) line $((422 * s)),$((39 * s)) $((440 * s)),$((56 * s))" \
        -draw "fill $ORANGE rectangle 0,$((60 * s)) $((472 * s - 1)),$((64 * s - 1))" \
        \( "$WORK/cart-banner.png" -resize $((52 * s))x$((52 * s)) \) -geometry +$((10 * s))+$((4 * s)) -composite \
        -font "$BOLD" -pointsize $((27 * s)) -fill "$WHITE" -annotate +$((72 * s))+$((31 * s)) 'Brimvex Cartolan' \
        -font "$ITALIC" -pointsize $((15 * s)) -fill '#ffd58c' -annotate +$((73 * s))+$((51 * s)) 'Every shop, one search' \
        -resize "$((470 * s))x$((62 * s))!" $PNG_OPTS "$OUT/$name"
done

# Searching clip, 73x61 (the control is 1095x915 twips), and 146x122 for screens of two
# device pixels per pixel: a magnifier sweeping over lines of text. The first frame has the
# glass in the middle, because a stopped clip shows frame 1; it is also kept as a still
# picture, which the window shows before the clip is first played.
FRAMES=10
i=0
while [ $i -lt $FRAMES ]; do
    cx=$(awk -v i=$i -v n=$FRAMES 'BEGIN { printf "%d", 4 * (36.5 + 14 * sin(6.283185307 * i / n)) }')
    cy=100
    convert -size 292x244 xc:'#fbfcfe' \
        -draw "stroke #cbd5e1 stroke-width 10 stroke-linecap round
               line 28,48 264,48 line 28,96 224,96 line 28,144 256,144 line 28,192 200,192" \
        -draw "stroke $ORANGE stroke-width 20 stroke-linecap round
               line $((cx + 40)),$((cy + 40)) $((cx + 84)),$((cy + 84))" \
        -draw "fill #dcebfb fill-opacity 0.8 stroke $BLUE stroke-width 14 circle $cx,$cy $((cx + 48)),$cy" \
        -draw "fill none stroke $WHITE stroke-width 7 stroke-linecap round
               path 'M $((cx - 30)),$((cy - 12)) A 32,32 0 0,1 $((cx - 12)),$((cy - 30))'" \
        "$WORK/big$i.png"
    convert "$WORK/big$i.png" -resize 73x61 "$WORK/frame$i.png"
    convert "$WORK/big$i.png" -resize 146x122 "$WORK/frame2x$i.png"
    i=$((i + 1))
done
# One shared palette for all frames, no dithering: flat colours that do not flicker.
convert -delay 12 -loop 0 "$WORK"/frame?.png -dither None +map "$OUT/searching.gif"
convert -delay 12 -loop 0 "$WORK"/frame2x?.png -dither None +map "$OUT/searching@2x.gif"
convert "$OUT/searching.gif[0]" $PNG_OPTS "$OUT/searching-still.png"
convert "$OUT/searching@2x.gif[0]" $PNG_OPTS "$OUT/searching-still@2x.png"

echo "make-pictures: wrote row.png row@2x.png banner.png banner@2x.png searching.gif searching@2x.gif searching-still.png searching-still@2x.png to $OUT"
