#!/usr/bin/env bash
# Automatic scrolling of a long capture, as a user runs it on a tall GTK page whose every row is known.
# 1. The toolbar's auto-scroll toggle: the program scrolls the page itself through its scroll bar (read
#    through the accessibility bus) until the page stops moving, and stops by itself at the end. The
#    Edit button then opens the long-edit window on the stitched picture, and Enter there copies it:
#    the clipboard equals the page from the selection's first row to the page's last, pixel for pixel.
# 2. The same on a page that shows nothing to the accessibility bus: the program turns the wheel over it
#    instead (and does not take its own wheel for the user's), with the same picture at the end.
# 3. The same on a page ten times as tall, stopped early by a key the user types: the scrolling stops at
#    once ("user-input"), the picture stitched so far is kept, an Enter at once after the key copies it,
#    and it equals the page's rows it covers.
# 4. Escape during the scrolling stops only the scrolling: Enter then copies what was stitched.
source "$(dirname "$0")/lib.sh"

start_scroll_page
start_program_beside_scroll_page
first=$((sy - ay))
bar_y=$(toolbar_y)

# A capture of the selection in long mode.
start_long_capture() {
  select_on_scroll_page "$1"
  press_long_capture "$1"
}

# The long toolbar: the direction menu (84 px), a separator, then the auto-scroll toggle, a separator
# and Edit.
toggle_x=$((sx + 119))
edit_x=$((sx + 165))

# The picture on the clipboard equals the page's rows from the selection's first row on.
check_clipboard() {
  local name=$1 rows=$2 page_rows=$3
  xclip -selection clipboard -t image/png -o >"$work/$name.png" || fail "no PNG on the clipboard"
  read -r cw ch < <(identify -format '%w %h\n' "$work/$name.png")
  [ "$ch" -gt "$sh" ] || fail "$name: the stitched picture is ${cw}x$ch, no taller than the selection"
  [ -z "$rows" ] || [ "$ch" = "$rows" ] || fail "$name: the stitched picture is ${cw}x$ch, the page's part is $rows rows"
  "$TOVENIX_SCROLL_PAGE" --rows "$page_rows" --dump "$work/$name-rows.png" "$first" "$ch" || fail "$name: the page could not write its rows"
  convert "$work/$name-rows.png" -crop "${sw}x$ch+$((sx - ax))+0" +repage "$work/$name-expected.png"
  local differing
  differing=$(compare -metric AE "$work/$name.png" "$work/$name-expected.png" null: 2>&1 || true)
  [ "$differing" = "0" ] || fail "$name: the stitched picture differs from the page in $differing pixels"
}

# The number of the first line after line $1 of the operations log that matches the regex $2; empty when
# there is none.
line_after() { tail -n +"$(($1 + 1))" "$(ops_log)" | grep -nE -m1 "$2" | cut -d: -f1 | awk -v from="$1" '{ print $1 + from }'; }
log_lines() { wc -l <"$(ops_log)"; }

# The scrolling stopped at line $1 of the operations log, which matches $2 ($3 names the stop): the program
# reports the end of its scrolling within the wait any step gets, and by then no step came after the stop
# but one that was already under way ($4: how many may have been). Once it has reported the end, no step
# comes until the scrolling is turned on again, which lines after the stop can show at any time later.
scrolling_ended() {
  local stop=$1 what=$2 allowed=$3
  for _ in $(seq 300); do
    [ -n "$(line_after "$stop" '"event":"auto-end"')" ] && break
    sleep 0.1
  done
  [ -n "$(line_after "$stop" '"event":"auto-end"')" ] || fail "the scrolling did not end within 30 s of $what"
  steps_after "$stop" "$what" "$allowed"
}
# No more than $3 scrolling steps came after line $1 of the operations log (the stop named $2).
steps_after() {
  local steps
  steps=$(tail -n +"$(($1 + 1))" "$(ops_log)" | grep -c '"event":"auto-scroll"' || true)
  [ "$steps" -le "$3" ] || fail "the page went on scrolling after $2: $steps steps"
}

# ---- 1: scrolled to the end by the program ----
start_long_capture 1
xdotool mousemove $toggle_x $bar_y click 1
wait_for_log '"event":"auto-toggle","on":true'
wait_for_log '"event":"auto-lock".*"via":"element"'
wait_for_log '"event":"auto-stop"' 90
[ "$(count_log '"event":"auto-stitch","push":"unchanged","still":2')" -ge 1 ] || fail "automatic scrolling did not stop at the page's end"
[ "$(count_log '"event":"auto-stop","why":"user-input"')" = 0 ] || fail "automatic scrolling took its own input for the user's"
appended=$(count_log '"event":"auto-stitch","push":"appended"')
[ "$appended" -ge 3 ] || fail "only $appended frames were stitched"
sleep 0.5

