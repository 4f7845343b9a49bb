#!/usr/bin/env bash
# A click inside the selection of a long capture under way goes through the overlay to the page beneath,
# which must not come over the overlay: the selection's frame stays on the screen, and Escape then
# closes the capture. Twice, the second time after the pointer has left the hole and come back.
source "$(dirname "$0")/lib.sh"

begin_long_capture_on_scroll_page
# The frame's left edge at the selection's middle row, as the overlay shows it before any click.
frame_x=$((sx - 1)) frame_y=$((sy + sh / 2))
frame=$(screen_pixel "$frame_x" "$frame_y")
for attempt in 1 2; do
  xdotool mousemove $((sx + sw / 2)) $((sy + sh / 2))
  sleep 0.5
  xdotool click 1
  # The window manager raises a clicked window at once; the frame must still be there a while after.
  for _ in $(seq 10); do
    sleep 0.1
    now=$(screen_pixel "$frame_x" "$frame_y")
    [ "$now" = "$frame" ] || fail "click $attempt in the hole: the frame's pixel at $frame_x,$frame_y is $now, not $frame"
  done
  xdotool mousemove $((sx + sw + 60)) $((sy + sh / 2))
  sleep 0.5
done
xdotool mousemove $((sx + sw / 2)) $((sy + sh / 2))
sleep 0.3
xdotool key Escape
wait_for_log '"event":"close-done"' 30
echo "long_hole_click: ok"
