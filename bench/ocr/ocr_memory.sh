#!/usr/bin/env bash
# The host's memory after text recognition, and how much sooner a recognition that follows another one
# answers. A 1180 x 680 selection of mixed English and Chinese text is recognised three times in a row
# through the toolbar's text button (the button closes the panel, the next press recognises again); the
# first run's "ocr" milliseconds (engines loaded on the way) are the reference for the two that follow.
# Then the capture is closed and the host's private dirty memory is sampled every two seconds for
# 36 seconds, beside its idle figure measured before the first recognition. Run it on a 1920x1080
# desktop:
#
#   scripts/desktop --size 1920x1080x24 --binary build/src/tovenix -- bash bench/ocr/ocr_memory.sh
#
# Prints the three recognition times, the warm ones as a share of the cold one, each memory sample as
# MiB above idle, and the first second at which the host came back within 30 MiB of idle.
source "$(dirname "$0")/../../tests/e2e/lib.sh"

work="$TOVENIX_RUN_ROOT/work"
mkdir -p "$work"
fixture="$(dirname "$0")/../../tests/fixtures/ocr/mixed.png"
convert -size 1240x760 xc:white \( "$fixture" -crop 1180x680+50+20 +repage \) -gravity center -composite "$work/page.png"
show_picture ocr-memory-text "$work/page.png" 100 100
mark_tour_seen

"$TOVENIX_BIN" &
app=$!
helpers+=("$app")
wait_for_log '"action":"install"' 60
xdotool mousemove 5 5

# The host alone: its web processes hold the page, which recognition does not change.
host_dirty_mib() { process_memory "$app" | awk -v app="$app" '$1 == app { printf "%.1f\n", $5 / 1024 }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

sleep 15
idle=$(for _ in 1 2 3; do host_dirty_mib; sleep 2; done | median)
echo "idle host: $idle MiB private dirty"

xdotool key alt+1
wait_for_log '"event":"reveal"' 90
sleep 0.5
left=130 top=150 right=$((130 + 1180)) bottom=$((150 + 680))
xdotool mousemove $left $top mousedown 1 mousemove $((left + 10)) $((top + 10)) mousemove $right $bottom mouseup 1
wait_for_log "\"event\":\"commit\",\"x\":$left.00,\"y\":$top.00,\"width\":1180.00,\"height\":680.00" 30
sleep 0.5
# The toolbar's text button (see tests/e2e/lib.sh: ocr_button_x, toolbar_y).
button_x=$((left + 334)) button_y=$((bottom + 14 + 20))
recognitions=3
for n in $(seq $recognitions); do
  [ "$n" -gt 1 ] && { xdotool mousemove $button_x $button_y click 1; sleep 0.5; }  # closes the panel
  xdotool mousemove $button_x $button_y click 1
  wait_for_count '"event":"ocr","lines"' "$n" 120
done
mapfile -t times < <(grep -E '"event":"ocr","lines"' "$(ops_log)" | sed -E 's/.*"ms":([0-9]+).*/\1/')
# Seconds since 1970 at the end of the last recognition, from its log line.
last=$(grep -E '"event":"ocr","lines"' "$(ops_log)" | tail -1 | sed -E 's/.*"t":([0-9]+).*/\1/')
last=$((last / 1000))
echo "right after the last recognition: host $(host_dirty_mib) MiB private dirty (idle $idle MiB)"
cold=${times[0]}
echo "recognition: cold ${cold} ms (reference), then ${times[*]:1} ms"
for t in "${times[@]:1}"; do
  awk -v t="$t" -v c="$cold" 'BEGIN { printf "  warm %d ms = %.2f of the cold command\n", t, t / c }'
done

# The first Escape closes the text panel, the next one the capture; meanwhile the sampling goes on.
(
  for _ in 1 2 3; do
    xdotool key Escape
    for _ in $(seq 50); do [ "$(count_log '"event":"close-done"')" -gt 0 ] && exit 0; sleep 0.1; done
  done
) &
closer=$!
back=""
for s in $(seq 0 2 36); do
  now=$(date +%s)
  [ $((last + s)) -gt "$now" ] && sleep $((last + s - now))
  dirty=$(host_dirty_mib)
  above=$(awk -v d="$dirty" -v i="$idle" 'BEGIN { printf "%.1f", d - i }')
  echo "  +${s} s after the last recognition: host $dirty MiB private dirty, $above MiB above idle"
  if [ -z "$back" ] && awk -v a="$above" 'BEGIN { exit !(a <= 30) }'; then back=$s; fi
done
echo "host back within 30 MiB of idle: ${back:-never} s after the last recognition (idle $idle MiB)"
wait "$closer"
[ "$(count_log '"event":"close-done"')" -gt 0 ] || fail "the capture did not close"
