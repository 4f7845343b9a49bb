#!/usr/bin/env bash
# How fast pins reach the screen, each figure beside a reference measured in the same run. Run it
# through scripts/desktop (the compositor is on, as on a user's desktop):
#
#   scripts/desktop --size 1920x1080x24 --binary build/src/tovenix -- \
#     bash bench/pins/pin_latency.sh build/bench/capture/pixel_probe [rounds]
#
# - Pin button: from the click on the capture toolbar's pin button until the pin's picture is on screen
#   and the overlay is gone, read off the screen by the pixel probe. Before each capture a blue window
#   lies under the selection; it is closed while the overlay still shows it frozen, so once the overlay
#   has gone the selection's place shows the orange background until the pin has painted its picture.
#   The probe waits until the middle of the selection shows the blue (the pin's picture) and, at once,
#   points outside the selection show the unshaded orange (the overlay, which shades all around the
#   selection and still shows the blue window beside it, is gone). Reference: ImageMagick's `display` putting a blue
#   picture of the same size on the screen, read off the screen by the pixel probe. Target: at most
#   150 ms at 1920x1080. Beside it, from the same click, the program's log line of the pin window it
#   has shown (the "t" of "pin-window"), where the window manager and the compositor take over, and
#   the time until the pin's page has loaded and asks for its picture (the "pin-source" line).
# - Wheel zoom of a 3840x2160 pin (only on a screen at least that large): from the wheel turn to the
#   window's new size on screen, read where the pin's picture gives way to the background. Reference:
#   the same shrink of a plain window of the same size (`xdotool windowsize`): what the X server, the
#   window manager and the compositor take. Target: within one frame (16.7 ms) of the program's reply,
#   i.e. the pin's figure at most one frame above the reference.
source "$(dirname "$0")/../../tests/e2e/lib.sh"

probe=$1
rounds=${2:-10}
read -r width height < <(xdpyinfo | sed -nE 's/.*dimensions: *([0-9]+)x([0-9]+) pixels.*/\1 \2/p')
work="$TOVENIX_RUN_ROOT/work"
mkdir -p "$work"

# An orange background without blue, behind everything.
convert -size "${width}x${height}" xc:'#e07020' "$work/background.png"
display -geometry +0+0 "$work/background.png" &
helpers+=($!)
sleep 1

# ---- reference: a picture window of the selection's size ----
sel_x=400 sel_y=300 sel_w=600 sel_h=400
convert -size "${sel_w}x${sel_h}" xc:'#3388ff' "$work/blue.png"
figures=()
for _ in $(seq "$rounds"); do
  figures+=("$("$probe" $((sel_x + sel_w / 2)) $((sel_y + sel_h / 2)) 5000 --blue -- \
    display -title pin-latency-reference -geometry +$sel_x+$sel_y "$work/blue.png" || true)")
  pkill -f 'pin-latency-reference' || true
  sleep 0.5
done
printf '%s\n' "${figures[@]}" | report_rounds "reference: a picture window of ${sel_w}x${sel_h}"

