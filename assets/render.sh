#!/bin/sh
# Renders every SVG of this folder to the PNG beside it, at the exact size the mirror window uses,
# then composes preview.png (the window at twice its size, idle and running) for a visual check.
# Needs rsvg-convert (Debian: librsvg2-bin) and ImageMagick's convert; the build itself only uses
# the committed PNGs.
set -eu
cd "$(dirname "$0")"

for tool in rsvg-convert convert identify; do
    command -v "$tool" >/dev/null 2>&1 || { echo "render.sh: $tool not found" >&2; exit 1; }
done

# No time stamps in the files, so re-rendering unchanged sources gives unchanged PNGs.
IM_CLEAN="-strip -define png:exclude-chunks=date,time"

# name width height
SIZES="skin 400 154
window-mask 400 154
frame 378 86
mirror-mask 378 86
settings 33 25
settings-on 33 25
power 32 26
activity 25 26
led 17 17
tray-0 16 16
tray-1 16 16
tray-2 16 16
tray-3 16 16"

echo "$SIZES" | while read -r name w h; do
    rsvg-convert -w "$w" -h "$h" -o "$name.png" "$name.svg"
done
# The program's icon (window icon, about box): the tray eye drawn at 48 pixels.
rsvg-convert -w 48 -h 48 -o orvane-48.png tray-1.svg
convert orvane-48.png $IM_CLEAN orvane-48.png

# The window keeps the mask pixels that differ from its top-left pixel: make the shape two pure
# colours, so anti-aliased edge pixels cannot decide the outline by accident.
convert window-mask.png -alpha off -colorspace gray -threshold 50% -type TrueColor $IM_CLEAN PNG24:window-mask.png
# Pictures loaded as opaque 32-bit bitmaps: no alpha, and the mask exactly grey (R = G = B).
convert mirror-mask.png -background black -alpha remove -alpha off -colorspace gray -type TrueColor $IM_CLEAN PNG24:mirror-mask.png
for name in frame skin; do
    convert "$name.png" -background black -alpha remove -alpha off $IM_CLEAN "PNG24:$name.png"
done

echo "$SIZES" | while read -r name w h; do
    got=$(identify -format '%wx%h' "$name.png")
    [ "$got" = "${w}x${h}" ] || { echo "render.sh: $name.png is $got, expected ${w}x${h}" >&2; exit 1; }
done

# --- preview -------------------------------------------------------------------------------
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
desk='#56606b'

# Skin cut to the window shape: the shape's white pixels are the window.
convert skin.png window-mask.png -alpha off -compose CopyOpacity -composite "$tmp/window.png"

# A made-up camera picture (gradient and shapes, drawn here) shown through the mirror mask at the
# watched area's opacity 192, over the frame picture, as the running mirror draws it.
convert -size 378x86 gradient:'#7ea7c9'-'#c6a06e' \
    -fill '#3d5a3a' -draw 'rectangle 0,60 378,86' \
    -fill '#e8e2d0' -draw 'rectangle 40,18 120,60' \
    -fill '#8a4b3c' -draw 'circle 260,44 260,70' \
    -fill '#2b2f36' -draw 'rectangle 300,10 360,60' "$tmp/camera.png"
convert mirror-mask.png -colorspace gray -evaluate multiply 0.752941 "$tmp/alpha.png"
convert "$tmp/camera.png" "$tmp/alpha.png" -alpha off -compose CopyOpacity -composite "$tmp/camera-a.png"
convert frame.png "$tmp/camera-a.png" -compose Over -composite "$tmp/live.png"

# Gauges as the window draws them: background 25,25,25, bar colour 47,80,83 (CPU red above 75 %).
convert -size 24x8 xc:'rgb(47,80,83)' "$tmp/gmotion.png"
convert -size 50x8 xc:'rgb(237,63,67)' "$tmp/gcpu.png"

convert -size 420x174 xc:"$desk" \
    "$tmp/window.png" -geometry +10+10 -composite \
    frame.png -geometry +19+48 -composite \
    settings.png -geometry +172+138 -composite \
    power.png -geometry +207+138 -composite \
    "$tmp/idle.png"
convert -size 420x174 xc:"$desk" \
    "$tmp/window.png" -geometry +10+10 -composite \
    "$tmp/live.png" -geometry +19+48 -composite \
    "$tmp/gmotion.png" -geometry +43+136 -composite \
    "$tmp/gcpu.png" -geometry +314+138 -composite \
    settings-on.png -geometry +172+138 -composite \
    power.png -geometry +207+138 -composite \
    activity.png -geometry +238+138 -composite \
    led.png -geometry +151+140 -composite \
    "$tmp/running.png"
# Tray icons 0 to 3 in a row below.
convert -size 420x26 xc:"$desk" \
    tray-0.png -geometry +10+2 -composite tray-1.png -geometry +32+2 -composite \
    tray-2.png -geometry +54+2 -composite tray-3.png -geometry +76+2 -composite "$tmp/tray.png"
convert "$tmp/idle.png" "$tmp/running.png" "$tmp/tray.png" -append \
    -scale 200% $IM_CLEAN PNG24:preview.png

echo "rendered: $(echo "$SIZES" | cut -d' ' -f1 | tr '\n' ' ')preview"
