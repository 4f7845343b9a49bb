#!/usr/bin/env bash
# The recording overlay at the desktop's scale (scripts/desktop --dpi, --gdk-scale, --no-compositor): while
# a recording runs, the region's outline, the shade round it and the toolbar stay on the screen, and the region shows the live
# screen beneath: a window that opens under the region shows there. A page that redraws only what changed
# must still show everything it drew before, and nothing of what it took away: the recording toolbar is
# shorter than the one before Record.
source "$(dirname "$0")/lib.sh"

scale=${TOVENIX_DESKTOP_SCALE:-1}
work="$TOVENIX_RUN_ROOT/work"
mkdir -p "$work"

# A magenta desktop, so that any of our pixels that goes missing shows, and a picture window under the
# region: the region's middle must show the picture's blue through the overlay.
convert -size 1920x1080 xc:'#d020d0' "$work/desktop.png"
display -title record-scale-desktop -geometry 1920x1080+0+0 -backdrop -background '#d020d0' "$work/desktop.png" &
helpers+=($!)
for _ in $(seq 100); do xdotool search --onlyvisible --name record-scale-desktop >/dev/null 2>&1 && break; sleep 0.1; done
convert -size "$(px 800)x$(px 500)" xc:'#2f5fbf' "$work/picture.png"
show_picture record-scale-picture "$work/picture.png" "$(px 300)" "$(px 200)"
# No tour window over the region.
mark_tour_seen
start_program_pointer_aside

# The region in logical pixels; its outline is three pixels wide just outside it, in the accent colour.
rx=340 ry=240 rw=400 rh=300
bar_y=$((ry + rh + 14 + 1 + 4 + 15))
accent=51,136,255
outline_points=("$(px $((rx - 2))) $(px $((ry + rh / 2)))" "$(px $((rx + rw + 1))) $(px $((ry + rh / 2)))"
  "$(px $((rx + rw / 2))) $(px $((ry - 2)))" "$(px $((rx + rw / 2))) $(px $((ry + rh + 1)))")
# The recording toolbar's background, left of its frame-rate field, and the region's middle, which must
# keep the colour the screen shows there before any overlay.
toolbar_point="$(px $((rx + 3))) $(px $bar_y)"
middle_point="$(px $((rx + rw / 2))) $(px $((ry + rh / 2)))"
# The picture as the screen shows it once it has settled (a compositing manager fades windows in).
picture=""
for _ in $(seq 50); do
  # shellcheck disable=SC2086
  seen=$(screen_pixel $middle_point)
  [ "$seen" = "$picture" ] && [ "$seen" != 208,32,208 ] && break
  picture=$seen
  sleep 0.2
done
# Where the toolbar before Record ended, beyond the recording toolbar's end, and a point above it between
# the region and the toolbar that nothing ever covers: both over the picture, so they must look alike.
left_over_point="$(px $((rx + 555))) $(px $bar_y)"
untouched_point="$(px $((rx + 555))) $(px $((ry + rh + 8)))"
# The desktop away from the region and its chrome, which the selection's shade (#1c1c1e at 56/255)
# dims to about 168,31,169, once: with a compositor the window paints the shade round the live screen;
# without one the frozen picture round the region comes shaded.
outside_point="$(px 1200) $(px 650)"
# The recording clock's dark chip, inside the region at its bottom-left corner: the recorder leaves the
# overlay out of its picture.
clock_point="$(px $((rx + 20))) $(px $((ry + rh - 32)))"
dark() { awk -F, '{ exit !($1 < 80 && $2 < 80 && $3 < 80) }' <<<"$1"; }
shaded_desktop() { awk -F, '{ exit !($1 >= 163 && $1 <= 174 && $2 >= 26 && $2 <= 36 && $3 >= 163 && $3 <= 174) }' <<<"$1"; }

