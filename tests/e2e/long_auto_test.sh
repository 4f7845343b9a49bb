#!/usr/bin/env bash
# Automatic scrolling of a long capture, as a user runs it on a tall GTK page whose every row is known.
# 1. The toolbar's auto-scroll toggle: the program scrolls the page itself through its scroll bar (read
#    through the accessibility bus) until the page stops moving, and stops by itself at the end. The
#    Edit button then opens the long-edit window on the stitched picture, and Enter there copies it:
#    the clipboard equals the page from the selection's first row to the page's last, pixel for pixel.
# 2. The same on a page that shows nothing to the accessibility bus: the program turns the wheel over it
#    instead (and does not take its own wheel for the user's), with the same picture at the end.
# 3. The same on a page ten times as tall, stopped early by a key the user types: the scrolling stops at
#    once ("user-input"), the picture stitched so far is kept, and it equals the page's rows it covers.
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

# ---- 1: scrolled to the end by the program ----
start_long_capture 1
xdotool mousemove $toggle_x $bar_y click 1
wait_for_log '"event":"auto-toggle","on":true' 10
wait_for_log '"event":"auto-lock".*"via":"element"' 15
wait_for_log '"event":"auto-stop"' 90
[ "$(count_log '"event":"auto-stitch","push":"unchanged","still":2')" -ge 1 ] || fail "automatic scrolling did not stop at the page's end"
[ "$(count_log '"event":"auto-stop","why":"user-input"')" = 0 ] || fail "automatic scrolling took its own input for the user's"
appended=$(count_log '"event":"auto-stitch","push":"appended"')
[ "$appended" -ge 3 ] || fail "only $appended frames were stitched"
sleep 0.5

xdotool mousemove $edit_x $bar_y click 1
wait_for_log '"event":"long-edit"' 10
for _ in $(seq 50); do xdotool search --name '^Long screenshot$' >/dev/null 2>&1 && break; sleep 0.2; done
sleep 2
xdotool key Return
wait_for_log '"event":"copy","width":[0-9]+,"height":[0-9]+' 15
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
  for _ in $(seq 100); do grep -q '^area ' "$work/page-$rows.out" 2>/dev/null && break; sleep 0.1; done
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
wait_for_count '"event":"auto-toggle","on":true' 2 10
wait_for_log '"event":"auto-lock".*"via":"wheel"' 15
wait_for_count '"event":"auto-stop"' 2 90
[ "$(count_log '"event":"auto-stop","why":"user-input"')" = 0 ] || fail "automatic scrolling took its own wheel for the user's"
[ "$(count_log '"event":"auto-stitch","push":"unchanged","still":2')" -ge 2 ] || fail "the wheel did not scroll the page to its end"
xdotool key Return
wait_for_count '"event":"copy","width":[0-9]+,"height":[0-9]+' $((copies + 1)) 15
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
wait_for_count '"event":"auto-toggle","on":true' 3 10
# Past the first 400 ms, in which input does not count yet, and long before the page's end.
wait_for_count '"event":"auto-stitch","push":"appended"' $((appended + 6)) 30
sleep 0.5
xdotool key shift
wait_for_log '"event":"auto-stop","why":"user-input"' 10
scrolls=$(count_log '"event":"auto-scroll"')
sleep 1.5
[ "$(count_log '"event":"auto-scroll"')" = "$scrolls" ] || fail "the page went on scrolling after the user's key"
xdotool key Return
wait_for_count '"event":"copy","width":[0-9]+,"height":[0-9]+' $((copies + 1)) 15
check_clipboard stopped "" 24000
echo "long_auto: stopped by the user's key"

# ---- 4: Escape stops the scrolling and keeps the capture and its picture ----
reopen_page 24000
start_long_capture 4
copies=$(count_log '"event":"copy","width"')
appended=$(count_log '"event":"auto-stitch","push":"appended"')
toggled_off=$(count_log '"event":"auto-toggle","on":false')
xdotool mousemove $toggle_x $bar_y click 1
wait_for_count '"event":"auto-toggle","on":true' 4 10
wait_for_count '"event":"auto-stitch","push":"appended"' $((appended + 6)) 30
sleep 0.5
xdotool key Escape
# The page turns the scrolling off, or the program saw the key first: either way it stops at once.
for _ in $(seq 100); do
  [ "$(count_log '"event":"auto-toggle","on":false')" -gt "$toggled_off" ] && break
  [ "$(count_log '"event":"auto-stop","why":"user-input"')" -ge 2 ] && break
  sleep 0.1
done
scrolls=$(count_log '"event":"auto-scroll"')
sleep 1.5
[ "$(count_log '"event":"auto-scroll"')" = "$scrolls" ] || fail "the page went on scrolling after Escape"
xdotool key Return
wait_for_count '"event":"copy","width":[0-9]+,"height":[0-9]+' $((copies + 1)) 15
check_clipboard escaped "" 24000
echo "long_auto: Escape stopped the scrolling and kept the picture"
