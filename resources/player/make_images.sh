#!/usr/bin/env bash
# Redraws the player's pictures with ImageMagick. The images are committed; run this only to
# change them.
set -euo pipefail
cd "$(dirname "$0")"
ink='#1d4f91'
edge='#0c2650'
draw() { convert -size 16x16 xc:none -fill "$ink" -stroke "$edge" -strokewidth 1 "$@"; }
# Toolbar images, in the order of the image list: play, pause, stop, previous, back, forward,
# next, save.
draw -draw "polygon 4,2 13,8 4,14" play.png
draw -draw "rectangle 3,2 6,13" -draw "rectangle 9,2 12,13" pause.png
draw -draw "rectangle 3,3 12,12" stop.png
draw -draw "rectangle 1,3 2,12" -draw "polygon 8,3 3,7.5 8,12" -draw "polygon 14,3 9,7.5 14,12" previous.png
draw -draw "rectangle 11,3 12,12" -draw "polygon 9,3 3,7.5 9,12" back.png
draw -draw "rectangle 3,3 4,12" -draw "polygon 6,3 12,7.5 6,12" forward.png
draw -draw "polygon 1,3 6,7.5 1,12" -draw "polygon 7,3 12,7.5 7,12" -draw "rectangle 13,3 14,12" next.png
convert -size 16x16 xc:none -fill '#3a3a3a' -stroke '#101010' -draw "rectangle 1,1 14,14" -stroke none \
  -fill white -draw "rectangle 4,2 11,7" -fill "$ink" -draw "rectangle 5,10 10,14" save.png
# Window icon: a film frame with a play mark.
convert -size 16x16 xc:none -fill '#f0c030' -stroke '#705010' -draw "roundrectangle 0,1 15,14 2,2" \
  -stroke none -fill "$ink" -draw "polygon 5,4 12,7.5 5,11" icon.png
