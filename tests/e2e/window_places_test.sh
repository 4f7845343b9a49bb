#!/usr/bin/env bash
# Where the welcome tour and the settings window open on a real desktop, whatever else is on it: a first
# start with another window in the middle of the screen opens the tour in the middle all the same; the
# settings window opens in the middle of the screen, and once the user has moved it, closed it and
# opened it again (during a capture too) it comes back where the user left it. Pictures of the screen
# at each step are kept in the run's folder (shots/) for a person to look at.
source "$(dirname "$0")/lib.sh"

shots="$TOVENIX_RUN_ROOT/shots"
mkdir -p "$shots"
shot() { import -window root "$shots/$1.png"; }
read -r screen_w screen_h <<<"$(xdotool getdisplaygeometry)"

# Another program's window over the middle of the screen, where a window manager would place nothing.
other_w=$(px 900) other_h=$(px 500)
xmessage -geometry "${other_w}x${other_h}+$(((screen_w - other_w) / 2))+$(((screen_h - other_h) / 2))" \
  "another program's window in the middle of the screen" &
helpers+=($!)
for _ in $(seq 100); do xdotool search --onlyvisible --class Xmessage >/dev/null 2>&1 && break; sleep 0.1; done

# The visible window titled $1 whose page is $2 x $3 logical pixels, waited for up to $4 s; prints "id x y"
# with the page's top-left corner on the screen.
page_window() {
  local width height id
  width=$(px "$2") height=$(px "$3")
  for _ in $(seq $(($4 * 10))); do
    for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
      if xwininfo -id "$id" | grep -q "Width: $width\$" && xwininfo -id "$id" | grep -q "Height: $height\$"; then
        xwininfo -id "$id" | awk -v id="$id" '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print id, x, y}'
        return
      fi
    done
    sleep 0.1
  done
}
near() { [ "$1" -ge $(($2 - $3)) ] && [ "$1" -le $(($2 + $4)) ]; }

# First start: the tour opens in the middle of the screen; its native frame puts the page a border and a
# title bar below and right of the corner the program asks for.
"$TOVENIX_BIN" &
app=$!
helpers+=("$app")
wait_for_log '"event":"tour","action":"open","created":true' 120
read -r tour tour_x tour_y <<<"$(page_window '^Tovenix$' 720 480 60)"
[ -n "${tour:-}" ] || fail "the tour is not on the screen"
shot tour
want_x=$(((screen_w - $(px 720)) / 2)) want_y=$(((screen_h - $(px 480)) / 2))
near "$tour_x" "$want_x" 0 12 && near "$tour_y" "$want_y" 0 40 ||
  fail "the tour's page is at $tour_x,$tour_y, not in the middle of the screen ($want_x,$want_y)"

# Leaving the tour (Escape) and opening the settings: in the middle of the screen, over the other window.
for _ in 1 2 3; do
  xdotool key Escape
  for _ in $(seq 50); do [ "$(count_log '"event":"tour","action":"seen"')" -ge 1 ] && break 2; sleep 0.1; done
done
wait_for_log '"event":"tour","action":"seen"' 30
xdotool key alt+5
read -r settings x y <<<"$(page_window '^Settings$' 720 520 90)"
[ -n "${settings:-}" ] || fail "the settings window is not on the screen"
shot settings-first
[ "$x,$y" = "$(((screen_w - $(px 720)) / 2)),$(((screen_h - $(px 520)) / 2))" ] ||
  fail "the settings window opened at $x,$y, not in the middle of the screen"

# The user moves it, closes it (Escape, the page's own close) and opens it again: where it was left.
# Kept on the screen at scale 2 too, where the window is nearly as tall as the screen: a window manager
# keeps a window it maps from running off the screen.
moved_x=$(px 40) moved_y=$(px 10)
xdotool windowmove "$settings" "$moved_x" "$moved_y"
for _ in $(seq 50); do read -r _ x y <<<"$(page_window '^Settings$' 720 520 1)"; [ "$x,$y" = "$moved_x,$moved_y" ] && break; sleep 0.1; done
[ "$x,$y" = "$moved_x,$moved_y" ] || fail "the window manager did not move the settings window ($x,$y)"
hides=$(count_log '"action":"hide","by":"dismiss"')
xdotool key Escape
wait_for_count '"action":"hide","by":"dismiss"' $((hides + 1)) 30
for _ in $(seq 100); do [ -z "$(xdotool search --onlyvisible --name '^Settings$' 2>/dev/null)" ] && break; sleep 0.1; done
xdotool key alt+5
read -r settings x y <<<"$(page_window '^Settings$' 720 520 60)"
shot settings-again
[ "$x,$y" = "$moved_x,$moved_y" ] || fail "opened again, the settings window is at $x,$y, not where it was left"

# Closed, then opened again during a capture: still where the user left it, beneath the capture.
xdotool key Escape
wait_for_count '"action":"hide","by":"dismiss"' $((hides + 2)) 30
for _ in $(seq 100); do [ -z "$(xdotool search --onlyvisible --name '^Settings$' 2>/dev/null)" ] && break; sleep 0.1; done
reveals=$(count_log '"event":"reveal"')
xdotool key alt+1
wait_for_count '"event":"reveal"' $((reveals + 1)) 60
xdotool key alt+5
read -r settings x y <<<"$(page_window '^Settings$' 720 520 60)"
shot settings-during-capture
[ "$x,$y" = "$moved_x,$moved_y" ] || fail "opened during a capture, the settings window is at $x,$y, not where it was left"
xdotool key Escape
echo "tour at $tour_x,$tour_y; settings first in the middle, then at $moved_x,$moved_y three times"
