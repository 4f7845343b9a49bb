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

begin_long_capture_on_scroll_page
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
