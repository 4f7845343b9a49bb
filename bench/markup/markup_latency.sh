#!/usr/bin/env bash
# Time from the pointer release that finishes a mark to the mark on screen, and to the host's answer, with
# an empty stage (the reference, in the same run) and with 100 marks on the stage. Run it through
# scripts/desktop, once per screen size:
#
#   scripts/desktop --size 3840x2160x24 --binary build/src/tovenix -- \
#     bash bench/markup/markup_latency.sh build/bench/capture/pixel_probe [rounds]
#
# A rectangle is finished when the host has added it: the page then selects it and shows its grips, so the
# probe watches the pixel under the top-left grip. A pen stroke is sent as the whole list; the page selects
# it and frames it, so the probe watches a pixel of that frame. The host's answer is read off the
# operations log ("rectangle" and "draw" lines carry the time they were written).
source "$(dirname "$0")/../../tests/e2e/lib.sh"

probe=$1
rounds=${2:-5}
read -r width height < <(xdpyinfo | sed -nE 's/.*dimensions: *([0-9]+)x([0-9]+) pixels.*/\1 \2/p')

convert -size "${width}x${height}" xc:white "$TOVENIX_RUN_ROOT/white.png"
display -geometry +0+0 "$TOVENIX_RUN_ROOT/white.png" &
helpers+=($!)
sleep 1

"$TOVENIX_BIN" &
helpers+=($!)
wait_for_log '"action":"install"'
sleep 2

# The region leaves room below it for the toolbar rows.
rx=100 ry=100 rw=$((width - 200)) rh=$((height - 400))
tool_y=$((ry + rh + 14 + 20))
choose_tool() { xdotool mousemove $((rx + 20 + $1 * 32)) "$tool_y" click 1 mousemove $((width - 20)) 20; sleep 0.5; }
now_ms() { date +%s%3N; }
last_log_time() { grep -E "$1" "$(ops_log)" | tail -1 | sed -E 's/.*"t":([0-9]+).*/\1/'; }
wait_count() {
  # At 4K the host needs most of a second per list, and the 100 sends wait for each other.
  for _ in $(seq 3000); do [ "$(count_log "$1")" -ge "$2" ] && return; sleep 0.1; done
  fail "fewer than $2 lines match $1"
}

xdotool mousemove 5 5 key alt+1
wait_for_log '"event":"reveal"' 20
sleep 1
xdotool mousemove $rx $ry mousedown 1 mousemove $((rx + 50)) $((ry + 50)) mousemove $((rx + rw)) $((ry + rh)) mouseup 1
wait_for_log '"event":"commit"' 20
sleep 2

screen=()
answer=()
rects=0
draws=0
# One rectangle and one pen stroke per round, side by side from a given left edge, below the 100 marks.
measure() {
  local label=$1 left=$2 round x y start
  for round in $(seq "$rounds"); do
    x=$((left + round * 70)) y=$((ry + 420))
    choose_tool 0
    xdotool mousemove $x $y sleep 0.05 mousedown 1 mousemove $((x + 20)) $((y + 20)) mousemove $((x + 50)) $((y + 50))
    sleep 0.3
    start=$(now_ms)
    screen+=("$label rect $("$probe" $x $y 10000 -- xdotool mouseup 1 || echo none)")
    rects=$((rects + 1))
    wait_count '"event":"rectangle"' $rects
    answer+=("$label rect $(($(last_log_time '"event":"rectangle"') - start))")
    choose_tool 1
    y=$((y + 90))
    xdotool mousemove $x $y sleep 0.05 mousedown 1 mousemove $((x + 20)) $((y + 20)) mousemove $((x + 50)) $((y + 50))
    sleep 0.3
    start=$(now_ms)
    # The dashed frame of the selected stroke runs 2 px outside the stroke's box; a dash starts at its corner.
    screen+=("$label pen $("$probe" $((x - 2)) $((y + 2)) 10000 -- xdotool mouseup 1 || echo none)")
    draws=$((draws + 1))
    wait_count '"event":"draw"' $draws
    answer+=("$label pen $(($(last_log_time '"event":"draw"') - start))")
    sleep 0.5
  done
}

measure empty $((rx + 40))

# 100 marks: pen strokes over the upper part of the region, each sent as the whole list. The pen is
# still the chosen tool (choosing it again would put it down).
for i in $(seq 0 99); do
  x=$((rx + 30 + (i % 20) * ((rw - 60) / 20))) y=$((ry + 40 + (i / 20) * 60))
  # A pause before pressing and releasing, as a hand makes: the page reads the press where the pointer is.
  xdotool mousemove $x $y sleep 0.05 mousedown 1 mousemove $((x + 15)) $((y + 10)) mousemove $((x + 30)) $((y + 20)) sleep 0.05 mouseup 1
  draws=$((draws + 1))
done
wait_count '"event":"draw"' $draws
sleep 2
# The host's own render time of the whole list, as its "draw" lines give it.
grep '"event":"draw"' "$(ops_log)" | tail -1

measure full $((rx + 640))

# Median, least and most per mark kind and stage, from lines "stage kind milliseconds".
summary() {
  local what=$1 lines key values
  lines=$(cat)
  for key in "empty rect" "empty pen" "full rect" "full pen"; do
    values=$(grep "^$key " <<<"$lines" | awk '{ print $3 }' | sort -n)
    [ -n "$values" ] || continue
    printf '%s %s %s: median %s ms, min %s, max %s (n=%s)\n' "$what" "${width}x${height}" "$key" \
      "$(sed -n "$((($(wc -l <<<"$values") + 1) / 2))p" <<<"$values")" "$(head -1 <<<"$values")" "$(tail -1 <<<"$values")" \
      "$(wc -l <<<"$values")"
  done
}
printf '%s\n' "${screen[@]}" | summary "on screen"
printf '%s\n' "${answer[@]}" | summary "host answer"
