#!/usr/bin/env bash
# A press on the long-capture toolbar at once after the pointer leaves the scroll hole reaches the
# overlay, not the page beneath: the overlay keeps the keyboard, and Escape then closes the capture.
# The pointer rests in the hole first, long enough for the overlay to have let input through there.
source "$(dirname "$0")/lib.sh"

begin_long_capture_on_scroll_page
xdotool mousemove $((sx + sw / 2)) $((sy + sh / 2))
sleep 0.5
# Out of the hole onto the toolbar's frame left of its first button (nothing there acts on a click),
# pressed in the same breath: no pointer poll can have run between the move and the press.
xdotool mousemove "$((sx + 2))" "$(toolbar_y)" click 1
# A press that went through would have given the page beneath the focus, and Escape to it.
xdotool key Escape
wait_for_log '"event":"close-done"' 30
echo "long_toolbar_press: ok"
