#!/usr/bin/env bash
# The wait a user sees after the last turn of the wheel in a long capture: the milliseconds from Enter
# to the stitched picture on the clipboard, beside the copy itself (encoding and clipboard write, from
# "copy-begin" to "copy") as the reference of the same run. The flow is the long-capture end-to-end
# run's: a drag over a tall scrolling page, the toolbar's long-capture button, the wheel, then Enter
# right after the last notch. Run it through scripts/desktop:
#
#   TOVENIX_SCROLL_PAGE=build/tests/e2e/tovenix_scroll_page scripts/desktop --size 1920x1080x24 \
#     --binary build/src/tovenix -- bash bench/longcap/enter_to_copy.sh
source "$(dirname "$0")/../../tests/e2e/lib.sh"

work="$TOVENIX_RUN_ROOT/work"
mkdir -p "$work"
[ -x "${TOVENIX_SCROLL_PAGE:-}" ] || fail "TOVENIX_SCROLL_PAGE does not name the scrolling page"
"$TOVENIX_SCROLL_PAGE" --dump "$work/content.png" || fail "the page could not write its content"

"$TOVENIX_SCROLL_PAGE" >"$work/page.out" &
helpers+=($!)
for _ in $(seq 100); do grep -q '^area ' "$work/page.out" 2>/dev/null && break; sleep 0.1; done
read -r _ ax ay aw ah < <(grep '^area ' "$work/page.out") || fail "the page did not report where it is"

"$TOVENIX_BIN" &
helpers+=($!)
wait_for_log '"action":"install"'
xdotool mousemove 5 5
sleep 1

# The selection: 300 x 360 inside the page's visible area.
sx=$((ax + 20)) sy=$((ay + 20)) sw=300 sh=360
[ $((sy + sh)) -lt $((ay + ah)) ] || fail "the page is too short on this screen: $ah rows"
xdotool key alt+1
wait_for_log '"event":"reveal"' 30
xdotool mousemove $sx $sy mousedown 1 mousemove $((sx + 10)) $((sy + 10)) mousemove $((sx + sw)) $((sy + sh)) mouseup 1
wait_for_log "\"event\":\"commit\",\"x\":$sx.00,\"y\":$sy.00,\"width\":$sw.00,\"height\":$sh.00"

# The main toolbar sits 14 px below the selection at its left edge; the long-capture button is its
# eleventh control: seven tools, undo, redo and text recognition before it, with two separators.
sleep 0.5
xdotool mousemove $((sx + 366)) $((sy + sh + 14 + 20)) click 1
wait_for_log '"event":"long-start","vertical":true' 30
sleep 1

# The wheel, inside the selection: the overlay lets it through to the page, which scrolls beneath.
xdotool mousemove $((sx + sw / 2)) $((sy + sh / 2))
sleep 0.5
for _ in $(seq 12); do
  xdotool click 5
  sleep 0.25
done
sleep 1
appended=$(count_log '"event":"long-stitch","push":"appended"')
[ "$appended" -ge 3 ] || fail "only $appended frames were stitched"

# Enter right after one more notch, as a user who stops turning and confirms at once.
xdotool click 5
enter=$(date +%s%3N)
xdotool key Return
wait_for_log '"event":"copy","width":[0-9]+,"height":[0-9]+' 60
copied=$(grep -E '"event":"copy","width"' "$(ops_log)" | tail -1 | sed -E 's/.*"t":([0-9]+).*/\1/')
began=$(grep -E '"event":"copy-begin"' "$(ops_log)" | tail -1 | sed -E 's/.*"t":([0-9]+).*/\1/')
echo "long capture: Enter to clipboard $((copied - enter)) ms; the copy itself (reference) $((copied - began)) ms"
