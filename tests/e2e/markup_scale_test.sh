#!/usr/bin/env bash
# The page shows each mark as the copy will hold it, at the desktop's scale (scripts/desktop --gdk-scale):
# a highlighter stroke of the thinnest default width and a step badge, drawn on a white window. The screen
# under the page and the clipboard's picture of the region must agree on the highlighter band's height and
# on the badge's width and the height of its number. The band's floor of 12 is in pixels of the copy, and
# the number stands 7 glyph cells tall, a cell being 0.62 of the badge over 7 (the copy's rules); the page,
# which works in stage units, must draw both at those sizes in pixels.
source "$(dirname "$0")/lib.sh"

scale=${TOVENIX_DESKTOP_SCALE:-1}
work="$TOVENIX_RUN_ROOT/work"
shots=${TOVENIX_SHOTS:-$TOVENIX_RUN_ROOT/shots}
mkdir -p "$work" "$shots"

convert -size "$(px 600)x$(px 400)" xc:white "$work/white.png"
show_picture markup-scale-white "$work/white.png" "$(px 300)" "$(px 200)"
mark_tour_seen
start_program_pointer_aside

# The region and the points below in logical pixels; xdotool and the pictures count physical ones.
rx=340 ry=240 rw=400 rh=300
# Clicks at the logical point ($1, $2), then moves the pointer away (see click_and_leave).
click_logical() { click_and_leave "$(px "$1")" "$(px "$2")" "$(px 1700)" "$(px 60)"; }
# Chooses the tool of toolbar button $1 and waits until the page shows it pressed (the wash colour
# beside its icon).
tool_on() { [ "$(screen_pixel "$(px $(($(tool_x "$1") - 12)))" "$(px "$(tool_y)")")" = "232,241,255" ]; }
use_tool() {
  click_logical "$(tool_x "$1")" "$(tool_y)"
  for _ in $(seq 100); do tool_on "$1" && return; sleep 0.1; done
  fail "the page did not take tool $1"
}

xdotool key alt+1
wait_for_log '"event":"reveal"' 30
xdotool mousemove "$(px $rx)" "$(px $ry)" mousedown 1 mousemove "$(px $((rx + 10)))" "$(px $((ry + 10)))" \
  mousemove "$(px $((rx + rw)))" "$(px $((ry + rh)))" mouseup 1
wait_for_log '"event":"commit"'
sleep 0.5

# The pen tool, then the highlighter from the pen kind's list, the option bar's first control (the bar
# lies 6 px under the 38 px toolbar; its list opens below it, the highlighter second of its 28 px entries).
use_tool 1
bar_y=$((ry + rh + 14 + 38 + 6 + 19))
click_logical $((rx + 25)) $bar_y
sleep 0.5
click_logical $((rx + 40)) $((bar_y + 66))
sleep 0.5
# A highlighter stroke from (40, 60) to (200, 60) in the region, at the default width 2.
xdotool mousemove "$(px $((rx + 40)))" "$(px $((ry + 60)))" sleep 0.1 mousedown 1 \
  mousemove "$(px $((rx + 120)))" "$(px $((ry + 60)))" mousemove "$(px $((rx + 200)))" "$(px $((ry + 60)))" sleep 0.1 mouseup 1
wait_for_marks 1

# A step badge at (300, 150) in the region, of the default size 28.
use_tool 3
xdotool mousemove "$(px $((rx + 300)))" "$(px $((ry + 150)))" sleep 0.1 click 1
wait_for_marks 2
# Away from the badge, so that no step preview or tooltip lies over the marks.
xdotool mousemove "$(px 1700)" "$(px 60)"
sleep 1.5

xclip -selection clipboard -t image/png -o >"$work/copy.png" || fail "no PNG on the clipboard"
identify -format '%wx%h' "$work/copy.png" | grep -qx "$(px $rw)x$(px $rh)" || fail "the copy is not the region's size in pixels"
import -window root "$work/screen.png"
convert "$work/screen.png" -crop "$(px $rw)x$(px $rh)+$(px $rx)+$(px $ry)" +repage "$work/page.png"
cp "$work/page.png" "$shots/markup-scale-$scale-page.png"
cp "$work/copy.png" "$shots/markup-scale-$scale-copy.png"

# The width and height ("W H") of the smallest box holding every pixel of the box WxH+X+Y (logical) of
# picture $1 that matches the ImageMagick expression $3.
extent() {
  local w h x y
  IFS='x+' read -r w h x y <<<"$2"
  convert "$1" -crop "$(px "$w")x$(px "$h")+$(px "$x")+$(px "$y")" +repage -fx "$3" -format '%@' info: |
    awk -F'[x+]' '{ print $1, $2 }'
}
yellow='b < 0.85 && r > 0.9'
white='r > 0.8 && g > 0.8 && b > 0.8'
red='r > 0.6 && g < 0.55 && b < 0.55'

# The band round the stroke at y 60; the badge round (300, 150) of size 28; its number in the middle
# columns of the badge, above and below the number and inside the disc.
read -r _ band_copy <<<"$(extent "$work/copy.png" 80x60+80+30 "$yellow")"
read -r _ band_page <<<"$(extent "$work/page.png" 80x60+80+30 "$yellow")"
read -r badge_copy _ <<<"$(extent "$work/copy.png" 60x60+270+120 "$red")"
read -r badge_page _ <<<"$(extent "$work/page.png" 60x60+270+120 "$red")"
read -r _ digit_copy <<<"$(extent "$work/copy.png" 8x24+296+138 "$white")"
read -r _ digit_page <<<"$(extent "$work/page.png" 8x24+296+138 "$white")"
echo "scale $scale: highlighter band copy $band_copy page $band_page; badge width copy $badge_copy page $badge_page;" \
  "number height copy $digit_copy page $digit_page"

# The copy's own sizes follow its rules: a band of max(3 x the width in pixels, 12) and a number of 7 cells
# of 0.62 x 28 x scale / 7 pixels (one pixel more either way where the cells fall between pixels).
expected_band=$(awk -v s="$scale" 'BEGIN { w = int(2 * s + 0.5); b = 3 * w; if (b < 12) b = 12; print b }')
[ $((band_copy - expected_band)) -ge -1 ] && [ $((band_copy - expected_band)) -le 1 ] ||
  fail "the copy's highlighter band is $band_copy px, not $expected_band"
expected_digit=$(awk -v s="$scale" 'BEGIN { printf "%d", 0.62 * int(28 * s + 0.5) + 0.5 }')
[ $((digit_copy - expected_digit)) -ge -1 ] && [ $((digit_copy - expected_digit)) -le 1 ] ||
  fail "the copy's step number is $digit_copy px tall, not $expected_digit"
# The page shows them at the copy's sizes: the band to a pixel (the page smooths its edges), the badge to
# two, the number, in a font rather than the copy's glyphs, to two.
near() { local d=$(($1 - $2)); [ "${d#-}" -le "$3" ]; }
near "$band_page" "$band_copy" 1 || fail "the page's highlighter band is $band_page px, the copy's $band_copy"
near "$badge_page" "$badge_copy" 2 || fail "the page's step badge is $badge_page px wide, the copy's $badge_copy"
near "$digit_page" "$digit_copy" 2 || fail "the page's step number is $digit_page px tall, the copy's $digit_copy"

xdotool key Escape
wait_for_log '"event":"close-done"'
[ "$(count_log '"event":"(panic|capture-failed)"')" -eq 0 ] || fail "a capture failed"
assert_log_has_no_paths
echo "markup scale: ok"
