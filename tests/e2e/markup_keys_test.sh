#!/usr/bin/env bash
# The capture's keys after a control of the option bar was used, at the desktop's scale (scripts/desktop
# --gdk-scale): a rectangle is drawn over a white window, then the thickness slider is set, or a
# thickness typed into its field (the typing must trigger no key of the capture) and left with Enter, or
# the eraser's "Original image" ticked and an erase drawn, or a thickness typed and the picture pressed
# to draw; each time Control+Z, Control+Y, Backspace, Control+C and Enter must then act on the capture,
# as the key chips say, and the copy must hold what the keys left.
source "$(dirname "$0")/lib.sh"

scale=${TOVENIX_DESKTOP_SCALE:-1}
work="$TOVENIX_RUN_ROOT/work"
shots=${TOVENIX_SHOTS:-$TOVENIX_RUN_ROOT/shots}
mkdir -p "$work" "$shots"

convert -size "$(px 600)x$(px 400)" xc:white "$work/white.png"
show_picture markup-keys-white "$work/white.png" "$(px 300)" "$(px 200)"
mark_tour_seen
start_program_pointer_aside

# The region and every point below in logical pixels; xdotool and the pictures count physical ones.
rx=340 ry=240 rw=400 rh=300
move_to() { xdotool mousemove "$(px "$1")" "$(px "$2")"; }
click_logical() { click_and_leave "$(px "$1")" "$(px "$2")" "$(px 1700)" "$(px 60)"; }
# The option bar's row, 6 px under the 38 px toolbar, and its controls (each bar starts at the region's
# left): the rectangle's thickness slider (its far end, 29 px) and field, the eraser's "Original image".
bar_y=$((ry + rh + 14 + 38 + 6 + 19))
slider_x=$((rx + 300))
field_x=$((rx + 350))
original_x=$((rx + 191))

# The tool of toolbar button $1, chosen unless it already is (a chosen tool outlives its capture): the
# pressed button shows the wash colour beside its icon.
tool_on() { [ "$(screen_pixel "$(px $(($(tool_x "$1") - 12)))" "$(px "$(tool_y)")")" = "232,241,255" ]; }
use_tool() {
  tool_on "$1" && return
  click_logical "$(tool_x "$1")" "$(tool_y)"
  for _ in $(seq 100); do tool_on "$1" && return; sleep 0.1; done
  fail "the page did not take tool $1"
}
# Clicks the thickness field until it has the keys: the width $1 typed over its text reaches the
# rectangle, logged (in pixels) more than $2 times then (on a loaded machine the page may take the click after the
# keys that follow it, which then go to the capture and do nothing).
focus_field() {
  for _ in $(seq 5); do
    click_logical "$field_x" "$bar_y"
    xdotool key ctrl+a type "$1"
    for _ in $(seq 50); do
      [ "$(count_log "\"thickness\":$(px "$1"),")" -gt "$2" ] && return
      sleep 0.1
    done
  done
  fail "round $round: the thickness field did not take the keys"
}
round=0
begin_capture() {
  round=$((round + 1))
  xdotool key alt+1
  wait_for_count '"event":"reveal"' "$round" 30
  xdotool mousemove "$(px $rx)" "$(px $ry)" mousedown 1 mousemove "$(px $((rx + 10)))" "$(px $((ry + 10)))" \
    mousemove "$(px $((rx + rw)))" "$(px $((ry + rh)))" mouseup 1
  wait_for_count '"event":"commit"' "$round" 30
  sleep 0.5
}
# A rectangle from (40, 20) to (160, 120) in the region, or the box given.
drag_box() {
  local x0=${1:-40} y0=${2:-20} x1=${3:-160} y1=${4:-120}
  move_to $((rx + x0)) $((ry + y0))
  xdotool sleep 0.1 mousedown 1
  move_to $((rx + (x0 + x1) / 2)) $((ry + (y0 + y1) / 2))
  move_to $((rx + x1)) $((ry + y1))
  xdotool sleep 0.1 mouseup 1
}
# Sends the key $1 and waits for one more log line matching $2.
key_logs() {
  local before
  before=$(count_log "$2")
  xdotool key "$1"
  wait_for_count "$2" $((before + 1)) 30
}
# Ends a capture with the key $1 and reads the copy.
copy_with() {
  key_logs "$1" '"event":"copy",'
  wait_for_count '"event":"close-done"' "$round" 30
  xclip -selection clipboard -t image/png -o >"$work/copy.png" || fail "round $round: no PNG on the clipboard"
  cp "$work/copy.png" "$shots/markup-keys-$scale-round-$round.png"
}
copy_pixel() {
  convert "$work/copy.png" -format "%[fx:int(255*p{$(px "$1"),$(px "$2")}.r)],%[fx:int(255*p{$(px "$1"),$(px "$2")}.g)],%[fx:int(255*p{$(px "$1"),$(px "$2")}.b)]" info:
}
red_at() { local seen; seen=$(copy_pixel "$1" "$2"); [ "$seen" = "225,90,74" ] || fail "round $round: $3: ($1, $2) is $seen, not the rectangle's red"; }
white_at() { local seen; seen=$(copy_pixel "$1" "$2"); [ "$seen" = "255,255,255" ] || fail "round $round: $3: ($1, $2) is $seen, not white"; }
undo_line='"event":"undo"'

