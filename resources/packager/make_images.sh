#!/usr/bin/env bash
# Redraws the packager's pictures with ImageMagick. The PNGs are committed; run this only to change them.
set -euo pipefail
cd "$(dirname "$0")"
# Thumbnail placeholder: white, thin black frame, centred bold "Loading...".
convert -size 130x130 xc:white -fill none -stroke black -strokewidth 1 -draw "rectangle 0,0 129,129" \
  -stroke none -fill black -font DejaVu-Sans-Bold -pointsize 14 -gravity center -annotate +0+0 "Loading..." loading.png
# Toolbar images, 16x16, in toolbar order.
convert -size 16x16 xc:none -fill '#e8c040' -stroke '#806010' -draw "polygon 1,4 6,4 7,5 14,5 14,14 1,14" \
  -fill '#f8dc70' -draw "polygon 3,8 15,8 13,14 1,14" open.png
convert -size 16x16 xc:none -fill '#3060b0' -stroke '#102050' -draw "rectangle 1,1 14,14" -stroke none \
  -fill white -draw "rectangle 4,2 11,7" -fill '#c0c0c0' -draw "rectangle 5,10 10,14" save.png
convert -size 16x16 xc:none -fill '#30a030' -stroke '#106010' \
  -draw "polygon 6,2 9,2 9,6 13,6 13,9 9,9 9,13 6,13 6,9 2,9 2,6 6,6" add.png
convert -size 16x16 xc:none -fill '#d03030' -stroke '#701010' -draw "rectangle 2,6 13,9" remove.png
convert -size 16x16 xc:none -stroke '#c02020' -strokewidth 3 -draw "line 3,3 12,12" -draw "line 12,3 3,12" clear.png
convert -size 16x16 xc:none -fill '#d8d8d8' -stroke '#404040' -draw "rectangle 0,2 15,13" -stroke none \
  -fill '#2050a0' -draw "rectangle 1,3 14,5" -fill '#20a020' -draw "polygon 6,7 11,9.5 6,12" build.png
# Window icon.
convert -size 32x32 xc:none -fill '#2050a0' -stroke '#102040' -draw "roundrectangle 1,1 30,30 5,5" -stroke none \
  -fill white -font DejaVu-Sans-Bold -pointsize 22 -gravity center -annotate +0+0 "Z" \
  -fill '#f0c030' -draw "polygon 20,20 28,24 20,28" icon.png
