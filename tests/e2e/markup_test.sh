#!/usr/bin/env bash
# Marks as a user draws them: the capture shortcut, a drag over a white window, then the toolbar's tools:
# a rectangle, an arrow, a typed word and two step badges. Every mark change puts the picture with its
# marks on the clipboard, so the clipboard's PNG shows each mark in its colour at its place; Control+Z
# takes the last badge back out, and Control+C copies what is left and closes the overlay.
source "$(dirname "$0")/lib.sh"

work="$TOVENIX_RUN_ROOT/work"
mkdir -p "$work"

convert -size 600x400 xc:white "$work/white.png"
show_picture markup-test-white "$work/white.png" 300 200

# The welcome tour opens centred, over the picture this run captures.
mark_tour_seen
start_program_pointer_aside

# The region, in screen pixels (the test desktop runs at 96 dots per inch, so stage units are pixels).
rx=340 ry=240 rw=400 rh=300
# The clipboard's PNG, and the colour of one of its pixels (region coordinates) as "r,g,b".
grab_clipboard() { xclip -selection clipboard -t image/png -o >"$work/clip.png" || fail "no PNG on the clipboard"; }
pixel() { convert "$work/clip.png" -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:; }
expect_pixel() {
  local seen
  seen=$(pixel "$1" "$2")
  [ "$seen" = "$3" ] || fail "$4: pixel ($1, $2) is $seen, not $3"
}
# The share (percent) of red mark pixels in the box WxH+X+Y.
red_share() {
  convert "$work/clip.png" -crop "$1" +repage -fuzz 25% -fill black -opaque '#e15a4a' -fill white +opaque black \
    -format '%[fx:int(100*(1-mean))]' info:
}

red="225,90,74"
white="255,255,255"

xdotool key alt+1
wait_for_log '"event":"reveal"' 30
xdotool mousemove $rx $ry mousedown 1 mousemove $((rx + 10)) $((ry + 10)) mousemove $((rx + rw)) $((ry + rh)) mouseup 1
wait_for_log "\"event\":\"commit\",\"x\":$rx.00,\"y\":$ry.00,\"width\":$rw.00,\"height\":$rh.00"
sleep 0.5

# 1. A rectangle from (380, 260) to (500, 360): a 2 px red outline, white inside.
choose_tool 0
# Each press waits a moment after the pointer arrives, as a hand does: the page reads a press where it last
# saw the pointer.
xdotool mousemove 380 260 sleep 0.1 mousedown 1 mousemove 420 300 mousemove 500 360 sleep 0.1 mouseup 1
wait_for_marks 1
wait_for_log '"event":"rectangle","x":40,"y":20,"width":120,"height":100'

# 2. An arrow from (560, 300) to (700, 300): two presses with the line tool.
choose_tool 2
xdotool mousemove 560 300 sleep 0.1 click 1
sleep 0.3
xdotool mousemove 700 300 sleep 0.1 click 1
wait_for_marks 2

# 3. A word at (400, 420), typed in place; choosing the next tool ends the typing and sends it.
choose_tool 4
xdotool mousemove 400 420 sleep 0.1 click 1
sleep 1
xdotool type --delay 50 Hello
sleep 1

# 4. Two step badges, at (600, 450) and (680, 450).
choose_tool 3
wait_for_marks 3
xdotool mousemove 600 450 sleep 0.1 click 1
wait_for_marks 4
xdotool mousemove 680 450 sleep 0.1 click 1
wait_for_marks 5
sleep 0.5

grab_clipboard
identify -format '%wx%h' "$work/clip.png" | grep -qx "${rw}x${rh}" || fail "the clipboard is not the region's size"

# The page's own drawing of the marks must agree with the host's render: away from the edges of the host's
# marks (2 px either side, where the page smooths and the host does not), no pixel may differ by more than
# 20%. The badges' numbers are left out: the host draws them with its own glyphs, the page with its font.
xdotool mousemove 1800 60
sleep 1.5
import -window root "$work/screen.png"
convert "$work/screen.png" -crop "${rw}x${rh}+${rx}+${ry}" +repage "$work/page.png"
compare -fuzz 20% "$work/page.png" "$work/clip.png" -compose src -highlight-color white -lowlight-color black "$work/diff.png" || true
convert "$work/clip.png" -fuzz 10% -fill black -opaque white -fill white +opaque black -morphology Edge Disk:2 "$work/band.png"
differing=$(convert "$work/diff.png" \( "$work/band.png" -negate \) -compose multiply -composite -fill black \
  -draw 'circle 260,210 277,210' -draw 'circle 340,210 357,210' -format '%[fx:int(mean*w*h+0.5)]' info:)
