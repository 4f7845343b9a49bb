#!/usr/bin/env bash
# The hand does not wait for the overlay: a drag sent right after the capture shortcut (before the
# program has the shortcut, before the overlay is over the monitor, before it has painted) must select
# the dragged rectangle, not drag in the window that lay beneath; Escape sent as soon must close the
# capture. Each capture after the first finds an overlay made anew after the last one closed.
source "$(dirname "$0")/lib.sh"

work="$TOVENIX_RUN_ROOT/work"
mkdir -p "$work"
# A window under the drag, which would take a press that the overlay missed.
convert -size 600x400 gradient:white-navy "$work/picture.png"
show_picture capture-at-once-picture "$work/picture.png" 100 100

mark_tour_seen
"$TOVENIX_BIN" &
helpers+=($!)
wait_for_log '"action":"install"'

# Each capture begins from a parked overlay whose page listens, as a user finds it; or, with
# TOVENIX_AT_ONCE_GAP set, that many seconds after the last one closed, as a user who captures again at
# once finds it (the overlay made anew after the last capture may not be parked yet, its page still
# loading). TOVENIX_AT_ONCE_ROUNDS sets the number of drags (three by default).
gap=${TOVENIX_AT_ONCE_GAP:-}
ready_for() {
  if [ -n "$gap" ] && [ "$1" -gt 1 ]; then
    sleep "$gap"
    return
  fi
  wait_for_count '"event":"overlay-window","action":"parked"' "$1" 120
  wait_for_count '"event":"overlay-page","action":"listening"' "$1" 120
  sleep 0.5
}
# Presses the capture shortcut and sends the xdotool steps given right after it, in one go: a loaded
# machine may hand the program the shortcut only tens or hundreds of milliseconds later, and input that
# comes meanwhile must wait for the capture all the same rather than reach the window beneath.
at_once() {
  xdotool key alt+1 "$@"
}
rounds=${TOVENIX_AT_ONCE_ROUNDS:-3}
for round in $(seq "$rounds"); do
  ready_for "$round"
  # Sooner than any hand, and before the shade is on the screen.
  xdotool mousemove 200 200
  at_once mousedown 1 mousemove 260 240 mousemove 400 320 mouseup 1
  wait_for_count '"event":"commit"' "$round"
  commit=$(grep '"event":"commit"' "$(ops_log)" | tail -1)
  grep -q '"pixelX":200,"pixelY":200,"pixelWidth":200,"pixelHeight":120' <<<"$commit" ||
    fail "round $round: the drag from 200,200 to 400,320 selected $commit"
  xdotool key Escape
  wait_for_count '"event":"close-done"' "$round"
done

# A key that comes before the overlay is shown reaches the capture too.
ready_for $((rounds + 1))
at_once key Escape
wait_for_count '"event":"close-done"' $((rounds + 1))

[ "$(count_log '"event":"(panic|capture-failed)"')" -eq 0 ] || fail "a capture failed"
echo "capture at once: ok"
