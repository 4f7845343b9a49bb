#!/usr/bin/env bash
# Time from the capture shortcut to the frozen, shaded overlay on screen, for the program and for a
# reference screenshot tool, in one private desktop. Run it through scripts/desktop:
#
#   scripts/desktop --size 1920x1080x24 --binary build/src/tovenix -- \
#     bash bench/capture/overlay_latency.sh build/bench/capture/pixel_probe [rounds]
#
# Each round starts from an idle program; the first round is the first capture after start. The
# reference is `flameshot gui` (installed by scripts/deps --reference) and is skipped when it is missing.
# Beside both, bare_cover shows the floor: the same grab, shade and native window with Xlib alone, and
# a server-side way of its own.
source "$(dirname "$0")/../../tests/e2e/lib.sh"

probe=$1
rounds=${2:-10}
source "$(dirname "$0")/probe_desktop.sh"
show_probe_desktop

report() {
  local name=$1; shift
  sort -n | awk -v name="$name" '{ v[NR] = $1 } END {
    if (NR == 0) { print name ": no figures"; exit }
    printf "%s: first %s ms, median %s ms, min %s ms, max %s ms over %d rounds\n", name, first, v[int((NR + 1) / 2)], v[1], v[NR], NR
  }' first="$1"
}

# A first start would open the welcome tour, which takes the keyboard: this run has seen it.
mark_tour_seen
"$TOVENIX_BIN" &
helpers+=($!)
wait_for_log '"action":"install"'
# Ready once the overlay is parked, which a loaded machine may take tens of seconds for.
wait_for_log '"event":"overlay-window","action":"parked"' 180
sleep 2
# The program's shortcut is a key press the X server hands to it: the probe presses it itself. A
# second series presses it through xdotool, as earlier runs did, whose own start (100 ms and more on a
# loaded machine) a user's key press does not have; the reference below pays for its command's start,
# since its shortcut starts that command.
stamps="$TOVENIX_RUN_ROOT/probe-stamps"
captures=0
capture_series() {
  local name=$1; shift
  local figures=() round
  for round in $(seq "$rounds"); do
    captures=$((captures + 1))
    figures+=("$(PIXEL_PROBE_STAMPS="$stamps" time_capture "$captures" "$captures" "$@")")
  done
  printf '%s\n' "${figures[@]}" | report "$name ${width}x${height}" "${figures[0]}"
}
capture_series tovenix --key alt+1
capture_series "tovenix (key by xdotool)" -- xdotool key alt+1
echo "time line of each capture, ms after the shortcut (the program's operations log; key-sent and seen from the probe):"
python3 "$(dirname "$0")/capture_timeline.py" "$(ops_log)" "$stamps"

# What the server and the compositor cost by themselves: a bare Xlib program doing the same steps (the
# floor: grab, shade here, put back, the window sized anew each time), and the same program with the
# server copying and shading the screen itself into a window that keeps its size.
bare_cover="$(dirname "$probe")/bare_cover"
bare_series() {
  local name=$1; shift
  "$bare_cover" "$@" >"$TOVENIX_RUN_ROOT/bare-cover.out" &
  local bare=$!
  helpers+=($bare)
  for _ in $(seq 100); do grep -q ready "$TOVENIX_RUN_ROOT/bare-cover.out" 2>/dev/null && break; sleep 0.05; done
  figures=()
  for _ in $(seq "$rounds"); do
    figures+=("$("$probe" "$x" "$y" 5000 --key ctrl+F12 || true)")
    sleep 2
  done
  # Ended before the next series: both take the same key.
  kill "$bare" 2>/dev/null || true
  wait "$bare" 2>/dev/null || true
  printf '%s\n' "${figures[@]}" | report "$name ${width}x${height}" "${figures[0]}"
}
if [ -x "$bare_cover" ]; then
  bare_series "bare Xlib cover (floor)" --way client
  bare_series "bare Xlib cover (server copy, kept window)" --way server --keep
fi

if command -v flameshot >/dev/null; then
  figures=()
  for _ in $(seq "$rounds"); do
    figures+=("$(time_reference_capture)")
  done
  printf '%s\n' "${figures[@]}" | report "flameshot ${width}x${height}" "${figures[0]}"
  # Only this run's: other runs on the machine may be timing theirs.
  for pid in $(pgrep -x flameshot); do
    if grep -qsz "^TOVENIX_RUN_ROOT=$TOVENIX_RUN_ROOT\$" "/proc/$pid/environ"; then kill "$pid" || true; fi
  done
fi
