#!/usr/bin/env bash
# CPU of idle pins: the host's and the X server's CPU time over the same span, first on the desktop
# with no pin (the reference of the same run), then with twenty pins of a 400x300 picture that nobody
# touches, the pointer resting off them. Figures are percent of one core; the target for twenty pins is
# under 1 % for the host. Run it through scripts/desktop:
#
#   scripts/desktop --binary build/src/tovenix -- bash bench/pins/pin_idle_cpu.sh [pins] [seconds]
source "$(dirname "$0")/../../tests/e2e/lib.sh"

pins=${1:-20}
span=${2:-10}
ticks=$(getconf CLK_TCK)

# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' /proc/"$1"/stat 2>/dev/null || echo 0; }
# The X server of this run: the Xvfb that writes to the run's own log.
x_server() {
  local pid
  for pid in $(pgrep -x Xvfb); do
    [ "$(readlink /proc/"$pid"/fd/1 2>/dev/null)" = "$TOVENIX_RUN_ROOT/xvfb.log" ] && echo "$pid" && return
  done
}
# Percent of a core the host and the X server used over `span` seconds.
measure() {
  local host0 x0 host1 x1
  host0=$(cpu_ticks "$app")
  x0=$(cpu_ticks "$xserver")
  sleep "$span"
  host1=$(cpu_ticks "$app")
  x1=$(cpu_ticks "$xserver")
  host_pct=$(awk -v d=$((host1 - host0)) -v t="$ticks" -v s="$span" 'BEGIN { printf "%.2f", 100 * d / t / s }')
  x_pct=$(awk -v d=$((x1 - x0)) -v t="$ticks" -v s="$span" 'BEGIN { printf "%.2f", 100 * d / t / s }')
}

convert -size 400x300 gradient:orange-navy "$TOVENIX_RUN_ROOT/picture.png"
xclip -selection clipboard -t image/png -i "$TOVENIX_RUN_ROOT/picture.png" &
helpers+=($!)

mkdir -p "$XDG_CONFIG_HOME/com.tovenix.desktop"
printf 'version=4\ntourSeen=true\n' >"$XDG_CONFIG_HOME/com.tovenix.desktop/settings.conf"
"$TOVENIX_BIN" &
app=$!
helpers+=("$app")
xserver=$(x_server)
[ -n "$xserver" ] || fail "the X server of this run was not found"
wait_for_log '"action":"install"'
xdotool mousemove 5 5
sleep 3
measure
echo "no pins: host $host_pct % of a core, X server $x_pct % (over ${span} s)"

# Pins cascade from the pointer; the pointer then rests in the screen's bottom-right corner, off them.
for n in $(seq "$pins"); do
  xdotool mousemove $((20 + n * 30)) $((20 + n * 20))
  xdotool key alt+w
  for _ in $(seq 100); do [ "$(count_log '"event":"pin","type":"image","from":"clipboard"')" -ge "$n" ] && break; sleep 0.1; done
done
[ "$(count_log '"event":"pin","type":"image","from":"clipboard"')" -ge "$pins" ] || fail "not every pin opened"
xdotool mousemove 1900 1060
sleep 3
measure
echo "$pins idle pins: host $host_pct % of a core, X server $x_pct % (over ${span} s; target for the host under 1 %)"
