#!/usr/bin/env bash
# Redraws the About logo (200 x 60 JPEG) with ImageMagick. The JPEG is committed.
set -euo pipefail
cd "$(dirname "$0")"
convert -size 200x60 xc:white \
  -fill '#1d4f91' -draw "roundrectangle 4,6 52,54 8,8" \
  -fill white -font DejaVu-Sans-Bold -pointsize 36 -annotate +14+44 "Z" \
  -fill '#f0c030' -draw "polygon 36,38 48,45 36,52" \
  -fill '#1d4f91' -font DejaVu-Sans-Bold -pointsize 22 -annotate +60+30 "Zentrope" \
  -fill '#505050' -font DejaVu-Sans -pointsize 12 -annotate +61+48 "EXE Packager" \
  -quality 92 logo.jpg
