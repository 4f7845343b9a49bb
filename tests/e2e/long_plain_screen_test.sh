#!/usr/bin/env bash
# A long capture on a desktop without a compositing manager: round the scroll hole the overlay goes on
# showing the frozen desktop, shaded as the capture shaded it, not black. Read beside the selection,
# past the live preview: the rest of the page, its scroll bar and its window's frame, and above the
# selection the page's top rows and the window's title bar.
source "$(dirname "$0")/lib.sh"

start_scroll_page
"$TOVENIX_SCROLL_PAGE" --dump "$work/content.png" || fail "the page could not write its content"
start_program_beside_scroll_page
# The desktop the capture freezes: nothing on the screen changes until the capture's shortcut.
import -window root "$work/before.png" || fail "no picture of the screen"
select_on_scroll_page 1
press_long_capture 1
turn_wheel_in_selection
# The wheel scrolled the page beneath; each frame of it is stitched once the screen has shown it.
wait_for_log '"push":"appended"' 30
import -window root "$work/during.png" || fail "no picture of the screen"

# The frozen screen under the capture's shade: a layer of rgb(28,28,30) at alpha 56 of 255.
shaded() { convert "$work/before.png" -crop "$1" +repage -fill 'rgb(28,28,30)' -colorize 21.96 "$2"; }
check_region() {
  local name=$1 region=$2 size differing
  shaded "$region" "$work/$name-expected.png"
  convert "$work/during.png" -crop "$region" +repage "$work/$name-shown.png"
  size=$(identify -format '%[fx:w*h]' "$work/$name-expected.png")
  # Colorize rounds a little differently from the shade: a level or two apart is the same pixel.
  differing=$(compare -metric AE -fuzz 2% "$work/$name-shown.png" "$work/$name-expected.png" "$work/$name-difference.png" 2>&1 || true)
  [ "$differing" -le $((size / 100)) ] ||
    fail "$name: $differing of $size pixels differ from the frozen desktop (see $name-shown.png)"
}
# Right of the selection, past the live preview beside it (60 px wide, 12 px away), to the page's
# scroll bar and the window's frame beyond the drawing area.
right=$((sx + sw + 100))
check_region beside "$((ax + aw + 12 - right))x${sh}+$right+$sy"
# Above the selection, short of its frame: the page's first rows and the window's title bar above them.
check_region above "${sw}x$((sy - 8 - ay + 20))+$sx+$((ay - 20))"
xdotool key Escape
wait_for_log '"event":"close-done"' 30
echo "long_plain_screen: ok"
