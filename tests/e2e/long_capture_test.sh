#!/usr/bin/env bash
# A long capture as a user makes one: the capture shortcut, a drag over a tall scrolling page, the
# toolbar's long-capture button, the wheel turned inside the selection, then the arrow key (which turns
# the wheel for the user) until the page's end, and Enter.
# The clipboard then holds one picture, taller than the selection, equal pixel for pixel to the page's
# content from the selection's first row to the page's last row (the overlay never shows in it).
source "$(dirname "$0")/lib.sh"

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
# The overlay keeps the keyboard: each ArrowDown turns three notches over the selection's centre.
for _ in $(seq 8); do
  xdotool key Down
  sleep 0.4
done
sleep 1
[ "$(count_log '"event":"scroll-failed"')" = 0 ] || fail "a nudge failed"

appended=$(count_log '"event":"long-stitch","push":"appended"')
[ "$appended" -ge 3 ] || fail "only $appended frames were stitched"

xdotool key Return
wait_for_log '"event":"copy","width":[0-9]+,"height":[0-9]+' 30
xclip -selection clipboard -t image/png -o >"$work/clip.png" || fail "no PNG on the clipboard"
read -r cw ch < <(identify -format '%w %h\n' "$work/clip.png")
[ "$ch" -gt "$sh" ] || fail "the stitched picture is ${cw}x$ch, no taller than the selection"

# Expected: the content's columns under the selection, from the selection's first row at the top of
# the page to its last row with the page scrolled to the end (2400 content rows, $ah of them visible).
first=$((sy - ay))
convert "$work/content.png" -crop "${sw}x$((2400 - ah + sh))+$((sx - ax))+$first" +repage "$work/expected.png"
read -r ew eh < <(identify -format '%w %h\n' "$work/expected.png")
[ "$cw" = "$ew" ] && [ "$ch" = "$eh" ] || fail "the stitched picture is ${cw}x$ch, the page's part ${ew}x$eh"
differing=$(compare -metric AE "$work/clip.png" "$work/expected.png" null: 2>&1 || true)
[ "$differing" = "0" ] || {
  cp "$work/clip.png" "$work/expected.png" /tmp/ 2>/dev/null || true
  fail "the stitched picture differs from the page in $differing pixels"
}
echo "long_capture: ok (${cw}x$ch from $appended frames)"
