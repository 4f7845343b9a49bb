#!/usr/bin/env bash
# Makes the welcome tour's demo media from this program's own screen: the first four tools of the
# capture toolbar, cut from the overlay picture of overlay_screenshots.sh (light, English, selection
# made), rounded, reduced to 32 colours and written as a data address the page builds in.
#
#   scripts/desktop --binary build/src/tovenix -- tests/e2e/screenshots/overlay_screenshots.sh /tmp/shots
#   tests/e2e/screenshots/tour_media.sh /tmp/shots/light-en-b-selected.png
set -euo pipefail
source_picture=${1:?"usage: $0 OVERLAY_PICTURE"}
target="$(dirname "$0")/../../../web/views/docs/media/captureToolbar.ts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The selection of overlay_screenshots.sh puts the toolbar's top-left corner at (260, 436).
convert "$source_picture" -crop 133x36+260+436 +repage "$work/cut.png"
convert -size 133x36 xc:none -fill white -draw 'roundrectangle 0,0 132,35 8,8' "$work/mask.png"
convert "$work/cut.png" "$work/mask.png" -alpha off -compose CopyOpacity -composite -strip -colors 32 \
  "PNG8:$work/toolbar.png"
{
  echo '// The first four tools of the capture toolbar, cut from a picture of this program'"'"'s own capture'
  echo '// overlay (tests/e2e/screenshots/tour_media.sh writes this file).'
  printf "export const captureToolbarPicture =\n  'data:image/png;base64,%s';\n" "$(base64 -w0 "$work/toolbar.png")"
} >"$target"
echo "tour media: $(stat -c %s "$work/toolbar.png") bytes written to $target"
