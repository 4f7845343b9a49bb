#!/usr/bin/env bash
# How long a large clipboard picture takes to become a pin, beside the same picture read by xclip in the
# same run. Run it through scripts/desktop, on a screen the picture fits:
#
#   scripts/desktop --size 3840x2160x24 --binary build/src/tovenix -- \
#     bash bench/pins/clipboard_read.sh [rounds]
#
# The picture is 3840x2160 of noise, whose PNG does not compress (about 25 MB): a busy 4K screenshot.
# xclip owns the clipboard and hands it over in parts (the INCR transfer) to every reader.
# - Reference: `xclip -selection clipboard -t image/png -o`, the picture read whole into a file.
# - The program: from the Alt+W key (pressed by xdotool, whose own start is counted) to the pin made
#   (the "pin" line of the operations log), and the read itself as the program logs it ("pin-clipboard",
#   step "read"), with the decode beside it.
# The main loop's freedom during the read is not seen from outside; the clipboard suite checks it under
# Xvfb (a main-loop timer keeps firing while a slow owner feeds a large picture).
source "$(dirname "$0")/../../tests/e2e/lib.sh"

rounds=${1:-3}
work="$TOVENIX_RUN_ROOT/work"
mkdir -p "$work"
echo "load at start: $(uptime)"

now_ms() { date +%s%3N; }

convert -size 3840x2160 xc: +noise Random -depth 8 "PNG24:$work/large.png"
size=$(stat -c %s "$work/large.png")
echo "picture: 3840x2160, $size bytes of PNG"
xclip -quiet -selection clipboard -t image/png -i "$work/large.png" >/dev/null 2>&1 &
helpers+=($!)
for _ in $(seq 100); do
  xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -qx image/png && break
  sleep 0.1
done

# ---- reference: xclip reads the picture whole ----
figures=()
for _ in $(seq "$rounds"); do
  started=$(now_ms)
  xclip -selection clipboard -t image/png -o >"$work/read.png"
  ended=$(now_ms)
  [ "$(stat -c %s "$work/read.png")" = "$size" ] || fail "xclip read $(stat -c %s "$work/read.png") of $size bytes"
  figures+=("$((ended - started))")
done
printf '%s\n' "${figures[@]}" | report_rounds "reference: xclip -o reads the picture whole"

# ---- the program: Alt+W to a pin ----
# A first start would open the welcome tour, which takes the keyboard: this run has seen it.
mark_tour_seen
"$TOVENIX_BIN" &
helpers+=($!)
wait_for_log '"action":"install"'
sleep 2

field() { sed -nE "s/.*\"$1\":([0-9]+).*/\1/p"; }
nth_line() { grep "$1" "$(ops_log)" | sed -n "${2}p"; }
# The program's toolkit windows of the screen's size: the pins. (The capture's cover, a plain X window
# of that size without a class, stays mapped between captures with an empty shape.)
large_pins() {
  xdotool search --all --onlyvisible --class '^Tovenix$' --name '^Tovenix$' 2>/dev/null | while read -r id; do xwininfo -id "$id"; done |
    grep -cE 'geometry (3[0-9]{3}|[0-9]{5})x' || true
}
key_figures=()
read_figures=()
decode_figures=()
for round in $(seq "$rounds"); do
  xdotool mousemove 10 10
  started=$(now_ms)
  xdotool key alt+w
  wait_for_count '"event":"pin","type":"image","from":"clipboard"' "$round" 180
  pinned=$(nth_line '"event":"pin","type":"image","from":"clipboard"' "$round" | field t)
  read_line=$(nth_line '"event":"pin-clipboard","step":"read"' "$round")
  [ "$(echo "$read_line" | field bytes)" = "$size" ] || fail "the program read $(echo "$read_line" | field bytes) of $size bytes"
  key_figures+=("$((pinned - started))")
  read_figures+=("$(echo "$read_line" | field ms)")
  decode_figures+=("$(nth_line '"event":"pin-clipboard","step":"decode"' "$round" | field ms)")
  # The pin goes again (Escape on the focused pin closes it), so every round starts from the same screen.
  wait_for_count '"pin-painted"' "$round" 120
  xdotool mousemove 600 600 click 1
  sleep 0.5
  xdotool key Escape
  for _ in $(seq 100); do [ "$(large_pins)" -eq 0 ] && break; sleep 0.1; done
  [ "$(large_pins)" -eq 0 ] || fail "the pin did not close"
  sleep 1
done
printf '%s\n' "${read_figures[@]}" | report_rounds "the program's read of the picture (its log)"
printf '%s\n' "${decode_figures[@]}" | report_rounds "the program's decode of the picture (its log)"
printf '%s\n' "${key_figures[@]}" | report_rounds "Alt+W to the pin made (xdotool's start included)"
echo "load at end: $(uptime)"
