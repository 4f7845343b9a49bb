#!/usr/bin/env bash
# Pictures of the text panel for a person to look at: the quick layer over recognised text with its chip,
# the recognition mode menu, and the precise panel, in the light and the dark appearance and in English
# and Chinese. Not a test: it checks only that each recognition ran.
#
#   scripts/desktop --binary build/src/tovenix -- tests/e2e/screenshots/ocr_screenshots.sh OUT_DIR
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/capture_shots.sh"

# Mixed Chinese and English text behind the overlay: the committed fixture picture.
display -title ocr-picture -geometry +100+100 "$(dirname "$0")/../../fixtures/ocr/mixed.png" &
helpers+=($!)
for _ in $(seq 50); do xdotool search --name ocr-picture >/dev/null 2>&1 && break; sleep 0.1; done

shoot() { import -window root "$out/$1.png"; }

left=130 top=150 right=700 bottom=380
bar_top=$((bottom + 14))
ocrs=0
for appearance in light dark; do
  for language in en zh-CN; do
    name="$appearance-$language"
    start_app "$language" "$appearance"
    open_capture
    xdotool mousemove $left $top mousedown 1 mousemove $((left + 10)) $((top + 10)) mousemove $right $bottom mouseup 1
    commit_done
    # The text button (see tests/e2e/ocr_test.sh for where the toolbar puts it).
    xdotool mousemove $((left + 334)) $((bar_top + 20)) click 1
    ocrs=$((ocrs + 1))
    wait_for_logged '"event":"ocr"' "$ocrs" 60
    sleep 2
    shoot "$name-ocr-a-quick"
    xdotool mousemove $((left + 355)) $((bar_top + 20)) click 1
    sleep 1
    shoot "$name-ocr-b-mode-menu"
    xdotool mousemove $((left + 347)) $((bar_top + 104)) click 1
    sleep 2
    shoot "$name-ocr-c-precise"
    # Escape closes the panel, then the capture.
    xdotool key Escape
    sleep 0.5
    close_capture
    stop_app
  done
done

finish_shots "text panel"
