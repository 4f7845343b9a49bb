#!/usr/bin/env bash
# A capture as a user makes one: the capture shortcut freezes the screen, a drag selects a region, Control+C
# copies it (the clipboard's PNG equals that region of the screen pixel for pixel) and closes the overlay;
# Escape after a selection closes without keeping it, so the earlier clipboard text comes back; a click on a
# window selects that window's rectangle.
source "$(dirname "$0")/lib.sh"

work="$TOVENIX_RUN_ROOT/work"
mkdir -p "$work"

# A window with a known picture: four coloured quarters with a gradient, so every row differs.
convert -size 400x300 gradient:white-black \( -size 400x300 xc:none -fill '#ff000080' -draw 'rectangle 0 0 199 149' \
  -fill '#0000ff80' -draw 'rectangle 200 150 399 299' \) -composite "$work/picture.png"
display -title capture-test-picture -geometry +300+200 "$work/picture.png" &
helpers+=($!)
for _ in $(seq 50); do xdotool search --name capture-test-picture >/dev/null 2>&1 && break; sleep 0.1; done

# The welcome tour opens centred, where it would lie over what this run reads.
mark_tour_seen
"$TOVENIX_BIN" &
app=$!
helpers+=("$app")
wait_for_log '"action":"install"'
xdotool mousemove 5 5
sleep 1

clipboard_text() { xclip -selection clipboard -o 2>/dev/null || true; }
set_clipboard_text() {
  printf %s "$1" | xclip -selection clipboard -loops 0 &
  for _ in $(seq 50); do [ "$(clipboard_text)" = "$1" ] && return; sleep 0.1; done
  fail "could not put \"$1\" on the clipboard"
}
# Opens the overlay with the shortcut and waits until the page has revealed it: the nth reveal. Each
# capture has an overlay window of its own (the first made at start, each later one when the last
# capture closed), parked until the shortcut loads its page: the shortcut is pressed once the nth window
# is parked, as a user would find it. The screen is read just before, once it has settled: window
# decorations change with the focus, which the last capture's overlay had.
open_capture() {
  wait_for_count '"event":"overlay-window","action":"parked"' "$1" 120
  sleep 0.5
  import -window root "$work/before.png"
  xdotool key alt+1
  wait_for_count '"event":"overlay-window","action":"painted"' "$1"
  expect_shaded_at 500 260
  wait_for_count '"event":"reveal"' "$1"
}
# The frozen screen at ($1, $2) is the screen before under the page's shade, #1c1c1e at alpha 0x38, to
# within a rounding step: the window paints it so until its page takes over with that shade, and the
# screen must not change its shade at that moment.
expect_shaded_at() {
  local before now
  before=$(convert "$work/before.png" -crop "1x1+$1+$2" +repage -format '%[fx:int(255*r+0.5)],%[fx:int(255*g+0.5)],%[fx:int(255*b+0.5)]' info:)
  now=$(import -window root -crop "1x1+$1+$2" +repage -format '%[fx:int(255*r+0.5)],%[fx:int(255*g+0.5)],%[fx:int(255*b+0.5)]' info:)
  awk -v b="$before" -v n="$now" 'BEGIN {
    split(b, c, ","); split(n, s, ","); split("28,28,30", ink, ",")
    for (i = 1; i <= 3; i++) { want = (c[i] * (255 - 56) + ink[i] * 56) / 255; d = s[i] - want; if (d < -1.01 || d > 1.01) exit 1 }
  }' || fail "the frozen screen at $1,$2 is $now, the screen before was $before: not under the page's shade"
}
# The page's selection is in logical pixels: at a desktop scale other than 1 its numbers are not the
# drag's, and its corners land on the nearest physical pixels a logical one maps to. There the run's
# $2nd selection is waited for instead of $1; the copied pixels are compared all the same.
scale=${TOVENIX_DESKTOP_SCALE:-1}
wait_for_commit() {
  if [ "$scale" = 1 ]; then wait_for_count "$1" 1; else wait_for_count '"event":"commit"' "$2"; fi
}
# The physical rectangle WxH+X+Y of the last selection.
selected_region() {
  local commit
  commit=$(grep '"event":"commit"' "$(ops_log)" | tail -1)
  field() { sed -E "s/.*\"$1\":([0-9]+).*/\\1/" <<<"$commit"; }
  echo "$(field pixelWidth)x$(field pixelHeight)+$(field pixelX)+$(field pixelY)"
}
# The selection $1 (WxH+X+Y) must be the dragged rectangle $2, to within the one physical pixel a
# logical pixel's rounding can move each edge at a scale other than 1.
expect_dragged() {
  local w h x y dw dh dx dy slack=0
  IFS='x+' read -r w h x y <<<"$1"
  IFS='x+' read -r dw dh dx dy <<<"$2"
  [ "$scale" = 1 ] || slack=1
  within() { local d=$(($1 - $2)); [ "${d#-}" -le "$3" ]; }
  within "$x" "$dx" $slack && within "$y" "$dy" $slack && within $((x + w)) $((dx + dw)) $slack &&
    within $((y + h)) $((dy + dh)) $slack || fail "the drag over $2 selected $1"
}
drag() {
  xdotool mousemove "$1" "$2" mousedown 1 mousemove $(($1 + 10)) $(($2 + 10)) mousemove "$3" "$4" mouseup 1
}
# The clipboard's PNG must equal the region WxH+X+Y of the screen before the capture.
expect_clipboard_region() {
  xclip -selection clipboard -t image/png -o >"$work/clip.png" || fail "no PNG on the clipboard"
  convert "$work/before.png" -crop "$1" +repage "$work/expected.png"
  local differing
  differing=$(compare -metric AE "$work/clip.png" "$work/expected.png" null: 2>&1 || true)
  [ "$differing" = "0" ] || fail "the clipboard differs from the screen region $1 in $differing pixels"
}

