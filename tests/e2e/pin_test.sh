#!/usr/bin/env bash
# Pins as a user makes them: the capture shortcut, a selection, the toolbar's pin button; the pin window
# "pin-1" appears over the selection, above other windows and out of the taskbar, and shows the captured
# pixels; a wheel turn zooms it by a quarter; Alt+3 hides and shows every pin; Escape closes it and Alt+2
# brings it back; Alt+W pins the picture another program put on the clipboard; F4 makes a pin let clicks
# through and its handle's Exit ends that; the menu's "Rotate right" turns a pin; a drag moves it with
# the pointer from where the button went down.
source "$(dirname "$0")/lib.sh"

work="$TOVENIX_RUN_ROOT/work"
mkdir -p "$work"

convert -size 400x300 gradient:white-black \( -size 400x300 xc:none -fill '#ff000080' -draw 'rectangle 0 0 199 149' \
  -fill '#0000ff80' -draw 'rectangle 200 150 399 299' \) -composite "$work/picture.png"
display -title pin-test-picture -geometry +300+200 "$work/picture.png" &
picture=$!
helpers+=("$picture")
for _ in $(seq 50); do xdotool search --name pin-test-picture >/dev/null 2>&1 && break; sleep 0.1; done

# The welcome tour opens centred, where it would lie over what this run reads.
mark_tour_seen
"$TOVENIX_BIN" &
app=$!
helpers+=("$app")
wait_for_log '"action":"install"'
xdotool mousemove 5 5
sleep 1

# The visible window titled "Tovenix" with the geometry WxH+X+Y, or nothing.
window_at() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Tovenix$' 2>/dev/null); do
    if xwininfo -id "$id" 2>/dev/null | grep -q "geometry $1\$"; then echo "$id"; return; fi
  done
}
wait_for_window() {
  local found=""
  for _ in $(seq 300); do
    found=$(window_at "$1")
    [ -n "$found" ] && { echo "$found"; return; }
    sleep 0.1
  done
  fail "no visible pin window $1; shown: $(for id in $(xdotool search --onlyvisible --name '^Tovenix$'); do
    xwininfo -id "$id" | sed -n 's/.*-geometry //p'; done | tr '\n' ' ')"
}
# Runs the command $3... every tenth of a second until it succeeds; fails with $2 after $1 seconds.
until_true() {
  local limit=$1 message=$2 tries
  shift 2
  for ((tries = 0; tries < limit * 10; tries++)); do
    "$@" && return 0
    sleep 0.1
  done
  fail "$message (waited ${limit}s)"
}
# Waits for the page of the pin window shown last to have loaded (it asks the host for its content): keys
# and clicks reach the window as soon as it is mapped, but only a loaded page answers them, and a page in
# a web process that is just starting can take seconds on a loaded machine.
wait_for_latest_pin_page() {
  local label
  label=$(grep '"event":"pin-window"' "$(ops_log)" | tail -1 | sed -nE 's/.*"label":"(pin-[0-9]+)".*/\1/p')
  wait_for_log "\"event\":\"pin-source\",\"label\":\"$label\""
}
# "none" when the window $1 lets every click through, "some" when it takes clicks.
input_shape() { "$TOVENIX_INPUT_SHAPE" "$1" 2>/dev/null || true; }
[ -x "${TOVENIX_INPUT_SHAPE:-}" ] || fail "TOVENIX_INPUT_SHAPE does not name the input shape helper"
wait_gone() {
  for _ in $(seq 300); do
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable' || return 0
    sleep 0.1
  done
  fail "window $1 is still shown"
}

# The screen's pixel at ($1, $2) as "red green blue", 0 to 255.
pixel_at() { import -window root -crop "1x1+$1+$2" +repage -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:; }
# Whether the screen's pixel at ($1, $2) is within 24 of each of red $3, green $4 and blue $5.
pixel_is() {
  local r g b
  read -r r g b <<<"$(pixel_at "$1" "$2")"
  [ $((r > $3 ? r - $3 : $3 - r)) -le 24 ] && [ $((g > $4 ? g - $4 : $4 - g)) -le 24 ] && [ $((b > $5 ? b - $5 : $5 - b)) -le 24 ]
}

# The picture's red-tinted quarter is on the screen at (400, 275), which the selection below covers.
picture_shown() {
  local rgb
  rgb=$(import -window root -crop 1x1+400+275 +repage -format '%[fx:int(255*r)] %[fx:int(255*g)]' info:)
  read -r red green <<<"$rgb"
  [ "$red" -gt $((green + 40)) ]
}
until_true 30 "the picture is not on the screen" picture_shown

