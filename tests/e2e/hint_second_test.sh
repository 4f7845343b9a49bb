#!/usr/bin/env bash
# Hints on a real desktop: a binding that another program holds makes start-up raise a hint, which
# builds the toast window "hint"; a later hint (a pin from an empty clipboard) shows that small
# borderless window again, and it is hidden again 2.2 s after that hint.
source "$(dirname "$0")/lib.sh"

# Another program holds Alt+2 (the restore-last-pin binding), whose failure is reported as a hint.
hold_key_elsewhere Alt+2

# The welcome tour opens centred, where it would lie over what this run reads.
mark_tour_seen
"$TOVENIX_BIN" &
app=$!
helpers+=("$app")

# The log's sanitiser replaces the message with its kind, so only the event is looked for.
wait_for_log '"event":"hint",' 30
wait_for_log '"event":"hint-window","ok":true,"round":[0-9]+,"stage":"shown"' 30

# The toast window, mapped or not: the one titled "Tovenix" that is 280 pixels wide. Each look asks the
# server little, which matters on a loaded machine where every request waits its turn.
toast=""
end=$((SECONDS + 30))
while [ -z "$toast" ] && [ "$SECONDS" -lt "$end" ]; do
  for id in $(xdotool search --name '^Tovenix$' 2>/dev/null); do
    xwininfo -id "$id" 2>/dev/null | grep -q '^ *Width: 280$' && toast=$id && break
  done
  [ -n "$toast" ] || sleep 0.1
done
[ -n "$toast" ] || fail "no 280-pixel hint window after the shown line"

# The second hint comes once the start-up hint's toast has been hidden again, and finds the window
# built: a pin asked of the empty clipboard.
end=$((SECONDS + 30))
while [ "$SECONDS" -lt "$end" ] && xwininfo -id "$toast" 2>/dev/null | grep -q 'Map State: IsViewable'; do
  sleep 0.05
done
# The toast is on the screen for 2.2 s, which a loaded machine can take to run a few look-ups: its maps
# and unmaps are read from the X server's own reports. A property set here marks when the watch began.
events="$TOVENIX_RUN_ROOT/toast-events.txt"
xev -id "$toast" -event structure -event property >"$events" 2>&1 &
helpers+=($!)
end=$((SECONDS + 30))
until grep -q '_TOVENIX_WATCHED' "$events" 2>/dev/null || [ "$SECONDS" -ge "$end" ]; do
  xprop -id "$toast" -f _TOVENIX_WATCHED 8s -set _TOVENIX_WATCHED yes
  sleep 0.2
done
grep -q '_TOVENIX_WATCHED' "$events" || fail "the toast's events cannot be watched"
reported() { grep -c "^$1 event" "$events" || true; }
maps_before=$(reported MapNotify)

xdotool mousemove 960 540 key alt+w
wait_for_count '"event":"hint",' 2
hint_ms=$(grep -o '"t":[0-9]*,"event":"hint",' "$(ops_log)" | sed -n 2p | grep -o '[0-9]\+')
wait_for_count '"event":"hint-window","ok":true,"round":[0-9]+,"stage":"shown"' 2

end=$((SECONDS + 30))
until [ "$(reported MapNotify)" -gt "$maps_before" ] || [ "$SECONDS" -ge "$end" ]; do sleep 0.05; done
[ "$(reported MapNotify)" -gt "$maps_before" ] || fail "the hint window did not show for the second hint"
unmaps_before=$(grep -n '^MapNotify event' "$events" | tail -1 | cut -d: -f1)

# The toast's place: centred across the 1920-pixel screen and 62 % of the way down its 1080 pixels
# (670). The window keeps it when hidden, so it can be read whether or not it is still up.
place=$(xwininfo -id "$toast" | grep Absolute)
grep -q 'Absolute upper-left X: *820$' <<<"$place" && grep -q 'Absolute upper-left Y: *670$' <<<"$place" ||
  fail "the hint window is not at 820,670: $(tr '\n' ' ' <<<"$place")"

# Hidden again 2.2 s after the hint. How much later depends on how busy the machine is, so only the
# earliest moment is checked; the wait gives up after 30 s so that a toast that never hides fails.
unmapped() { tail -n +"$unmaps_before" "$events" | grep -q '^UnmapNotify event'; }
gone_ms=""
end=$((SECONDS + 30))
while [ "$SECONDS" -lt "$end" ]; do
  if unmapped; then
    gone_ms=$(date +%s%3N)
    break
  fi
  sleep 0.05
done
finish_hint_run "$toast" "$hint_ms" "$gone_ms" "$app"
