#!/usr/bin/env bash
# Text recognition as a user meets it: a window shows two lines of known text; the capture shortcut, a drag
# over the text and the toolbar's text button recognise it (one "ocr" log line); Control+C in the quick layer
# copies every line joined by a space; a drag from the region's top left to its top right selects the first
# line and a double click at its bottom right the second (the nearest line takes a press anywhere on the
# layer); after switching to the precise panel Control+C copies the panel's text, one line per line. Each
# reads back through xclip within the engine's character error rate.
source "$(dirname "$0")/lib.sh"

work="$TOVENIX_RUN_ROOT/work"
mkdir -p "$work"
line1="Tovenix reads this line"
line2="Second line of text 42"

printf '%s\n%s\n' "$line1" "$line2" >"$work/text.txt"
pango-view --font="DejaVu Sans 26" --dpi=96 --margin=0 -q -o "$work/label.png" "$work/text.txt"
convert -size 800x240 xc:white "$work/label.png" -gravity center -composite "$work/window.png"
show_picture ocr-test-text "$work/window.png" 100 100

# The welcome tour opens centred, where it would lie over what this run reads.
mark_tour_seen
"$TOVENIX_BIN" &
app=$!
helpers+=("$app")
wait_for_log '"action":"install"'
xdotool mousemove 5 5
sleep 1

clipboard_text() { xclip -selection clipboard -o 2>/dev/null || true; }
# Puts "before" on the clipboard and waits until it is there, so that a copy that does not happen shows.
reset_clipboard() {
  printf before | xclip -selection clipboard -loops 0 &
  for _ in $(seq 50); do [ "$(clipboard_text)" = before ] && return; sleep 0.1; done
  fail "the clipboard did not take the marker text"
}
# The character error rate of the clipboard's text against the expected text, whitespace runs as one blank.
error_rate() {
  python3 - "$1" "$2" <<'PY'
import re, sys
a, b = (re.sub(r"\s+", " ", s).strip() for s in sys.argv[1:3])
row = list(range(len(b) + 1))
for i in range(1, len(a) + 1):
    prev, row[0] = row[0], i
    for j in range(1, len(b) + 1):
        prev, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, prev + (a[i - 1] != b[j - 1]))
print(f"{row[len(b)] / max(len(a), 1):.3f}")
PY
}
# Control+C, then the clipboard's text against $1. The page may take a moment to show a result the host has
# logged (a loaded machine); a key pressed before then copies nothing, so the key is pressed again.
copy_and_expect() {
  local want="$1" got rate=""
  for _ in 1 2 3; do
    xdotool key ctrl+c
    for _ in $(seq 30); do
      got=$(clipboard_text)
      [ -n "$got" ] && [ "$got" != "before" ] && break 2
      sleep 0.1
    done
  done
  rate=$(error_rate "$want" "$got")
  echo "ocr: clipboard \"$got\" (error rate $rate)"
  python3 -c "import sys; sys.exit(0 if float('$rate') <= 0.05 else 1)" || fail "the copied text \"$got\" is not \"$want\""
}

reset_clipboard
xdotool key alt+1
wait_for_log '"event":"reveal"' 30
sleep 0.5
# The text sits in the middle of the 800 x 240 picture, whose client area starts near (100, 100).
left=120 top=150 right=880 bottom=300
xdotool mousemove $left $top mousedown 1 mousemove $((left + 10)) $((top + 10)) mousemove $right $bottom mouseup 1
wait_for_log '"event":"commit"'
sleep 0.5

# The toolbar opens 14 px below the selection at its left edge: 5 px of frame, seven tools, a divider, undo,
# redo and a divider come before the text button (30 px buttons, 2 px apart, dividers 11 px wide).
bar_top=$((bottom + 14))
xdotool mousemove $((left + 334)) $((bar_top + 20)) click 1
wait_for_log '"event":"ocr","lines":2' 60
grep '"event":"ocr"' "$(ops_log)"

# Quick layer: Control+C with nothing selected copies the lines joined by a space, and the capture stays.
copy_and_expect "$line1 $line2"
[ "$(count_log '"event":"close-done"')" -eq 0 ] || fail "copying in the quick layer closed the capture"

# Selecting on the layer: presses well away from the text land in the nearest line, at its start or end.
reset_clipboard
# At a hand's pace: a loaded machine's page handles each step before the next arrives.
xdotool mousemove $((left + 20)) $((top + 15)) sleep 0.3 mousedown 1 sleep 0.3 mousemove $((left + 200)) $((top + 15)) \
  sleep 0.3 mousemove $((right - 20)) $((top + 15)) sleep 0.3 mouseup 1
copy_and_expect "$line1"
reset_clipboard
xdotool mousemove $((right - 20)) $((bottom - 15)) click --repeat 2 --delay 80 1
copy_and_expect "$line2"

# The mode menu beside the button: Precise swaps the quick layer for the panel with the same result.
reset_clipboard
xdotool mousemove $((left + 355)) $((bar_top + 20)) click 1
sleep 0.5
xdotool mousemove $((left + 347)) $((bar_top + 104)) click 1
sleep 1
[ -n "${TOVENIX_SHOTS:-}" ] && import -window root "$TOVENIX_SHOTS/ocr-precise.png"
copy_and_expect "$line1
$line2"
[ "$(clipboard_text | wc -l)" -eq 1 ] || fail "the panel's text was not copied line by line"
[ "$(count_log '"event":"ocr"')" -eq 1 ] || fail "switching the mode recognised again"

xdotool key Escape
[ "$(count_log '"event":"panic"')" -eq 0 ] || fail "a panic was logged"
assert_log_has_no_paths
echo "ocr: ok"