# 1. Drag, Control+C: the region is copied and the overlay closes.
set_clipboard_text earlier
open_capture 1
drag 350 250 450 300
wait_for_commit '"event":"commit","x":350.00,"y":250.00,"width":100.00,"height":50.00' 1
region=$(selected_region)
expect_dragged "$region" 100x50+350+250
xdotool key ctrl+c
wait_for_log "\"event\":\"copy\",\"width\":${region%%x*},\"height\":$(cut -d+ -f1 <<<"${region#*x}")"
wait_for_log '"event":"close-done"'
expect_clipboard_region "$region"

# 2. Drag, Escape: the selection is not kept and the earlier text comes back.
set_clipboard_text "earlier two"
open_capture 2
drag 100 100 160 140
# The drag must have committed a selection, or Escape would close a capture that never held one.
wait_for_commit '"event":"commit","x":100.00,"y":100.00,"width":60.00,"height":40.00' 2
expect_dragged "$(selected_region)" 60x40+100+100
xdotool key Escape
wait_for_count '"event":"close-done"' 2
[ "$(clipboard_text)" = "earlier two" ] || fail "Escape did not put the earlier clipboard text back"

# 3. A click on the picture's window selects the whole window (frame included), which Enter copies.
open_capture 3
xdotool mousemove 450 300
sleep 0.5
xdotool click 1
wait_for_count '"event":"commit"' 3
IFS='x+' read -r w h x y <<<"$(selected_region)"
# The client area is 400x300 at (300, 200); the frame adds the window manager's border and title bar.
[ "$x" -le 300 ] && [ "$y" -le 200 ] && [ $((x + w)) -ge 700 ] && [ $((y + h)) -ge 500 ] &&
  [ "$w" -le 440 ] && [ "$h" -le 360 ] || fail "the click selected ${w}x${h}+${x}+${y}, not the picture's window"
xdotool key Return
wait_for_count '"event":"copy"' 2
expect_clipboard_region "${w}x${h}+${x}+${y}"

[ "$(count_log '"event":"(panic|capture-failed)"')" -eq 0 ] || fail "a capture failed"
assert_log_has_no_paths
echo "capture: ok"
