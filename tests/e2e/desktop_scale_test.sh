#!/usr/bin/env bash
# The floating windows at the desktop's scale and with or without a compositing manager (scripts/desktop
# --dpi, --gdk-scale, --no-compositor): a pin of a clipboard picture is its logical size times the scale,
# its picture stays inside its 12-pixel band, its own see-through pixels show the desktop or white but
# never black, and neither the band, the tip card's rim nor the close-all window's corners show black over
# a desktop that is not black; the click-through handle is whole, its Exit button in it, its right edge
# on the picture's; a faded pin stays light; a tip card or handle that has gone leaves nothing where it
# was.
source "$(dirname "$0")/lib.sh"

scale=${TOVENIX_DESKTOP_SCALE:-1}
work="$TOVENIX_RUN_ROOT/work"
shots=${TOVENIX_SHOTS:-$TOVENIX_RUN_ROOT/shots}
mkdir -p "$work" "$shots"

# The desktop behind the windows: magenta everywhere, so that any black pixel is a window's own.
convert -size 1920x1080 xc:'#d020d0' "$work/desktop.png"
display -title scale-test-desktop -geometry 1920x1080+0+0 -backdrop -background '#d020d0' "$work/desktop.png" &
helpers+=($!)
for _ in $(seq 100); do xdotool search --onlyvisible --name scale-test-desktop >/dev/null 2>&1 && break; sleep 0.1; done

# The welcome tour stays shut: nothing but the desktop lies where the companions go.
mark_tour_seen
"$TOVENIX_BIN" &
app=$!
helpers+=("$app")
wait_for_log '"action":"install"'

pixel_at() { import -window root -crop "1x1+$1+$2" +repage -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:; }
is_black() { local r g b; read -r r g b <<<"$(pixel_at "$1" "$2")"; [ $((r + g + b)) -lt 90 ]; }
is_green() { local r g b; read -r r g b <<<"$(pixel_at "$1" "$2")"; [ "$g" -gt 150 ] && [ "$r" -lt 90 ] && [ "$b" -lt 110 ]; }
# Runs the command $3... until it succeeds; fails with $2 after $1 seconds.
until_true() {
  local limit=$1 message=$2 end=$((SECONDS + $1))
  shift 2
  while [ "$SECONDS" -lt "$end" ]; do
    "$@" && return 0
    sleep 0.1
  done
  fail "$message (waited ${limit}s)"
}
# A window's size and place in pixels as "WxH+X+Y" (xwininfo's own geometry line counts in the window's
# resize steps, which a toolkit scale of 2 makes two pixels).
window_geometry() {
  xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print w "x" h "+" x "+" y}'
}
# The visible window titled "Tovenix" of the size WxH, as "id x y".
window_sized() {
  local id geometry
  for id in $(xdotool search --onlyvisible --name '^Tovenix$' 2>/dev/null); do
    geometry=$(window_geometry "$id")
    if [ "${geometry%%+*}" = "$1" ]; then
      IFS=+ read -r _ x y <<<"$geometry"
      echo "$id $x $y"
      return
    fi
  done
}
shown() { local found; found=$(window_sized "$1"); [ -n "$found" ] && echo "$found" >"$work/found"; }
windows_shown() {
  for id in $(xdotool search --onlyvisible --name '^Tovenix$'); do window_geometry "$id"; done | tr '\n' ' '
}

# A pin of a 60x40 green picture from the clipboard: the picture pixel for pixel, in a band of 12 logical
# pixels all round. Its right-most ten columns are see-through, as a logo copied from a browser is: clear
# in the upper half, blue at half alpha in the lower.
convert -size 60x40 xc:'#20c040' -alpha set \( -size 10x20 xc:none \) -geometry +50+0 -compose copy -composite \
  \( -size 10x20 xc:'#0000ff80' \) -geometry +50+20 -compose copy -composite "PNG32:$work/clip.png"
xclip -selection clipboard -t image/png -i "$work/clip.png" &
helpers+=($!)
until_true 30 "the clipboard holds no 60x40 picture" \
  eval 'xclip -o -selection clipboard -t image/png 2>/dev/null | identify -format %wx%h - 2>/dev/null | grep -qx 60x40'
