#!/usr/bin/env bash
# A mosaic over marks, as the page shows it and as the copy holds it: over a picture with fine detail, a
# word is typed, a mosaic rectangle is dragged over it and a step badge is put on the mosaic. The
# selection as the screen shows it must be the copied picture, away from the selection's frame.
source "$(dirname "$0")/lib.sh"

work="$TOVENIX_RUN_ROOT/work"
mkdir -p "$work"
shots=${TOVENIX_SHOTS:-}

# Fine stripes over a gradient: a mosaic changes every block of it.
convert -size 600x400 gradient:'#f0c040'-'#2060d0' \( -size 600x400 pattern:verticalsaw \) \
  -compose multiply -composite "$work/picture.png"
show_picture markup-covers-picture "$work/picture.png" 300 200

# The welcome tour opens centred, where it would lie over what this run captures.
mark_tour_seen
start_program_pointer_aside

# The selection, in screen pixels (the test desktop runs at 96 dots per inch, so stage units are pixels).
rx=340 ry=240 rw=400 rh=300

xdotool key alt+1
wait_for_log '"event":"reveal"' 30
xdotool mousemove $rx $ry mousedown 1 mousemove $((rx + 10)) $((ry + 10)) mousemove $((rx + rw)) $((ry + rh)) mouseup 1
wait_for_log "\"event\":\"commit\",\"x\":$rx.00,\"y\":$ry.00,\"width\":$rw.00,\"height\":$rh.00"
sleep 0.5

# 1. A word at (400, 300), typed in place; choosing the next tool ends the typing and sends it.
choose_tool 4
xdotool mousemove 400 300 sleep 0.1 click 1
sleep 1
xdotool type --delay 50 Hidden
sleep 1

# 2. A mosaic rectangle from (380, 280) to (620, 400), over the word.
choose_tool 5
wait_for_marks 1
xdotool mousemove 380 280 sleep 0.1 mousedown 1 mousemove 450 330 mousemove 620 400 sleep 0.1 mouseup 1
wait_for_marks 2

# 3. A step badge on the mosaic at (560, 370).
choose_tool 3
xdotool mousemove 560 370 sleep 0.1 click 1
wait_for_marks 3
sleep 0.5

# The selection as the page shows it, then the copy (Control+C copies and closes the overlay).
xdotool mousemove 1800 60
sleep 2
import -window root "$work/screen.png"
convert "$work/screen.png" -crop "${rw}x${rh}+${rx}+${ry}" +repage "$work/page.png"
xdotool key ctrl+c
wait_for_log "\"event\":\"copy\",\"width\":$rw,\"height\":$rh"
wait_for_log '"event":"close-done"'
xclip -selection clipboard -t image/png -o >"$work/clip.png" || fail "no PNG on the clipboard"
[ -z "$shots" ] || cp "$work/page.png" "$work/clip.png" "$shots/"

# The share (percent) of the disc of radius 11 round the badge's centre (220, 130) in the badge's red (the
# rest is its label, which the host draws larger than the page).
convert -size 23x23 xc:black -fill white -draw 'circle 11,11 11,0' "$work/disc.png"
disc=$(convert "$work/disc.png" -format '%[fx:mean]' info:)
badge_share() {
  local red
  red=$(convert "$1" -crop 23x23+209+119 +repage -fx 'abs(r - 0.88) < 0.1 && abs(g - 0.35) < 0.1 && abs(b - 0.29) < 0.1' \
    "$work/disc.png" -compose multiply -composite -format '%[fx:mean]' info:)
  awk -v r="$red" -v d="$disc" 'BEGIN { printf "%d", 100 * r / d + 0.5 }'
}
# How much redder (percent) the mosaic's blocks over the word are than blocks of the same rows beside it
# (the picture's gradient runs down, so rows share their colour).
redness() { convert "$1" -crop "$2" +repage -fx 'r - g' -format '%[fx:int(100*mean+0.5)]' info:; }
word_tint() { echo $(($(redness "$1" 60x24+62+62) - $(redness "$1" 60x24+150+62))); }
for picture in page clip; do
  share=$(badge_share "$work/$picture.png")
  tint=$(word_tint "$work/$picture.png")
  echo "$picture: the badge covers ${share}% of its disc; the word's blocks are ${tint}% redder"
  [ "$share" -ge 60 ] || fail "the step badge does not show on the mosaic in the $picture picture (${share}% of its disc)"
  [ "$tint" -ge 3 ] || fail "the word under the mosaic does not tint its blocks in the $picture picture (${tint}%)"
done

# Pixel by pixel, the page and the copy agree: the page averages a block rounding to nearest, the host
# rounding down, so a channel may differ by one step (within 2%). Left out: a band of 4 pixels along
# the selection's edges, where the frame and its handles may lie, and the badge (radius 14) with 3 pixels
# round it: the host draws its label with its own pixel glyphs and the disc without smoothing.
compare -fuzz 2% "$work/page.png" "$work/clip.png" -compose src -highlight-color white -lowlight-color black "$work/diff.png" || true
differing=$(convert "$work/diff.png" -fill black -draw 'circle 220,130 237,130' \
  -shave 4x4 -format '%[fx:int(mean*w*h+0.5)]' info:)
echo "page and copy differ in $differing pixels outside the badge and the frame"
[ "$differing" -eq 0 ] || {
  [ -z "$shots" ] || cp "$work/diff.png" "$shots/"
  fail "the page's mosaic and the copy differ in $differing pixels"
}
[ "$(count_log '"event":"(panic|capture-failed)"')" -eq 0 ] || fail "a capture failed"
assert_log_has_no_paths
echo "markup covers: ok"