xdotool mousemove $edit_x $bar_y click 1
wait_for_log '"event":"long-edit"'
for _ in $(seq 150); do xdotool search --name '^Long screenshot$' >/dev/null 2>&1 && break; sleep 0.2; done
sleep 2
xdotool key Return
wait_for_log '"event":"copy","width":[0-9]+,"height":[0-9]+'
check_clipboard auto $((2400 - ah + sh)) 2400
echo "long_auto: scrolled to the end ($appended frames)"

# Replaces the page by a new one at the same place: $1 rows, the rest of the arguments its environment.
reopen_page() {
  local rows=$1
  shift
  kill "$page" 2>/dev/null || true
  env "$@" "$TOVENIX_SCROLL_PAGE" --rows "$rows" >"$work/page-$rows.out" &
  page=$!
  helpers+=($page)
  # It reports once the server has mapped it and its place holds: a loaded machine can take many seconds.
  for _ in $(seq 300); do grep -q '^area ' "$work/page-$rows.out" 2>/dev/null && break; sleep 0.1; done
  read -r _ px py _ _ < <(grep '^area ' "$work/page-$rows.out" | tail -n 1) || fail "the new page did not report where it is"
  [ "$px $py" = "$ax $ay" ] || fail "the new page is at $px,$py, not where the first one was"
  sleep 0.5
}

# ---- 2: the wheel, for a page without accessible scroll bars ----
xdotool key Escape
sleep 1
reopen_page 2400 NO_AT_BRIDGE=1
start_long_capture 2
copies=$(count_log '"event":"copy","width"')
xdotool mousemove $toggle_x $bar_y click 1
wait_for_count '"event":"auto-toggle","on":true' 2
wait_for_log '"event":"auto-lock".*"via":"wheel"'
wait_for_count '"event":"auto-stop"' 2 90
[ "$(count_log '"event":"auto-stop","why":"user-input"')" = 0 ] || fail "automatic scrolling took its own wheel for the user's"
[ "$(count_log '"event":"auto-stitch","push":"unchanged","still":2')" -ge 2 ] || fail "the wheel did not scroll the page to its end"
xdotool key Return
wait_for_count '"event":"copy","width":[0-9]+,"height":[0-9]+' $((copies + 1))
check_clipboard wheel $((2400 - ah + sh)) 2400
echo "long_auto: scrolled to the end with the wheel"

# ---- 3: stopped by the user ----
xdotool key Escape
sleep 1
reopen_page 24000
start_long_capture 3
copies=$(count_log '"event":"copy","width"')
appended=$(count_log '"event":"auto-stitch","push":"appended"')
xdotool mousemove $toggle_x $bar_y click 1
wait_for_count '"event":"auto-toggle","on":true' 3
# Past the first 400 ms, in which input does not count yet, and long before the page's end.
wait_for_count '"event":"auto-stitch","push":"appended"' $((appended + 6)) 30
sleep 0.5
before=$(log_lines)
xdotool key shift
wait_for_log '"event":"auto-stop","why":"user-input"'
# The scrolling's own loop stops at the key and makes no further step.
stop=$(line_after "$before" '"event":"auto-stop","why":"user-input"')
scrolling_ended "$stop" "the user's key" 0
# Enter at once after the key that stopped the scrolling copies what was stitched.
xdotool key Return
wait_for_count '"event":"copy","width":[0-9]+,"height":[0-9]+' $((copies + 1))
steps_after "$stop" "the user's key" 0
check_clipboard stopped "" 24000
echo "long_auto: stopped by the user's key"

# ---- 4: Escape stops the scrolling and keeps the capture and its picture ----
reopen_page 24000
start_long_capture 4
copies=$(count_log '"event":"copy","width"')
appended=$(count_log '"event":"auto-stitch","push":"appended"')
xdotool mousemove $toggle_x $bar_y click 1
wait_for_count '"event":"auto-toggle","on":true' 4
wait_for_count '"event":"auto-stitch","push":"appended"' $((appended + 6)) 30
sleep 0.5
before=$(log_lines)
xdotool key Escape
# The page turns the scrolling off, or the program saw the key first: either way it stops at once. Turned
# off from outside its loop, a step already under way may still be logged after the stop.
stops='"event":"auto-toggle","on":false|"event":"auto-stop","why":"user-input"'
for _ in $(seq 300); do
  [ -n "$(line_after "$before" "$stops")" ] && break
  sleep 0.1
done
stop=$(line_after "$before" "$stops")
[ -n "$stop" ] || fail "Escape did not stop the scrolling within 30 s"
scrolling_ended "$stop" "Escape" 1
xdotool key Return
wait_for_count '"event":"copy","width":[0-9]+,"height":[0-9]+' $((copies + 1))
steps_after "$stop" "Escape" 1
check_clipboard escaped "" 24000
echo "long_auto: Escape stopped the scrolling and kept the picture"
