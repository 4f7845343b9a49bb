#!/usr/bin/env bash
# A click on a window right after the capture shortcut selects that window, however soon it comes: in
# the same go as the shortcut (before the program has the shortcut, before the window list is read),
# 0.2 s and 0.5 s after. The host lists the windows only after the frozen frame is on the screen, so the
# click may reach the page before the targets do: it waits for them rather than being lost.
# TOVENIX_CLICK_ROUNDS sets the rounds at each delay (three by default; by hand, ten).
source "$(dirname "$0")/lib.sh"

work="$TOVENIX_RUN_ROOT/work"
mkdir -p "$work"
# The window to click: its client area is 400x300 at (300, 200) in the screen's pixels.
convert -size 400x300 gradient:white-navy "$work/picture.png"
show_picture capture-click-window "$work/picture.png" 300 200

mark_tour_seen
"$TOVENIX_BIN" &
helpers+=($!)
wait_for_log '"action":"install"'

captures=0
# Each capture begins from a parked overlay whose page listens, as a user finds it.
ready_for() {
  wait_for_count '"event":"overlay-window","action":"parked"' "$1" 120
  wait_for_count '"event":"overlay-page","action":"listening"' "$1" 120
  sleep 0.5
}
# The physical rectangle "W H X Y" of the last selection.
selected_region() {
  local commit
  commit=$(grep '"event":"commit"' "$(ops_log)" | tail -1)
  field() { sed -E "s/.*\"$1\":([0-9]+).*/\\1/" <<<"$commit"; }
  echo "$(field pixelWidth) $(field pixelHeight) $(field pixelX) $(field pixelY)"
}
rounds=${TOVENIX_CLICK_ROUNDS:-3}
for delay in 0 0.2 0.5; do
  for round in $(seq "$rounds"); do
    captures=$((captures + 1))
    ready_for "$captures"
    xdotool mousemove 450 300
    if [ "$delay" = 0 ]; then xdotool key alt+1 click 1; else xdotool key alt+1 sleep "$delay" click 1; fi
    wait_for_count '"event":"commit"' "$captures"
    read -r w h x y <<<"$(selected_region)"
    # The frame adds the window manager's border and title bar to the client area.
    [ "$x" -le 300 ] && [ "$y" -le 200 ] && [ $((x + w)) -ge 700 ] && [ $((y + h)) -ge 500 ] &&
      [ "$w" -le 440 ] && [ "$h" -le 360 ] ||
      fail "a click ${delay} s after the shortcut (round $round) selected ${w}x${h}+${x}+${y}, not the window"
    xdotool key Escape
    wait_for_count '"event":"close-done"' "$captures"
  done
  echo "a click ${delay} s after the shortcut: the window was selected in $rounds of $rounds rounds"
done

[ "$(count_log '"event":"(panic|capture-failed)"')" -eq 0 ] || fail "a capture failed"
echo "capture click window: ok"