echo "page and host differ in $differing pixels away from the marks' edges"
[ "$differing" -le 0 ] || fail "the page's marks and the host's render differ in $differing pixels"
expect_pixel 40 70 "$red" "the rectangle's left edge"
expect_pixel 100 70 "$white" "inside the rectangle"
expect_pixel 260 60 "$red" "the arrow's shaft"
expect_pixel 352 60 "$red" "the arrow's head"
expect_pixel 300 40 "$white" "above the arrow"
[ "$(red_share 90x40+60+180)" -ge 2 ] || fail "the typed word is not on the picture"
expect_pixel 251 210 "$red" "the first badge"
expect_pixel 331 210 "$red" "the second badge"

# 5. Control+Z takes the second badge back out; the host renders and copies the list without it.
xdotool key ctrl+z
wait_for_log '"event":"undo"'
sleep 0.5
grab_clipboard
expect_pixel 331 210 "$white" "the second badge after undo"
expect_pixel 251 210 "$red" "the first badge after undo"
expect_pixel 40 70 "$red" "the rectangle after undo"

# 6. Control+C copies the marked region and closes the overlay.
xdotool key ctrl+c
wait_for_log '"event":"copy","width":400,"height":300'
wait_for_log '"event":"close-done"'
grab_clipboard
expect_pixel 331 210 "$white" "the second badge in the copy"
expect_pixel 260 60 "$red" "the arrow in the copy"

# 7. A second capture of the same region with a rectangle, saved through the real save dialog: the PNG
# file is the region with the mark in it.
xdotool key alt+1
wait_for_count '"event":"reveal"' 2 30
xdotool mousemove $rx $ry mousedown 1 mousemove $((rx + 10)) $((ry + 10)) mousemove $((rx + rw)) $((ry + rh)) mouseup 1
wait_for_count "\"event\":\"commit\",\"x\":$rx.00,\"y\":$ry.00,\"width\":$rw.00,\"height\":$rh.00" 2 30
sleep 0.5
choose_tool 0
xdotool mousemove 380 260 sleep 0.1 mousedown 1 mousemove 420 300 mousemove 500 360 sleep 0.1 mouseup 1
wait_for_count '"event":"rectangle","x":40,"y":20,"width":120,"height":100' 2 30
# The Save button follows the pin button, after the tools, undo and redo and the capture modes.
click_and_leave $((rx + 475)) "$(tool_y)"
dialog=""
for _ in $(seq 300); do
  dialog=$(xdotool search --onlyvisible --name '^Save screenshot$' 2>/dev/null | head -1) || true
  [ -n "$dialog" ] && break
  sleep 0.1
done
[ -n "$dialog" ] || fail "the save dialog did not open"
for _ in $(seq 100); do
  xdotool windowactivate "$dialog" 2>/dev/null || true
  [ "$(xdotool getactivewindow 2>/dev/null)" = "$dialog" ] && break
  sleep 0.1
done
sleep 0.5
# The name field holds the proposed name, selected: a whole path typed over it names the file.
saved="$work/marked.png"
xdotool key ctrl+a
xdotool type --delay 20 "$saved"
xdotool key Return
wait_for_log '"event":"save","saved":true' 30
[ -s "$saved" ] || fail "no file was saved"
cp "$saved" "$work/clip.png"
identify -format '%wx%h' "$work/clip.png" | grep -qx "${rw}x${rh}" || fail "the saved PNG is not the region's size"
expect_pixel 40 70 "$red" "the rectangle's left edge in the saved file"
expect_pixel 100 70 "$white" "inside the rectangle in the saved file"
expect_pixel 260 60 "$white" "where the first capture's arrow was, in the saved file"

[ "$(count_log '"event":"(panic|capture-failed)"')" -eq 0 ] || fail "a capture failed"
assert_log_has_no_paths
echo "markup: ok"