# ---- the pin button ----
pin_geometry="$((sel_w + 24))x$((sel_h + 24))+$((sel_x - 12))+$((sel_y - 12))"
# grep reads the whole list: with -q it would stop at the match, and a window listed after it would
# end the loop on a closed pipe, which pipefail reports as "not shown".
pin_shown() {
  xdotool search --onlyvisible --name '^Tovenix$' 2>/dev/null | while read -r id; do xwininfo -id "$id"; done |
    grep "geometry $pin_geometry" >/dev/null
}
window_shown() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
# The window under the selection is larger than it by more than its frame, so the selection holds
# only its blue: the window manager puts the frame, title bar included, where the geometry says.
convert -size "$((sel_w + 80))x$((sel_h + 100))" xc:'#3388ff' "$work/under.png"
# The middle of the selection; a point of the background far from the selection, its toolbar and
# window frames, where the overlay's shade is plain to see; and a point just left of the pin, where
# the overlay's frozen picture still holds the blue window: an overlay that dropped its shade but
# still stood on screen would show blue there.
middle_x=$((sel_x + sel_w / 2)) middle_y=$((sel_y + sel_h / 2))
outside_x=$((width - 300)) outside_y=$((height / 4))
beside_x=$((sel_x - 25))
# A first start would open the welcome tour, which takes the keyboard: this run has seen it.
mark_tour_seen
"$TOVENIX_BIN" &
helpers+=($!)
wait_for_log '"action":"install"'
sleep 2
figures=()
window_figures=()
page_figures=()
for round in $(seq "$rounds"); do
  display -title pin-latency-under -geometry +$((sel_x - 40))+$((sel_y - 60)) "$work/under.png" &
  under=$!
  helpers+=("$under")
  for _ in $(seq 100); do window_shown pin-latency-under && break; sleep 0.05; done
  sleep 0.5
  xdotool mousemove $sel_x $sel_y key alt+1
  wait_for_count '"event":"reveal"' "$round" 10
  xdotool mousemove $sel_x $sel_y mousedown 1 mousemove $((sel_x + 10)) $((sel_y + 10)) \
    mousemove $((sel_x + sel_w)) $((sel_y + sel_h)) mouseup 1
  wait_for_count '"event":"commit"' "$round" 10
  # The overlay keeps the blue it froze; beneath it the selection's place is orange again.
  kill "$under"
  wait "$under" 2>/dev/null || true
  for _ in $(seq 100); do window_shown pin-latency-under || break; sleep 0.05; done
  sleep 0.5
  # The toolbar starts at the selection's left edge, 14 pixels below it; its pin button is the 13th.
  xdotool mousemove $((sel_x + 443)) $((sel_y + sel_h + 33))
  started=$(date +%s%3N)
  figures+=("$("$probe" $middle_x $middle_y 5000 --shows 3388ff $outside_x $outside_y e07020 \
    $beside_x $middle_y e07020 -- xdotool click 1 || true)")
  wait_for_count '"event":"pin-window"' "$round" 10
  shown=$(grep '"event":"pin-window"' "$(ops_log)" | sed -n "${round}p" | sed -nE 's/.*"t":([0-9]+).*/\1/p')
  window_figures+=("$((shown - started))")
  wait_for_count '"event":"pin-source"' "$round" 10
  asked=$(grep '"event":"pin-source"' "$(ops_log)" | sed -n "${round}p" | sed -nE 's/.*"t":([0-9]+).*/\1/p')
  page_figures+=("$((asked - started))")
  until_shown=0
  until pin_shown; do
    sleep 0.05
    until_shown=$((until_shown + 1))
    [ "$until_shown" -lt 200 ] || fail "the pin did not appear at $pin_geometry"
  done
  # The pin goes again (Escape on the focused pin closes it), so every round starts from the same screen.
  # Its page has asked for its picture; a moment more for it to paint and listen to keys.
  sleep 1
  xdotool mousemove $middle_x $middle_y click 1
  sleep 0.3
  xdotool key Escape
  for _ in $(seq 100); do pin_shown || break; sleep 0.05; done
  pin_shown && fail "the pin did not close"
  sleep 0.5
done
printf '%s\n' "${figures[@]}" | report_rounds "pin button to the pin on screen (its picture shown, the overlay gone), at ${width}x${height} (target at most 150 ms)"
printf '%s\n' "${window_figures[@]}" | report_rounds "pin button to the pin window shown (log), at ${width}x${height}"
printf '%s\n' "${page_figures[@]}" | report_rounds "pin button to the pin's page asking for its picture (its page loaded), at ${width}x${height}"

# ---- wheel zoom of a 3840x2160 pin ----
if [ "$width" -lt 3840 ] || [ "$height" -lt 2160 ]; then
  echo "wheel zoom of a 3840x2160 pin: left out (the screen is ${width}x${height}; run on 3840x2160)"
  exit 0
fi
convert -size 3840x2160 gradient:navy-skyblue "$work/large.png"
# A point inside the 3864x2184 window at zoom 1 and outside it at zoom 0.75 (2892x1632 from the corner).
far_x=3400 far_y=1900

# Reference: a plain window of the pin's size, shrunk to the zoomed size.
figures=()
for _ in $(seq "$rounds"); do
  display -title pin-latency-large -geometry +0+0 "$work/large.png" &
  large=$!
  for _ in $(seq 100); do xdotool search --onlyvisible --name pin-latency-large >/dev/null 2>&1 && break; sleep 0.1; done
  sleep 1
  id=$(xdotool search --onlyvisible --name pin-latency-large | head -1)
  figures+=("$("$probe" $far_x $far_y 5000 -- xdotool windowsize "$id" 2892 1632 || true)")
  kill "$large" 2>/dev/null || true
  sleep 0.5
done
printf '%s\n' "${figures[@]}" | report_rounds "reference: a plain 3864x2184 window shrunk to 2892x1632"

xclip -selection clipboard -t image/png -i "$work/large.png" &
helpers+=($!)
figures=()
for round in $(seq "$rounds"); do
  xdotool mousemove 10 10 key alt+w
  wait_for_count '"event":"pin","type":"image","from":"clipboard"' "$round" 20
  sleep 1.5
  xdotool mousemove 1000 800
  figures+=("$("$probe" $far_x $far_y 5000 -- xdotool click 5 || true)")
  sleep 0.5
  xdotool click 1 key Escape
  sleep 1
done
printf '%s\n' "${figures[@]}" | report_rounds "wheel zoom of a 3840x2160 pin to its new size on screen"
