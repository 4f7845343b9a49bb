#!/usr/bin/env bash
# Hints on a real desktop: a binding that another program holds makes start-up raise a hint; the toast
# window "hint" appears as a small borderless window and is hidden again 2.2 s after the hint.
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
hint_ms=$(grep -o '"t":[0-9]*,"event":"hint",' "$(ops_log)" | head -1 | grep -o '[0-9]\+')
wait_for_log '"event":"hint-window","ok":true,"round":[0-9]+,"stage":"shown"' 30

# The toast: a mapped window titled "Tovenix", 280 pixels wide, centred across the 1920-pixel screen and
# 62 % of the way down its 1080 pixels (670).
toast=""
for _ in $(seq 20); do
  for id in $(xdotool search --onlyvisible --name '^Tovenix$' 2>/dev/null); do
    geometry=$(xdotool getwindowgeometry "$id")
    if grep -q 'Geometry: 280x' <<<"$geometry" && grep -q 'Position: 820,670 ' <<<"$geometry"; then
      toast=$id
      break 2
    fi
  done
  sleep 0.05
done
[ -n "$toast" ] || fail "no visible 280-pixel hint window at 820,670 after the shown line"

# Hidden again 2.2 s after the hint. How much later depends on how busy the machine is, so only the
# earliest moment is checked; the wait gives up after 30 s so that a toast that never hides fails.
gone_ms=""
for _ in $(seq 600); do
  # Asked of the toast itself: a search over every window can miss it while others come and go.
  if ! xwininfo -id "$toast" 2>/dev/null | grep -q 'Map State: IsViewable'; then
    gone_ms=$(date +%s%3N)
    break
  fi
  sleep 0.05
done
finish_hint_run "$toast" "$hint_ms" "$gone_ms" "$app"
