#!/usr/bin/env bash
# Between captures the overlay and the cover that stands in for it wait on the screen, ready, but not
# one pixel of the screen may change because of them; run on a desktop without a compositor, where a
# window's pixels show as they are, and on one with a compositor, which paints what it was last told.
source "$(dirname "$0")/lib.sh"

work="$TOVENIX_RUN_ROOT/work"
mkdir -p "$work"
# The whole screen: the cover waits at the size of the monitor it last covered, and window managers
# keep windows they cannot place off the screen in the top-left corner.
corner() { import -window root "$work/$1.png"; }
# The screen stays the desktop, pixel for pixel, for as long as a check that something shows waits for it
# to show (30 s): a parked window that paints late on a loaded machine is seen. The last picture taken
# stays in the run's folder as $1.png.
# Its clock is the system's uptime, which the wall clock's adjustments do not move.
uptime_seconds() { cut -d. -f1 /proc/uptime; }
stays_the_desktop() {
  local differing end=$(($(uptime_seconds) + 30))
  while :; do
    corner "$1"
    differing=$(compare -metric AE "$work/desktop.png" "$work/$1.png" null: 2>&1 || true)
    [ "$differing" = "0" ] || fail "$2: $differing pixels of the screen differ from the desktop"
    [ "$(uptime_seconds)" -lt "$end" ] || return 0
    sleep 0.5
  done
}

xdotool mousemove 600 500
corner desktop
# A first start would open the welcome tour over the screen: this run has seen it.
mark_tour_seen
"$TOVENIX_BIN" &
helpers+=($!)
wait_for_log '"action":"install"'
# The overlay is shown once at start and parked a moment later: the look comes once it is parked and
# shown again (a loaded machine can take seconds over the start), and its window manager has settled.
wait_for_log '"action":"parked"'
wait_for_count '"event":"overlay-window","action":"mapped"' 2
stays_the_desktop started "after start-up"

xdotool key alt+1
wait_for_count '"event":"reveal"' 1
xdotool key Escape
wait_for_count '"event":"close-done"' 1
stays_the_desktop closed "after a capture closed"
echo "parked_overlay: ok"
