#!/usr/bin/env bash
# Hints on a real desktop: a binding that another program holds makes start-up raise a hint, which
# builds the toast window "hint"; a later hint (a pin from an empty clipboard) shows that small
# borderless window again, and it is hidden again 2.2 s after that hint.
source "$(dirname "$0")/lib.sh"

# Another program holds Alt+2 (the restore-last-pin binding), whose failure is reported as a hint.
hold_key_elsewhere Alt+2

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
xdotool mousemove 960 540 key alt+w
wait_for_count '"event":"hint",' 2
hint_ms=$(grep -o '"t":[0-9]*,"event":"hint",' "$(ops_log)" | sed -n 2p | grep -o '[0-9]\+')
wait_for_count '"event":"hint-window","ok":true,"round":[0-9]+,"stage":"shown"' 2

# The toast on the screen: centred across the 1920-pixel screen and 62 % of the way down its 1080
# pixels (670).
shown=""
end=$((SECONDS + 30))
while [ "$SECONDS" -lt "$end" ]; do
  info=$(xwininfo -id "$toast" 2>/dev/null || true)
  if grep -q 'Map State: IsViewable' <<<"$info"; then shown=$info && break; fi
  sleep 0.02
done
[ -n "$shown" ] || fail "the hint window did not show for the second hint"
grep -q 'Absolute upper-left X: *820$' <<<"$shown" && grep -q 'Absolute upper-left Y: *670$' <<<"$shown" ||
  fail "the hint window is not at 820,670: $(grep Absolute <<<"$shown" | tr '\n' ' ')"

# Hidden again 2.2 s after the hint. How much later depends on how busy the machine is, so only the
# earliest moment is checked; the wait gives up after 30 s so that a toast that never hides fails.
gone_ms=""
end=$((SECONDS + 30))
while [ "$SECONDS" -lt "$end" ]; do
  # Asked of the toast itself: a search over every window can miss it while others come and go.
  if ! xwininfo -id "$toast" 2>/dev/null | grep -q 'Map State: IsViewable'; then
    gone_ms=$(date +%s%3N)
    break
  fi
  sleep 0.05
done
[ -n "$gone_ms" ] || fail "the hint window is still visible 30 s later"
elapsed=$((gone_ms - hint_ms))
[ "$elapsed" -ge 2150 ] || fail "the hint window hid after ${elapsed} ms, before 2.2 s"
# The window is kept for the next hint, only hidden.
xwininfo -id "$toast" | grep -q 'Map State: IsUnMapped' || fail "the hint window is not merely hidden"

kill -TERM "$app"
code=0
wait "$app" || code=$?
[ "$code" -eq 0 ] || fail "the program exited with $code after SIGTERM"
assert_log_has_no_paths
echo "hint: ok (hidden ${elapsed} ms after the hint)"