# Each look reads one picture of the screen, in raw 8-bit RGB: a screen of four times 1080p read once a
# point would keep a loaded machine busy for seconds a look.
read -r screen_width screen_height <<<"$(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')"
look_at_screen() { import -window root -depth 8 "rgb:$work/look.rgb"; }
seen() { od -An -tu1 -j $((($2 * screen_width + $1) * 3)) -N3 "$work/look.rgb" | awk '{ print $1 "," $2 "," $3 }'; }
# What is missing from the recording overlay now, or nothing.
missing() {
  local at
  look_at_screen
  for at in "${outline_points[@]}"; do
    # shellcheck disable=SC2086
    [ "$(seen $at)" = "$accent" ] || { echo "the outline at $at shows $(seen $at)"; return; }
  done
  # shellcheck disable=SC2086
  [ "$(seen $toolbar_point)" != 208,32,208 ] || { echo "the toolbar at $toolbar_point shows the desktop"; return; }
  # shellcheck disable=SC2086
  dark "$(seen $clock_point)" || { echo "the clock at $clock_point shows $(seen $clock_point)"; return; }
  # shellcheck disable=SC2086
  shaded_desktop "$(seen $outside_point)" || { echo "outside the region, $outside_point shows $(seen $outside_point), not the shaded desktop"; return; }
  # shellcheck disable=SC2086
  [ "$(seen $middle_point)" = "$picture" ] || { echo "the region's middle shows $(seen $middle_point), not $picture"; return; }
  # shellcheck disable=SC2086
  [ "$(seen $left_over_point)" = "$(seen $untouched_point)" ] ||
    echo "where the toolbar before Record ended, $left_over_point shows $(seen $left_over_point), not $(seen $untouched_point)"
}

xdotool key alt+1
wait_for_count '"event":"reveal"' 1 30
xdotool mousemove "$(px $rx)" "$(px $ry)" mousedown 1 mousemove "$(px $((rx + 10)))" "$(px $((ry + 10)))" \
  mousemove "$(px $((rx + rw)))" "$(px $((ry + rh)))" mouseup 1
wait_for_count '"event":"commit"' 1
sleep 0.5
click_until_recording_view "$(px $((rx + 412)))" "$(px $bar_y)" 1
sleep 0.3
click_until_recording "$(px $((rx + 106)))" "$(px $bar_y)" 1
wait_for_recording_toolbar 1

# The overlay has shown itself once the first look, after the page has shown the recording, finds nothing
# missing; from then on, over the clock's next ticks, every look must find it whole.
for _ in $(seq 150); do [ -z "$(missing)" ] && break; sleep 0.1; done
for look in $(seq 0 12); do
  gap=$(missing)
  [ -z "$gap" ] || { convert -size "${screen_width}x${screen_height}" -depth 8 "rgb:$work/look.rgb" "$work/missing.png"; fail "look $look at scale $scale: $gap"; }
  sleep 0.25
done

# The region is the live screen, not the picture frozen when the capture began.
convert -size "$(px 200)x$(px 150)" xc:'#20c020' "$work/green.png"
show_picture record-scale-green "$work/green.png" "$(px 420)" "$(px 300)"
for _ in $(seq 150); do
  # shellcheck disable=SC2086
  [ "$(screen_pixel $middle_point)" = 32,192,32 ] && break
  sleep 0.1
done
# shellcheck disable=SC2086
[ "$(screen_pixel $middle_point)" = 32,192,32 ] ||
  { import -window root "$work/frozen.png"; fail "a window opened under the region does not show at scale $scale"; }

click_until_stopped "$(px $((rx + 106)))" "$(px $bar_y)" 1

# The playback view that follows keeps the desktop round the region shaded once, as the recording did.
sleep 1
for look in $(seq 0 7); do
  look_at_screen
  # shellcheck disable=SC2086
  shaded_desktop "$(seen $outside_point)" ||
    fail "look $look after the stop at scale $scale: outside the region, $outside_point shows $(seen $outside_point), not the shaded desktop"
  sleep 0.25
done
[ "$(count_log '"event":"panic"')" -eq 0 ] || fail "a panic"
echo "record scale $scale: ok"
