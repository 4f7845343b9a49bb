#!/usr/bin/env bash
# A rectangle drawn and copied at once: Enter comes with the mouse-up, before the host has heard of the
# rectangle, and the copy must hold it all the same. Twenty captures, each over a white window, each
# copied with Enter in the same xdotool command as the mouse-up. Also checks that the "Kai" font of the
# text tool has the family its font stack names installed. On a loaded machine the web view hands the
# Enter to the page before the press and release of the same xdotool command: the copy waits for them.
source "$(dirname "$0")/lib.sh"

[ "$(fc-match -f '%{family[0]}' 'LXGW WenKai')" = "LXGW WenKai" ] || fail "the Kai family (fonts-lxgw-wenkai) is not installed"

work="$TOVENIX_RUN_ROOT/work"
mkdir -p "$work"

convert -size 600x400 xc:white "$work/white.png"
show_picture markup-quick-white "$work/white.png" 300 200

# The welcome tour opens centred, where it would lie over what this run captures.
mark_tour_seen
start_program_pointer_aside

rx=340 ry=240 rw=400 rh=300
# The rectangle tool, pressed unless it is already (the chosen tool may outlive a capture).
rect_tool() {
  local x
  x=$(tool_x 0)
  [ "$(screen_pixel $((x - 12)) "$(tool_y)")" = "232,241,255" ] && return
  click_and_leave "$x" "$(tool_y)"
  for _ in $(seq 100); do [ "$(screen_pixel $((x - 12)) "$(tool_y)")" = "232,241,255" ] && return; sleep 0.1; done
  fail "the page did not take the rectangle tool"
}
pixel() { convert "$work/clip.png" -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:; }

red="225,90,74"
for round in $(seq 20); do
  xdotool key alt+1
  wait_for_count '"event":"reveal"' "$round" 30
  xdotool mousemove $rx $ry mousedown 1 mousemove $((rx + 10)) $((ry + 10)) mousemove $((rx + rw)) $((ry + rh)) mouseup 1
  wait_for_count '"event":"commit"' "$round" 30
  sleep 0.5
  rect_tool
  # A rectangle from (380, 260) to (500, 360), and Enter at once.
  xdotool mousemove 380 260 sleep 0.1 mousedown 1 mousemove 420 300 mousemove 500 360 sleep 0.1 mouseup 1 key Return
  wait_for_count '"event":"copy"' "$round" 30
  wait_for_count '"event":"close-done"' "$round" 30
  xclip -selection clipboard -t image/png -o >"$work/clip.png" || fail "round $round: no PNG on the clipboard"
  seen=$(pixel 40 70)
  [ "$seen" = "$red" ] || fail "round $round: the copy has no rectangle (its left edge is $seen)"
  sleep 0.5
done

[ "$(count_log '"event":"(panic|capture-failed)"')" -eq 0 ] || fail "a capture failed"
assert_log_has_no_paths
echo "markup quick copy: ok"