# 1. Alt+1, select 100x50 at (350, 250), and the pin button of the toolbar below the selection.
import -window root "$work/before.png"
xdotool key alt+1
wait_for_log '"event":"reveal"' 30
xdotool mousemove 350 250 mousedown 1 mousemove 360 260 mousemove 450 300 mouseup 1
wait_for_log '"event":"commit","x":350.00,"y":250.00,"width":100.00,"height":50.00'
sleep 0.5
# The toolbar starts at the selection's left edge, 14 pixels below it; the pin button follows seven
# markup tools, undo and redo, and three capture modes, with three separators between the groups.
xdotool mousemove 793 333 click 1
wait_for_log '"event":"pin","type":"image","from":"capture","x":350.0,"y":250.0,"width":100.0,"height":50.0'
wait_for_log '"event":"pin-window","label":"pin-1","wantX":338,"wantY":238,"wantWidth":124,"wantHeight":74'
pin=$(wait_for_window '124x74+338+238')
state=$(xprop -id "$pin" _NET_WM_STATE)
grep -q _NET_WM_STATE_ABOVE <<<"$state" || fail "the pin is not kept above: $state"
grep -q _NET_WM_STATE_SKIP_TASKBAR <<<"$state" || fail "the pin is in the taskbar: $state"

# 2. With the picture's window gone, the pin alone shows the captured pixels (once its page has painted
# them: on a loaded machine that can take seconds after the window is mapped).
kill "$picture"
# Sampled only once the picture's window has left the screen, so that only the pin can match.
wait "$picture" 2>/dev/null || true
until_true 30 "the picture's window is still on the screen" eval '! xdotool search --onlyvisible --name pin-test-picture >/dev/null 2>&1'
convert "$work/before.png" -crop 100x50+350+250 +repage "$work/expected.png"
differing=""
pin_shows_region() {
  import -window root -crop 100x50+350+250 +repage "$work/pinned-region.png"
  differing=$(compare -metric AE -fuzz 3% "$work/pinned-region.png" "$work/expected.png" null: 2>&1 || true)
  [ "$differing" -le 50 ]
}
until_true 30 "the pin does not show the captured region" pin_shows_region
# The pin zoomed by a quarter shows the captured region enlarged as much: the screen's 125 x 62 pixels at
# the pin's picture against the expected picture enlarged, each pixel within 1% (the page and ImageMagick
# resample alike here, to none), a few (2% of them) further. The region darkens by a level every three
# rows, so one pixel cannot tell it from an unzoomed, shifted or upside-down picture; the whole region
# does (thousands of pixels differ for each, hundreds for a shift of three rows).
convert "$work/expected.png" -resize '125x62!' "$work/expected-zoomed.png"
shows_zoomed_region() {
  import -window root -crop 125x62+350+250 +repage "$work/$1.png"
  differing=$(compare -metric AE -fuzz 1% "$work/$1.png" "$work/expected-zoomed.png" null: 2>&1 || true)
  [[ "$differing" =~ ^[0-9]+$ ]] && [ "$differing" -le 155 ]
}

# 3. One wheel step away from the user zooms in by 0.25: 125x62.5 plus the band, rounded half up.
xdotool mousemove 400 275
sleep 1
xdotool click 4
wait_for_window '149x87+338+238' >/dev/null
until_true 30 "the zoomed pin does not show the region zoomed" shows_zoomed_region zoomed

# 4. Alt+3 hides every pin and shows them again.
xdotool key alt+3
wait_gone "$pin"
xdotool key alt+3
wait_for_window '149x87+338+238' >/dev/null

# 5. Escape on the pin closes it; Alt+2 brings it back, zoomed as it was, as pin-2.
xdotool mousemove 400 275 click 1
until_true 30 "a click on the pin did not focus it" eval '[ "$(xdotool getwindowfocus)" = "$pin" ]'
xdotool key Escape
wait_gone "$pin"
xdotool key alt+2
wait_for_log '"event":"pin","type":"restore","x":350.0,"y":250.0,"width":125.0,"height":62.5'
wait_for_window '149x87+338+238' >/dev/null
until_true 30 "the restored pin does not show the region zoomed" shows_zoomed_region restored

# 6. Alt+W pins the picture another program put on the clipboard, beside the pointer.
convert -size 60x40 xc:'#20c040' "$work/clip.png"
xclip -selection clipboard -t image/png -i "$work/clip.png" &
helpers+=($!)
until_true 30 "the clipboard holds no 60x40 picture" eval 'xclip -o -selection clipboard -t image/png 2>/dev/null | identify -format %wx%h - 2>/dev/null | grep -qx 60x40'
xdotool mousemove 900 500
xdotool key alt+w
wait_for_log '"event":"pin","type":"image","from":"clipboard","x":912.0,"y":512.0,"width":60.0,"height":40.0'
wait_for_window '84x64+900+500' >/dev/null
until_true 30 "the clipboard pin does not show the clipboard's picture" pixel_is 942 532 32 192 64

