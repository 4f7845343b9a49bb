#!/usr/bin/env bash
# Pictures of the whole screen, to be looked at by eye, with the welcome tour, a legal document, the user
# guide, the settings window and the capture overlay with its toolbar on a magenta desktop, at the
# desktop's scale (run it under scripts/desktop with --dpi, --gdk-scale or --no-compositor). Black where
# the magenta should show, or a window cut or drawn at twice its size, is a fault. The pins, their handle
# and the close-all window are shot by desktop_scale_test.sh (TOVENIX_SHOTS names its folder).
#
#   scripts/desktop [options] --binary build/src/tovenix -- bash tests/e2e/screenshots/window_set_shots.sh OUT_DIR
source "$(dirname "$0")/../lib.sh"

out=${1:?"usage: $0 OUT_DIR"}
mkdir -p "$out"
work="$TOVENIX_RUN_ROOT/work"
mkdir -p "$work"
scale=${TOVENIX_DESKTOP_SCALE:-1}
px() { awk -v v="$1" -v s="$scale" 'BEGIN { printf "%d", v * s + 0.5 }'; }

convert -size 1920x1080 xc:'#d020d0' "$work/desktop.png"
display -title shots-desktop -geometry 1920x1080+0+0 -backdrop -background '#d020d0' "$work/desktop.png" &
helpers+=($!)
for _ in $(seq 100); do xdotool search --onlyvisible --name shots-desktop >/dev/null 2>&1 && break; sleep 0.1; done

# The visible window titled $1 whose page is $2 x $3 logical pixels, as "id x y".
window_at() {
  local id info
  for id in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
    info=$(xwininfo -id "$id")
    grep -q "Width: $(px "$2")\$" <<<"$info" && grep -q "Height: $(px "$3")\$" <<<"$info" || continue
    echo "$id $(awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}' <<<"$info")"
    return
  done
}
# Clicks at the logical (x, y) of the page of that window, once it is there.
click_in() {
  local found=""
  for _ in $(seq 300); do found=$(window_at "$1" "$2" "$3"); [ -n "$found" ] && break; sleep 0.1; done
  [ -n "$found" ] || fail "no $2 x $3 window titled $1"
  read -r _ ox oy <<<"$found"
  xdotool mousemove $((ox + $(px "$4"))) $((oy + $(px "$5"))) click 1
}
# A window's page paints some time after the window is on the screen (software rendering under a
# loaded Xvfb can take many seconds), and until then a transparent window shows what lay beneath it.
# So each shot waits until the middle of the window differs from the screen as it was before the
# action that opened it (`remember_screen`) and is neither black nor the desktop's magenta; a window
# still unpainted after 60 s is shot as it is, which is then its fault.
remember_screen() { import -window root "$work/before.png"; }
pixel_rgb() { import -window root -crop "1x1+$1+$2" +repage -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:; }
painted_at() {
  local r g b changed
  read -r r g b <<<"$(pixel_rgb "$1" "$2")"
  [ $((r + g + b)) -gt 30 ] && ! { [ "$r" -gt 180 ] && [ "$g" -lt 60 ] && [ "$b" -gt 180 ]; } || return 1
  import -window root -crop "200x100+$(($1 - 100))+$(($2 - 50))" +repage "$work/now.png"
  convert "$work/before.png" -crop "200x100+$(($1 - 100))+$(($2 - 50))" +repage "$work/then.png"
  changed=$(compare -metric AE "$work/now.png" "$work/then.png" null: 2>&1 || true)
  [ "${changed%% *}" != 0 ]
}
# shoot NAME [TITLE W H]: the window titled TITLE of W x H logical pixels (else the active window).
shoot() {
  local found="" id x y w h
  if [ $# -ge 4 ]; then
    for _ in $(seq 600); do found=$(window_at "$2" "$3" "$4"); [ -n "$found" ] && break; sleep 0.1; done
    [ -n "$found" ] || fail "no $3 x $4 window titled $2 to shoot as $1"
    id=${found%% *}
  else
    id=$(xdotool getactivewindow 2>/dev/null || true)
  fi
  if [ -n "$id" ]; then
    read -r x y w h < <(xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
      /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}')
    for _ in $(seq 120); do painted_at $((x + w / 2)) $((y + h / 2)) && break; sleep 0.5; done
  fi
  sleep 1
  import -window root "$out/$1.png"
}

remember_screen
"$TOVENIX_BIN" &
app=$!
helpers+=("$app")
wait_for_log '"event":"tour","action":"page","page":0' 60
shoot tour '^Tovenix$' 720 480
for page in 1 2 3; do
  click_in '^Tovenix$' 720 480 586 448
  wait_for_log "\"action\":\"page\",\"page\":$page" 30
done
remember_screen
click_in '^Tovenix$' 720 480 100 223
wait_for_log '"event":"doc","action":"open","id":"user-agreement"' 30
shoot document '^Tovenix$' 720 520
click_in '^Tovenix$' 720 520 60 22
wait_for_log '"action":"show-source","source":"onboarding"' 30
click_in '^Tovenix$' 720 480 624 448
wait_for_log '"event":"tour","action":"exit"' 30

bus=$(tray_menu_bus_name "$app")
[ -n "$bus" ] || fail "the tray menu is not on the session bus"
remember_screen
click_tray_item "$bus" 'User Guide'
wait_for_log '"event":"guide","action":"open"' 30
shoot guide '^Tovenix User Guide$' 720 560
xdotool key --window "$(window_at '^Tovenix User Guide$' 720 560 | cut -d' ' -f1)" Escape 2>/dev/null || true

remember_screen
xdotool key alt+5
wait_for_log '"event":"settings","action":"open","ok":true' 30
shoot settings '^Settings$' 720 520

# The capture overlay with a selection and its toolbar, once its page listens and the drag is taken.
wait_for_log '"event":"overlay-page","action":"listening"' 120
xdotool mousemove 10 10 key alt+1
wait_for_log '"event":"reveal"' 60
xdotool mousemove 600 300 mousedown 1 mousemove 610 310 mousemove 1000 550 mouseup 1
wait_for_log '"event":"commit"' 60
shoot overlay
xdotool key Escape
echo "window_set_shots: $out"
