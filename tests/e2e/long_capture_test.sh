#!/usr/bin/env bash
# A long capture as a user makes one: the capture shortcut, a drag over a tall scrolling page, the
# toolbar's long-capture button, the wheel turned inside the selection, then the arrow key (which turns
# the wheel for the user) until the page's end, and Enter.
# The clipboard then holds one picture, taller than the selection, equal pixel for pixel to the page's
# content from the selection's first row to the page's last row (the overlay never shows in it).
source "$(dirname "$0")/lib.sh"

begin_long_capture_on_scroll_page
# The overlay keeps the keyboard: each ArrowDown turns three notches over the selection's centre. The
# user taps it five times in quick succession, faster than the screen is read (as a held key repeats):
# every tap must still scroll the page, and none may carry it past what the stitcher has seen.
xdotool key --delay 40 Down Down Down Down Down
first=$((sy - ay))
expected_height=$((2400 - ah + sh))
wait_for_log "\"push\":\"appended\".*\"height\":$expected_height," 30
[ "$(count_log '"event":"scroll-failed"')" = 0 ] || fail "a nudge failed"

copy_long_capture
[ "$ch" -gt "$sh" ] || fail "the stitched picture is ${cw}x$ch, no taller than the selection"

# Expected: the content's columns under the selection, from the selection's first row at the top of
# the page to its last row with the page scrolled to the end (2400 content rows, $ah of them visible).
convert "$work/content.png" -crop "${sw}x${expected_height}+$((sx - ax))+$first" +repage "$work/expected.png"
read -r ew eh < <(identify -format '%w %h\n' "$work/expected.png")
[ "$cw" = "$ew" ] && [ "$ch" = "$eh" ] || fail "the stitched picture is ${cw}x$ch, the page's part ${ew}x$eh"
# The pictures stay in the run's folder, which a failed run keeps, with the differing pixels marked.
differing=$(compare -metric AE "$work/clip.png" "$work/expected.png" "$work/difference.png" 2>&1 || true)
[ "$differing" = "0" ] || fail "the stitched picture differs from the page in $differing pixels"
echo "long_capture: ok (${cw}x$ch from $appended frames)"
