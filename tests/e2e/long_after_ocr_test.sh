#!/usr/bin/env bash
# Text recognition, then long capture, as a user may go from one to the other: the capture shortcut, a
# drag over a tall scrolling page, the toolbar's text button (the recognised lines are laid over the
# selection, tinted), then the long-capture button, the wheel and Enter. The clipboard then holds the
# page's rows as they are, pixel for pixel: nothing of the recognition shows in the stitched picture.
source "$(dirname "$0")/lib.sh"

start_scroll_page
"$TOVENIX_SCROLL_PAGE" --dump "$work/content.png" || fail "the page could not write its content"
start_program_beside_scroll_page
select_on_scroll_page 1

xdotool mousemove "$(ocr_button_x)" "$(toolbar_y)" click 1
wait_for_log '"event":"ocr","lines":[1-9]' 60
# The recognised lines are on the page a moment after the host has read them.
sleep 1

press_long_capture 1
turn_wheel_in_selection
sleep 1
copy_long_capture
[ "$cw" = "$sw" ] && [ "$ch" -gt "$sh" ] || fail "the stitched picture is ${cw}x$ch, not a ${sw} wide column taller than the selection"

# Expected: the content's columns under the selection, from the selection's first row on.
"$TOVENIX_SCROLL_PAGE" --dump "$work/rows.png" $((sy - ay)) "$ch" || fail "the page could not write its rows"
convert "$work/rows.png" -crop "${sw}x$ch+$((sx - ax))+0" +repage "$work/expected.png"
differing=$(compare -metric AE "$work/clip.png" "$work/expected.png" null: 2>&1 || true)
[ "$differing" = "0" ] || fail "the stitched picture differs from the page in $differing pixels"
echo "long_after_ocr: ok (${cw}x$ch from $appended frames, no trace of the recognition)"