# 1. The slider let go: Control+Z takes the new thickness back, Control+Y brings it again, Control+Z
# once more, and Enter copies a rectangle of the first thickness (2 px: red at its edge, white 4 px in).
begin_capture
use_tool 0
drag_box
wait_for_count '"event":"rectangle"' 1 30
revised=$(count_log '"event":"revise"')
click_logical "$slider_x" "$bar_y"
wait_for_count '"event":"revise"' $((revised + 1)) 30
sleep 0.3
import -window root "$shots/markup-keys-$scale-slider.png"
key_logs ctrl+z "$undo_line"
key_logs ctrl+y '"event":"redo"'
key_logs ctrl+z "$undo_line"
copy_with Return
red_at 40 70 "the rectangle's left edge"
white_at 44 70 "inside the thin edge"

# 2. A thickness typed into the field: the typed keys stay the field's (Backspace deletes a digit, not
# the rectangle; nothing is undone or copied), Enter leaves the field; then Control+Z takes a thickness
# back, Backspace deletes the rectangle, Control+Z brings it back and Control+C copies it.
begin_capture
use_tool 0
drag_box
wait_for_count '"event":"rectangle"' 2 30
focus_field 7 "$(count_log "\"thickness\":$(px 7),")"
copies=$(count_log '"event":"copy",')
undos=$(count_log "$undo_line")
drawn=$(count_log '"event":"draw"')
xdotool key ctrl+a type --delay 80 12
xdotool key BackSpace type --delay 80 2
sleep 0.5
[ "$(count_log '"event":"copy",')" -eq "$copies" ] || fail "typing in the thickness field copied"
[ "$(count_log "$undo_line")" -eq "$undos" ] || fail "typing in the thickness field undid a mark"
[ "$(count_log '"event":"draw"')" -eq "$drawn" ] || fail "Backspace in the thickness field deleted a mark"
xdotool key Return
sleep 0.3
[ "$(count_log '"event":"copy",')" -eq "$copies" ] || fail "Enter in the thickness field copied"
import -window root "$shots/markup-keys-$scale-field.png"
key_logs ctrl+z "$undo_line"
key_logs BackSpace '"event":"draw"'
key_logs ctrl+z "$undo_line"
copy_with ctrl+c
red_at 40 70 "the rectangle's left edge"

# 3. The eraser's "Original image" ticked, then an erase over the rectangle's left edge: Control+Z takes
# the erase back and Enter copies the whole rectangle.
begin_capture
use_tool 0
drag_box
wait_for_count '"event":"rectangle"' 3 30
use_tool 6
click_logical "$original_x" "$bar_y"
sleep 0.3
import -window root "$shots/markup-keys-$scale-original.png"
heard=$(count_log '"event":"draw"')
drag_box 20 50 80 90
wait_for_count '"event":"draw"' $((heard + 1)) 30
key_logs ctrl+z "$undo_line"
copy_with Return
red_at 40 70 "the rectangle's left edge, no longer erased"

# 4. A thickness typed but not left: a press on the picture draws a second rectangle and gives the keys
# back, so Control+Z takes that rectangle away and Control+C copies the first alone.
begin_capture
use_tool 0
drag_box
wait_for_count '"event":"rectangle"' 4 30
focus_field 3 "$(count_log "\"thickness\":$(px 3),")"
heard=$(count_log '"event":"(rectangle|draw)"')
drag_box 220 150 340 250
wait_for_count '"event":"(rectangle|draw)"' $((heard + 1)) 30
key_logs ctrl+z "$undo_line"
copy_with ctrl+c
red_at 40 70 "the first rectangle's left edge"
white_at 220 200 "where the second rectangle was"

[ "$(count_log '"event":"(panic|capture-failed)"')" -eq 0 ] || fail "a capture failed"
assert_log_has_no_paths
echo "markup keys: ok"
