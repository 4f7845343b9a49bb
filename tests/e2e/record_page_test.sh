#!/usr/bin/env bash
# A recording made from the page as a user makes one: the capture shortcut, a region over a white window,
# the toolbar's Record entry, Record, a rectangle drawn while recording, Stop; the playback view plays the
# clip (its time field moves on), both trim handles are dragged inwards, GIF is chosen and Copy exports
# the trimmed range. The GIF on the clipboard holds the red rectangle only from the moment it was drawn.
source "$(dirname "$0")/lib.sh"

work="$TOVENIX_RUN_ROOT/work"
mkdir -p "$work"

convert -size 600x400 xc:white "$work/white.png"
show_picture record-page-white "$work/white.png" 300 200

"$TOVENIX_BIN" &
helpers+=($!)
wait_for_log '"action":"install"'
xdotool mousemove 5 5
sleep 1

# The region, in screen pixels (the test desktop runs at 96 dots per inch, so stage units are pixels).
rx=340 ry=240 rw=400 rh=300
# The toolbar row sits 14 px below the region; its buttons start after its 1 px border and 4 px padding.
bar_y=$((ry + rh + 14 + 1 + 4 + 15))
# Capture toolbar: seven tools, undo and redo, recognition with its mode menu, long capture, then Record.
capture_record_x=$((rx + 412))
# Recording toolbar: the 84 px frame-rate field, Record or Stop, Pause, (Audio before recording), the tools.
record_x=$((rx + 106))
rect_tool_x=$((rx + 183))
# Finished toolbar: Play, the 58 px time field, the 56 px format field, then Close, Save, Copy.
time_x=$((rx + 37))
format_x=$((rx + 125))
copy_x=$((rx + 247))
# The trim bar: 12 px inside the region's sides, its handles 15 px above the region's bottom edge.
trim_y=$((ry + rh - 15))
trim_left=$((rx + 12))
trim_right=$((rx + rw - 12))

click_at() { xdotool mousemove "$1" "$2" sleep 0.1 click 1 mousemove 1700 60; }
# The colour of one screen pixel as "r,g,b".
screen_pixel() {
  import -window root -crop "1x1+$1+$2" +repage -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:
}
# The picture of the finished toolbar's time field, as text that changes when the time does.
time_field() { import -window root -crop "58x30+${time_x}+$((bar_y - 15))" +repage -format '%#' info:; }

xdotool key alt+1
wait_for_log '"event":"reveal"' 10
xdotool mousemove $rx $ry mousedown 1 mousemove $((rx + 10)) $((ry + 10)) mousemove $((rx + rw)) $((ry + rh)) mouseup 1
wait_for_log "\"event\":\"commit\",\"x\":$rx.00,\"y\":$ry.00"
sleep 0.5

click_at $capture_record_x $bar_y
wait_for_log '"stage":"enter","detail":"toolbar"'
sleep 0.3
click_at $record_x $bar_y
wait_for_log '"event":"record-start"' 20
# One second of the white window alone, then the rectangle.
sleep 1
click_at $rect_tool_x $bar_y
sleep 0.2
xdotool mousemove 420 300 sleep 0.1 mousedown 1 mousemove 460 330 mousemove 560 420 sleep 0.1 mouseup 1
# Three seconds with the rectangle: the clip is long enough for the player's time to be seen moving.
sleep 3
click_at $record_x $bar_y
wait_for_log '"event":"record-stop"' 20
# The playback view is up once the trim bar's range (the accent colour) lies along the region's bottom.
for _ in $(seq 100); do [ "$(screen_pixel $((rx + rw / 2)) $trim_y)" = "51,136,255" ] && break; sleep 0.1; done
[ "$(screen_pixel $((rx + rw / 2)) $trim_y)" = "51,136,255" ] || fail "the playback view did not open"
# The player runs from the start of the clip: its time field moves on.
first=$(time_field)
changed=0
for _ in $(seq 40); do
  sleep 0.1
  [ "$(time_field)" != "$first" ] && changed=1 && break
done
[ "$changed" = 1 ] || fail "the playback time did not move on"

# Both handles inwards: the start to a tenth of the clip, the end to nine tenths.
span=$((trim_right - trim_left))
xdotool mousemove $trim_left $trim_y sleep 0.1 mousedown 1 mousemove $((trim_left + span / 20)) $trim_y \
  mousemove $((trim_left + span / 10)) $trim_y sleep 0.1 mouseup 1
xdotool mousemove $trim_right $trim_y sleep 0.1 mousedown 1 mousemove $((trim_right - span / 20)) $trim_y \
  mousemove $((trim_right - span / 10)) $trim_y sleep 0.1 mouseup 1
sleep 0.3

# GIF is the second of the format menu's 52 px entries; the menu opens 6 px below the field, inside its
# 1 px border and 4 px padding.
click_at $format_x $bar_y
sleep 0.3
click_at $((rx + 160)) $((bar_y + 15 + 6 + 5 + 52 + 26))
sleep 0.3
click_at $copy_x $bar_y
wait_for_log '"event":"record-copy".*"format":"gif"' 60

uri=$(xclip -selection clipboard -t text/uri-list -o 2>/dev/null | head -1 | tr -d '\r')
case "$uri" in file://*.gif) ;; *) fail "the clipboard holds no GIF file: $uri" ;; esac
gif=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(urllib.parse.urlparse(sys.argv[1]).path))' "$uri")
[ -s "$gif" ] || fail "the copied GIF $gif is missing"
frames=$(gifsicle --info "$gif" | grep -c '^  + image' || true)
[ "$frames" -ge 5 ] || fail "the GIF has $frames frames"

# The rectangle's left edge at x = 420 − 340 = 80, y = 300 − 240 + 40 = 100 in the region: red in the last
# frame, white in the first (the trimmed clip starts before the rectangle was drawn).
convert "$gif" -coalesce "$work/frame-%03d.png"
red_at() { convert "$1" -crop 5x5+78+98 +repage -fuzz 25% -fill black -opaque '#e15a4a' -fill white +opaque black -format '%[fx:int(100*(1-mean))]' info:; }
last=$(ls "$work"/frame-*.png | tail -1)
[ "$(red_at "$last")" -gt 0 ] || fail "the last frame shows no rectangle"
[ "$(red_at "$work/frame-000.png")" -eq 0 ] || fail "the first frame already shows the rectangle"
echo "record page: ok ($frames frames)"