# 7. F4 makes the focused pin click-through: a click on it then reaches the window beneath, and the
# handle beside it leads out again.
convert -size 400x300 gradient:navy-gold "$work/wide.png"
xclip -selection clipboard -t image/png -i "$work/wide.png" &
helpers+=($!)
until_true 30 "the clipboard holds no 400x300 picture" eval 'xclip -o -selection clipboard -t image/png 2>/dev/null | identify -format %wx%h - 2>/dev/null | grep -qx 400x300'
xdotool mousemove 1000 100
xdotool key alt+w
wide=$(wait_for_window '424x324+1000+100')
wait_for_latest_pin_page
display -title pin-test-beneath -geometry 300x300+1050+200 "$work/picture.png" &
beneath=$!
helpers+=("$beneath")
until_true 30 "the window beneath the pin was not shown" \
  eval 'xdotool search --onlyvisible --name pin-test-beneath >/dev/null 2>&1'
xdotool mousemove 1100 150 click 1
until_true 30 "a click on the pin did not focus it" eval '[ "$(xdotool getwindowfocus)" = "$wide" ]'
xdotool key F4
until_true 30 "F4 did not make the pin let clicks through" eval '[ "$(input_shape "$wide")" = none ]'
# The picture viewer answers a click with its command window, which takes the focus from the pin.
xdotool mousemove 1150 300 click 1
until_true 30 "a click on the click-through pin did not reach the window beneath" \
  eval '[ "$(xdotool getwindowfocus)" != "$wide" ]'
focused=$(xdotool getwindowfocus)
handle=""
find_handle() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Tovenix$' 2>/dev/null); do
    xwininfo -id "$id" | grep -q 'geometry [0-9]*x44+' && handle=$id
  done
  [ -n "$handle" ]
}
until_true 30 "no handle beside the click-through pin" find_handle
# Away from every pin the handle lets the pointer through and the program stops watching the pins
# closely; the pointer's return over the pin brings the handle back. Leaving and returning are a
# device's movements (XTest's relative motion), as a hand makes: a pointer that a program warps, as
# `xdotool mousemove` does, is heard only with the next movement of a device, also while it rests on a pin.
xdotool mousemove 1499 899 mousemove_relative 1 1
until_true 30 "the handle still takes the pointer after it left the pin" eval '[ "$(input_shape "$handle")" = none ]'
sleep 1
xdotool mousemove_relative -- -400 -750
until_true 30 "the handle did not come back when the pointer returned to the pin" \
  eval '[ "$(input_shape "$handle")" = some ]'
# Its Exit button (at its left end) ends click-through: a click on the pin focuses the pin again.
xdotool mousemove --window "$handle" 30 22 click 1
until_true 30 "the handle's Exit did not make the pin take clicks again" eval '[ "$(input_shape "$wide")" = some ]'
xdotool mousemove 1020 120 click 1
until_true 30 "the pin still lets clicks through after the handle's Exit (pin $wide, before $focused)" \
  eval '[ "$(xdotool getwindowfocus)" = "$wide" ]'

# 8. A right click opens the pin's menu, whose "Rotate right" turns the pin: the 424x324 window becomes
# 324x424 and back, at the same corner, four times over (a window that kept its old length on the axis
# that shrank, 424x424, was seen in one turn of four on a busy machine).
for turn in 1 2 3 4; do
  want=$([ $((turn % 2)) -eq 1 ] && echo 324x424 || echo 424x324)
  xdotool mousemove 1020 120 click 3
  sleep 0.5
  # The menu opens at the pointer; "Rotate right" is its fifth item.
  xdotool mousemove 1080 270 click 1
  wait_for_window "$want+1000+100" >/dev/null
  sleep 0.5
  [ -n "$(window_at "$want+1000+100")" ] || fail "turn $turn: the pin did not keep its turned size $want"
  # The navy top of the picture turns to the right, the bottom, the left and the top again.
  case $turn in
    1) navy="1300 300" gold="1024 300" ;;
    2) navy="1150 400" gold="1150 124" ;;
    3) navy="1024 300" gold="1300 300" ;;
    4) navy="1150 124" gold="1150 400" ;;
  esac
  # shellcheck disable=SC2086
  until_true 30 "turn $turn: the pin's navy edge is not where the turn puts it" pixel_is $navy 0 0 128
  # shellcheck disable=SC2086
  until_true 30 "turn $turn: the pin's gold edge is not where the turn puts it" pixel_is $gold 255 215 0
done

# 9. A drag moves the pin from where the button went down: one step of the pointer, 200 right and 80
# down, moves it by as much. The page asks for the drag only once the pointer has gone a few pixels; a
# drag that started from where the pointer was by then lost that first step.
dragged() { [ -n "$(window_at "424x324+1200+180")" ]; }
xdotool mousemove 1020 120 mousedown 1 mousemove 1220 200
for _ in $(seq 300); do dragged && break; sleep 0.1; done
# Let go either way: a button left held would keep the desktop's pointer grabbed past the test.
xdotool mouseup 1
dragged || fail "the dragged pin is not at 1200,180 (the pointer went 200,80 from 1020,120); shown: $(
  for id in $(xdotool search --onlyvisible --name '^Tovenix$'); do xwininfo -id "$id" | sed -n 's/.*-geometry //p'; done |
    tr '\n' ' ')"

[ "$(count_log '"event":"panic"')" -eq 0 ] || fail "a panic"
assert_log_has_no_paths
echo "pin: ok"