xdotool mousemove 600 400
xdotool key alt+w
wait_for_log '"event":"pin","type":"image","from":"clipboard"'
band=$(px 12)
pin_size="$((60 + 2 * band))x$((40 + 2 * band))"
until_true 30 "no $pin_size pin at scale $scale; shown: $(windows_shown)" shown "$pin_size"
read -r pin x y <"$work/found"
# Until its page has painted, the window shows a copy of the picture beneath the page: the page's own
# drawing is what is read.
wait_for_log '"event":"pin-painted","label":"pin-1"' 30
sleep 1
mid_x=$((x + band + 30)) mid_y=$((y + band + 20))
# The picture fills the content box and stops at the band: at the scale twice over it would cover the band.
until_true 30 "the pin does not show its picture" is_green $mid_x $mid_y
until_true 30 "the pin's picture does not reach its content box's corner" is_green $((x + band + 2)) $((y + band + 2))
is_green $((x + band / 2)) $mid_y && fail "the pin's picture covers its band"
for at in "$((x + 1)) $((y + 1))" "$((x + band / 2)) $mid_y" "$mid_x $((y + 2))"; do
  # shellcheck disable=SC2086
  is_black $at && fail "the pin's band shows black at $at (scale $scale)"
done
# The picture's own see-through pixels never show black: with a compositor the desktop's magenta shows
# through them; without one the picture shows over white, as a faded pin does (clear white, half blue
# light blue), not black and navy.
is_white_or_desktop() {
  local r g b
  read -r r g b <<<"$(pixel_at "$1" "$2")"
  { [ "$r" -gt 235 ] && [ "$g" -gt 235 ] && [ "$b" -gt 235 ]; } || { [ "$r" -gt 180 ] && [ "$g" -lt 70 ] && [ "$b" -gt 180 ]; }
}
is_light_blue() { local r g b; read -r r g b <<<"$(pixel_at "$1" "$2")"; [ "$b" -gt 200 ] && [ $((r + g + b)) -gt 300 ]; }
clear_x=$((x + band + $(px 54))) clear_y=$((y + band + $(px 8))) half_y=$((y + band + $(px 32)))
until_true 15 "the picture's clear pixels show $(pixel_at $clear_x $clear_y), not white or the desktop (scale $scale)" \
  is_white_or_desktop $clear_x $clear_y
until_true 15 "the picture's half-blue pixels show $(pixel_at $clear_x $half_y), dark (scale $scale)" \
  is_light_blue $clear_x $half_y
import -window root "$shots/pin-$scale.png"
# Whether the screen was black at (x, y) in that picture.
was_black() {
  local r g b
  read -r r g b <<<"$(convert "$shots/pin-$scale.png" -crop "1x1+$1+$2" +repage -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:)"
  [ $((r + g + b)) -lt 90 ]
}

# The tip card beside the pin under the pointer: whole (280 x 164 logical pixels with its margin) and
# no black round the card.
xdotool mousemove $mid_x $mid_y click 1
until_true 30 "a click on the pin did not focus it" eval '[ "$(xdotool getwindowfocus)" = "$pin" ]'
tips_size="$(px 280)x$(px 164)"
until_true 30 "no $tips_size tip card beside the pin under the pointer; shown: $(windows_shown)" shown "$tips_size"
read -r _ tx ty <"$work/found"
# The card may lie over another window (the tour at a larger scale): black counts only where the screen
# was not black before the card came.
until_true 15 "the tip card's rim shows black at scale $scale" \
  eval "! is_black $((tx + 1)) $((ty + 1)) || was_black $((tx + 1)) $((ty + 1))"
sleep 1
import -window root "$shots/tips-$scale.png"

# A companion that has faded out leaves no pixel, with or without a compositor: with the pointer away,
# the screen where it was (below the pin's window, whose glow may change with the pointer) shows the
# desktop's magenta again, but for a few pixels. Without a compositor its page is painted opaque, so a
# window left shown is a box.
left_clear() {
  local size=${1%%+*} count
  import -window root -crop "$1" +repage "$work/now.png"
  convert -size "$size" xc:'#d020d0' "$work/desktop-part.png"
  count=$(compare -metric AE -fuzz 8% "$work/now.png" "$work/desktop-part.png" null: 2>&1 | cut -d' ' -f1)
  [ "${count%.*}" -le 20 ] 2>/dev/null
}
pin_bottom=$((y + 40 + 2 * band))
# A device's movement: a warp alone is heard only with the next one (see pin_test.sh).
xdotool mousemove 1899 1059 mousemove_relative 1 1
until_true 15 "the tip card left a box on the screen after it went (scale $scale)" \
  left_clear "$(px 280)x$((ty + $(px 164) - pin_bottom))+$tx+$pin_bottom"
import -window root "$shots/tips-gone-$scale.png"
xdotool mousemove $((mid_x - 1)) $mid_y mousemove_relative 1 0

