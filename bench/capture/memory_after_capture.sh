#!/usr/bin/env bash
# Memory held after captures: the proportional set size (PSS) summed over every process of the program
# (the host and the web engine's processes it started), measured
#   - idle, after start-up has settled (the reference of the run),
#   - 5 s after a capture of a 1920x1080 monitor closed with Control+C,
#   - 5 s after a capture of a 3840x2160 monitor closed the same way,
#   - 5 s after sixty captures in a row (two of three copied, one cancelled with Escape).
# Each figure is printed beside the idle one. Run it on a screen that holds both monitors:
#
#   scripts/desktop --size 5760x2160x24 --binary build/src/tovenix -- \
#     bash bench/capture/memory_after_capture.sh [captures] [settle seconds]
#
# The screen is split into two RandR monitors, 1920x1080 at the left and 3840x2160 beside it; a capture
# takes the monitor under the pointer.
source "$(dirname "$0")/../../tests/e2e/lib.sh"

captures=${1:-60}
settle=${2:-5}

xrandr --setmonitor small 1920/508x1080/286+0+0 none >/dev/null
xrandr --setmonitor large 3840/1016x2160/572+1920+0 none >/dev/null

# One sample: "name pss-kib private-kib" for each of the program's processes.
sample() { process_memory "$app" | cut -d' ' -f2-; }

# Three samples a second apart; the one with the median total is kept, so a helper process that lives
# for a moment does not decide the figure. Sets `kib` (the total), `private` (its private total) and
# `parts` (by process name: proportional / private).
measure() {
  local samples=() totals=() i
  for i in 0 1 2; do
    samples[i]=$(sample)
    totals[i]=$(awk '{ t += $2 } END { print t + 0 }' <<<"${samples[i]}")
    [ "$i" -lt 2 ] && sleep 1
  done
  local median
  median=$(printf '%s\n' "${totals[@]}" | sort -n | sed -n 2p)
  for i in 0 1 2; do
    if [ "${totals[i]}" = "$median" ]; then
      kib=$median
      private=$(awk '{ t += $3 } END { print t + 0 }' <<<"${samples[i]}")
      parts=$(awk '{ k[$1] += $2; q[$1] += $3 } END {
        for (n in k) printf "  %s %.1f / %.1f MiB", n, k[n] / 1024, q[n] / 1024; print "" }' <<<"${samples[i]}")
      return
    fi
  done
}
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
report() {
  local name=$1 limit=$2
  measure
  [ -n "${idle:-}" ] || { idle=$kib; idle_private=$private; }
  printf '%-34s %8s MiB   idle %8s MiB   %+7s MiB (limit +%s)   private %+7s MiB\n' "$name" "$(mib "$kib")" \
    "$(mib "$idle")" "$(mib $((kib - idle)))" "$limit" "$(mib $((private - idle_private)))"
  echo "$parts"
}

drag() { xdotool mousemove "$1" "$2" mousedown 1 mousemove $(($1 + 10)) $(($2 + 10)) mousemove "$3" "$4" mouseup 1; }
done_captures=0
# How long one step of a capture may take before the run counts it as lost: this measures memory, not
# speed, and a 4K capture on a loaded two-core machine takes tens of seconds to show.
step_limit=120
# One capture over the monitor at x0: open, select, then copy (Control+C) or cancel (Escape).
capture() {
  local x0=$1 how=$2
  xdotool mousemove $((x0 + 400)) 300
  xdotool key alt+1
  done_captures=$((done_captures + 1))
  wait_for_count '"event":"reveal"' "$done_captures" "$step_limit"
  drag $((x0 + 100)) 100 $((x0 + 700)) 500
  wait_for_count '"event":"commit"' "$done_captures" "$step_limit"
  if [ "$how" = copy ]; then xdotool key ctrl+c; else xdotool key Escape; fi
  wait_for_count '"event":"close-done"' "$done_captures" "$step_limit"
}

# A first start would open the welcome tour, which takes the keyboard: this run has seen it.
mark_tour_seen
"$TOVENIX_BIN" &
app=$!
helpers+=("$app")
wait_for_log '"action":"install"' "$step_limit"
sleep $((settle + 5))
idle=""
report "idle" 0

capture 0 copy
sleep "$settle"
report "after a 1920x1080 capture" 20
capture 1920 copy
sleep "$settle"
report "after a 3840x2160 capture" 20

for round in $(seq "$captures"); do
  x0=0
  [ $((round % 2)) -eq 0 ] && x0=1920
  if [ $((round % 3)) -eq 0 ]; then capture "$x0" cancel; else capture "$x0" copy; fi
done
sleep "$settle"
report "after $captures more captures" 30
[ "$(count_log '"event":"(panic|capture-failed)"')" -eq 0 ] || fail "a capture failed"
