#!/usr/bin/env bash
# CPU of idle pins: the CPU time of the program's processes (the host, its web processes and the rest of
# its children) and of the X server over the same span, first on the desktop with no pin (the reference
# of the same run), then with twenty pins of a 400x300 picture that nobody touches, the pointer resting
# off them, then resting on one of them. Figures are percent of one core; the target for twenty pins is under 1 % for the host.
# Twenty pages starting in one web process keep it busy for many seconds after the last pin opened
# (decoding, collecting, helper threads winding down), longer on a loaded machine: the pins are measured
# once just after and once more `settle` seconds later, when only their idle cost is left.
# Run it through scripts/desktop:
#
#   scripts/desktop --binary build/src/tovenix -- bash bench/pins/pin_idle_cpu.sh [pins] [seconds] [settle]
source "$(dirname "$0")/../../tests/e2e/lib.sh"

pins=${1:-20}
span=${2:-10}
settle=${3:-30}
ticks=$(getconf CLK_TCK)

# "kind ticks" for each of the program's processes and the X server, utime + stime in clock ticks,
# read in one pass so that the reading itself takes no noticeable time.
cpu_ticks() {
  local pids
  pids=$(tree_pids "$app" | tr '\n' ' ')
  # shellcheck disable=SC2086
  for pid in $pids $xserver; do echo /proc/"$pid"/stat; done | xargs awk -v host="$app" -v x="$xserver" '{
    # The command name is in parentheses and may hold spaces: the fields counted from its end.
    rest = substr($0, index($0, ") ") + 2); split(rest, f, " ")
    name = substr($0, index($0, "(") + 1, index($0, ") ") - index($0, "(") - 1)
    kind = $1 == host ? "host" : $1 == x ? "x" : name == "WebKitWebProces" ? "web" : "other"
    print kind, f[12] + f[13]
  }' 2>/dev/null
}
# The X server of this run: the Xvfb that writes to the run's own log.
x_server() {
  local pid
  for pid in $(pgrep -x Xvfb); do
    [ "$(readlink /proc/"$pid"/fd/1 2>/dev/null)" = "$TOVENIX_RUN_ROOT/xvfb.log" ] && echo "$pid" && return
  done
}
# Percent of a core each kind used over `span` seconds (a process that ended meanwhile is left out).
measure() {
  local before after
  before=$(cpu_ticks | awk '{ t[$1] += $2 } END { for (k in t) print k, t[k] }')
  sleep "$span"
  after=$(cpu_ticks | awk '{ t[$1] += $2 } END { for (k in t) print k, t[k] }')
  read -r host_pct web_pct other_pct x_pct < <(printf '%s\n---\n%s\n' "$before" "$after" |
    awk -v t="$ticks" -v s="$span" '/^---$/ { late = 1; next } late { a[$1] = $2; next } { b[$1] = $2 }
      function pct(k) { return sprintf("%.2f", 100 * (a[k] - b[k]) / t / s) }
      END { print pct("host"), pct("web"), pct("other"), pct("x") }')
}
report() {
  echo "$1: host $host_pct %, web processes $web_pct %, other children $other_pct %, X server $x_pct % of a core (over ${span} s$2)"
}

convert -size 400x300 gradient:orange-navy "$TOVENIX_RUN_ROOT/picture.png"
xclip -selection clipboard -t image/png -i "$TOVENIX_RUN_ROOT/picture.png" &
helpers+=($!)

mark_tour_seen
"$TOVENIX_BIN" &
app=$!
helpers+=("$app")
xserver=$(x_server)
[ -n "$xserver" ] || fail "the X server of this run was not found"
wait_for_log '"action":"install"'
xdotool mousemove 5 5
sleep 3
measure
report "no pins" ""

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
report "$pins pins just opened" ""
sleep "$settle"
measure
report "$pins idle pins" ", ${settle} s later; target under 1 %"
# The pointer resting on the newest pin (its tip card showing), brought there by a device's movement
# as a hand brings it: the host's and X server's figures are to stay those of the pointer off the pins.
xdotool mousemove $((20 + pins * 30 + 101)) $((20 + pins * 20 + 100))
xdotool mousemove_relative -- -1 0
sleep 3
measure
report "$pins pins, the pointer resting on one" "; target as with the pointer off them"