# Click-through: the handle beside the pin is whole (44 logical pixels high), shows no black round its
# button, and its Exit button ends it.
xdotool key F4
handle=""
find_handle() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Tovenix$' 2>/dev/null); do
    # At scale 2 the pin itself (40 picture pixels and two 24-pixel bands) is as high as the handle.
    [ "$id" = "$pin" ] && continue
    case "$(window_geometry "$id")" in *"x$(px 44)+"*) handle=$id ;; esac
  done
  [ -n "$handle" ]
}
until_true 30 "no $(px 44)-pixel handle beside the click-through pin; shown: $(windows_shown)" find_handle
# A window not yet painted may show black for a moment; a rim that stays black is the fault.
IFS=+ read -r _ handle_x handle_y <<<"$(window_geometry "$handle")"
until_true 15 "the handle's rim shows black at scale $scale" eval "! is_black $((handle_x + 1)) $((handle_y + 1))"
# Until its page has painted, the handle's window is transparent and shows what lies beneath: its Exit
# button's icon, in blues at the handle's left end (where neither the desktop's magenta nor the tour
# beneath has any), is what says that the handle shows.
accent_pixels() {
  import -window root -crop "$(px 44)x$(px 44)+$handle_x+$handle_y" +repage png:- |
    convert - -fx 'b > 0.9 && r < 0.75 && g < 0.85 ? 1 : 0' -format '%[fx:int(mean*w*h+0.5)]' info:
}
until_true 30 "the handle's Exit button does not show at scale $scale" eval '[ "$(accent_pixels)" -ge 40 ]'
import -window root "$shots/handle-$scale.png"
# The window follows its button's width, which the page measures as it lays the button out: on a loaded
# machine a first, partial layout can size it narrower for a moment. A handle that stays narrow is cut.
handle_width() { window_geometry "$handle" | cut -dx -f1; }
until_true 15 "the handle stays narrower than $(px 150) pixels at scale $scale: cut" eval '[ "$(handle_width)" -ge "$(px 150)" ]'
# Placed by the size its page gave it: its right edge (6 logical pixels of margin beyond the button) on
# the right edge of the pin's picture.
handle_right() { local g; g=$(window_geometry "$handle"); IFS=+ read -r size gx _ <<<"$g"; echo $((gx + ${size%%x*})); }
picture_right=$((x + band + 60 + $(px 6)))
until_true 15 "the handle does not end at the picture's right edge $picture_right (scale $scale)" \
  eval '[ $(( $(handle_right) - picture_right )) -le 1 ] && [ $(( picture_right - $(handle_right) )) -le 1 ]'
# A faded pin is not blended towards black: its picture (green at half opacity) stays light.
light() { local r g b; read -r r g b <<<"$(pixel_at "$1" "$2")"; [ $((r + g + b)) -gt 300 ]; }
until_true 15 "the click-through pin's picture turns dark at scale $scale" light $mid_x $mid_y
# With the pointer away the handle goes and leaves nothing where it was; brought back, it comes back.
IFS=+ read -r handle_size handle_x handle_y <<<"$(window_geometry "$handle")"
xdotool mousemove 1899 1059 mousemove_relative 1 1
until_true 15 "the handle left a box on the screen after it went (scale $scale)" \
  left_clear "${handle_size%%x*}x$((handle_y + ${handle_size##*x} - pin_bottom))+$handle_x+$pin_bottom"
import -window root "$shots/handle-gone-$scale.png"
xdotool mousemove --window "$handle" "$(px 30)" "$(px 22)" mousemove_relative 1 0
until_true 30 "the handle does not come back under the pointer at scale $scale" eval '[ "$(accent_pixels)" -ge 40 ]'
xdotool click 1
[ -x "${TOVENIX_INPUT_SHAPE:-}" ] || fail "TOVENIX_INPUT_SHAPE does not name the input shape helper"
until_true 30 "the handle's Exit did not end click-through" eval '[ "$("$TOVENIX_INPUT_SHAPE" "$pin" 2>/dev/null)" = some ]'

# The close-all window: its logical 380x180 at the scale, and no black corner.
bus=$(tray_menu_bus_name "$app")
[ -n "$bus" ] || fail "the tray menu is not on the session bus"
click_tray_item "$bus" 'Close All Pins'
close_size="$(px 380)x$(px 180)"
until_true 30 "no $close_size close-all window; shown: $(windows_shown)" shown "$close_size"
read -r _ cx cy <"$work/found"
sleep 1
import -window root "$shots/close-all-$scale.png"
for at in "$((cx + 1)) $((cy + 1))" "$((cx + $(px 380) - 2)) $((cy + 1))" "$((cx + 1)) $((cy + $(px 180) - 2))"; do
  # shellcheck disable=SC2086
  is_black $at && fail "the close-all window shows black at $at (scale $scale)"
done

[ "$(count_log '"event":"panic"')" -eq 0 ] || fail "a panic"
echo "desktop scale $scale: ok"
