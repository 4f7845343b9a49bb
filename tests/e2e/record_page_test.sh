#!/usr/bin/env bash
# Recordings made from the page as a user makes them, one run of the program exporting each format:
#  1. the capture shortcut, a region over a picture window, the toolbar's Record entry, Record, a rectangle
#     drawn while recording, Stop; the playback view plays the clip (its time field moves on), both trim
#     handles are dragged inwards, GIF is chosen and Copy exports the trimmed range: the GIF on the
#     clipboard holds the red rectangle only from the moment it was drawn;
#  2. a second recording with a tone playing, trimmed; a Save as WebM cancelled in the save dialog, then a
#     Save as MP4 through it;
#  3. a third, trimmed and copied as WebM.
# Each file is read back by independent readers (gifsicle, ffprobe, mkvinfo, ffmpeg): format, codecs, size,
# duration against the trimmed range, frame count, the tone in the sound, and decoded frames against the
# picture that was on the screen.
source "$(dirname "$0")/lib.sh"

work="$TOVENIX_RUN_ROOT/work"
mkdir -p "$work"

# Four flat quadrants and a dark disc: flat colours survive every format's compression, and any shift,
# scaling or foreign pixel shows against them. No colour is near the rectangle's red.
convert -size 600x400 xc:'#f4f4f4' -fill '#2f5fbf' -draw 'rectangle 0,0 299,199' \
  -fill '#3f9f4f' -draw 'rectangle 300,200 599,399' -fill '#404040' -draw 'rectangle 300,0 599,199' \
  -fill '#202020' -draw 'circle 300,200 300,260' "$work/picture.png"
show_picture record-page-picture "$work/picture.png" 300 200
ffmpeg -v error -f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=60" -ac 2 "$work/tone.wav" ||
  fail "ffmpeg could not make the tone"

# The welcome tour opens centred, where it would lie over what this run captures.
mark_tour_seen
start_program_pointer_aside

# The region, in screen pixels (the test desktop runs at 96 dots per inch, so stage units are pixels).
rx=340 ry=240 rw=400 rh=300
# What every recording must show: the region as the screen shows it before any of our overlays.
import -window root -crop "${rw}x${rh}+${rx}+${ry}" +repage "$work/reference.png"
[ "$(identify -format '%k' "$work/reference.png")" -ge 4 ] || fail "the picture window is not under the region"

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
save_x=$((rx + 215))
copy_x=$((rx + 247))
# The trim bar: 12 px inside the region's sides, its handles 15 px above the region's bottom edge.
trim_y=$((ry + rh - 15))
trim_left=$((rx + 12))
trim_right=$((rx + rw - 12))

click_at() { click_and_leave "$1" "$2"; }
# The colour of one screen pixel as "r,g,b".
screen_pixel() {
  import -window root -crop "1x1+$1+$2" +repage -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:
}
# The picture of the finished toolbar's time field, as text that changes when the time does.
time_field() { import -window root -crop "58x30+${time_x}+$((bar_y - 15))" +repage -format '%#' info:; }
# A field of the last log line matching $1.
last_field() { grep -E "$1" "$(ops_log)" | tail -1 | grep -oE "\"$2\":[^,}]*" | cut -d: -f2 | tr -d '"'; }
# Whether $1 lies within [$2, $3].
within() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v >= lo && v <= hi) }'; }

# One second of the picture alone, then a rectangle drawn into the running recording.
draw_rectangle() {
  wait_for_recording_toolbar "$take"
  sleep 1
  click_until_logged $rect_tool_x $bar_y '"event":"record-pass".*"chrome":2' 1 20 "the rectangle tool"
  sleep 0.2
  # The overlay lets the pointer through to the desktop outside its toolbar and, with a tool chosen, takes
  # it over the region. The pointer comes from the desktop (where `click_at` left it) and presses the
  # moment it lands, before the host has sampled where it is: the press must still reach the overlay.
  xdotool mousemove 420 300 mousedown 1 mousemove 460 330 mousemove 560 420 sleep 0.1 mouseup 1
}

# Take number $1: select the region, enter record mode, record for $2 seconds (with the tone playing when
# $3 is "tone", after drawing the rectangle when it is "rectangle"), stop, and wait for the playback view.
take=0
record_take() {
  take=$1
  # The last take's overlay closes once its export has answered the page, which then asks for the close:
  # on a loaded machine that can come seconds after the export's log line, and the capture shortcut
  # pressed while the overlay is still open closes it instead of starting the next capture.
  [ "$take" -eq 1 ] || wait_for_count '"event":"close-done"' $((take - 1)) 60
  [ "${3:-}" != tone ] || play_tone "$work/tone.wav"
  xdotool key alt+1
  wait_for_count '"event":"reveal"' "$take" 30
  xdotool mousemove $rx $ry mousedown 1 mousemove $((rx + 10)) $((ry + 10)) mousemove $((rx + rw)) $((ry + rh)) mouseup 1
  wait_for_count "\"event\":\"commit\",\"x\":$rx.00,\"y\":$ry.00" "$take"
  sleep 0.5
  click_until_recording_view $capture_record_x $bar_y "$take"
  sleep 0.3
  click_at $record_x $bar_y
  wait_for_count '"event":"record-start",' "$take" 20
  [ "${3:-}" != rectangle ] || draw_rectangle
  sleep "$2"
  click_at $record_x $bar_y
  wait_for_count '"event":"record-stop",' "$take" 20
  # The playback view is up once the trim bar's range (the accent colour) lies along the region's bottom.
  for _ in $(seq 100); do [ "$(screen_pixel $((rx + rw / 2)) $trim_y)" = "51,136,255" ] && break; sleep 0.1; done
  [ "$(screen_pixel $((rx + rw / 2)) $trim_y)" = "51,136,255" ] || fail "take $take: the playback view did not open"
  clip_seconds=$(last_field '"event":"record-stop",' seconds)
}

# Both handles inwards: the start to a tenth of the clip, the end to nine tenths.
trim_inwards() {
  local span=$((trim_right - trim_left))
  xdotool mousemove $trim_left $trim_y sleep 0.1 mousedown 1 mousemove $((trim_left + span / 20)) $trim_y \
    mousemove $((trim_left + span / 10)) $trim_y sleep 0.1 mouseup 1
  xdotool mousemove $trim_right $trim_y sleep 0.1 mousedown 1 mousemove $((trim_right - span / 20)) $trim_y \
    mousemove $((trim_right - span / 10)) $trim_y sleep 0.1 mouseup 1
  sleep 0.3
}

# Entry $1 of the format menu (MP4, GIF, WebM): its 52 px entries open 6 px below the field, inside the
# menu's 1 px border and 4 px padding.
choose_format() {
  click_at $format_x $bar_y
  sleep 0.3
  click_at $((rx + 160)) $((bar_y + 15 + 6 + 5 + 52 * $1 + 26))
  sleep 0.3
}

# Save, then key $1 in the save dialog once it has the keyboard.
save_answering() {
  local dialog=""
  click_at $save_x $bar_y
  for _ in $(seq 300); do
    dialog=$(xdotool search --onlyvisible --name '^Save recording$' 2>/dev/null | head -1) || true
    [ -n "$dialog" ] && break
    sleep 0.1
  done
  [ -n "$dialog" ] || fail "the save dialog did not open"
  for _ in $(seq 100); do
    xdotool windowactivate "$dialog" 2>/dev/null || true
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$dialog" ] && break
    sleep 0.1
  done
  [ "$(xdotool getactivewindow)" = "$dialog" ] || fail "the save dialog did not take the keyboard"
  sleep 0.5
  xdotool key "$1"
}

# The file named by the clipboard's text/uri-list, which must end in .$1.
clipboard_file() {
  local uri
  uri=$(xclip -selection clipboard -t text/uri-list -o 2>/dev/null | head -1 | tr -d '\r')
  case "$uri" in file://*.$1) ;; *) fail "the clipboard holds no .$1 file: $uri" ;; esac
  python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(urllib.parse.urlparse(sys.argv[1]).path))' "$uri"
}

# The exported length (the log's seconds) must be the trimmed part of the clip: about four fifths of it.
check_trimmed() {
  within "$2" "$(awk -v c="$clip_seconds" 'BEGIN { print 0.6 * c }')" "$(awk -v c="$clip_seconds" 'BEGIN { print 0.95 * c }')" ||
    fail "$1: $2 s exported of a $clip_seconds s clip trimmed to four fifths"
}

# Copy in format $1 (gif, mp4, webm): sets `copied` to the file the clipboard names and `seconds` to the
# exported length, checked against the trimmed part of the clip.
copy_export() {
  local name=${1^^}
  click_at $copy_x $bar_y
  wait_for_count "\"event\":\"record-copy\".*\"format\":\"$1\"" 1 120
  copied=$(clipboard_file "$1")
  [ -s "$copied" ] || fail "the copied $name $copied is missing"
  seconds=$(last_field '"event":"record-copy"' seconds)
  check_trimmed "$name" "$seconds"
}

# How far (root mean square, 0..1) the decoded frame $2 is from the reference picture; far off fails $1.
check_shows_picture() {
  local size distance
  size=$(identify -format '%wx%h' "$2")
  [ "$size" = "${rw}x${rh}" ] || fail "$1: a frame of $size, not ${rw}x${rh}"
  distance=$({ compare -metric RMSE "$work/reference.png" "$2" null: 2>&1 || true; } | sed -E 's/.*\((.*)\)/\1/')
  echo "$1: $(basename "$2") differs from the screen by $distance"
  within "$distance" 0 0.04 || fail "$1: $(basename "$2") does not show the picture (distance $distance)"
}

# The sound track of $2 lasts the export's $3 seconds and carries the tone: nine in ten of its 100 ms steps
# that are not silent are the 1 kHz tone (a step that catches only the edge of a burst is not clean), and
# at least half a second is. (Under load the sound server hands a starting recording its stream late, and
# then in bursts: stretches of the recording itself are silent, so only the sound that is there is held to
# the tone.)
check_tone() {
  ffmpeg -v error -i "$2" -vn -ac 1 -ar 48000 -f f32le - >"$work/sound.f32"
  python3 - "$work/sound.f32" "$3" <<'PY' || fail "$1: the sound track is not the 1 kHz tone over the export's length"
import math, struct, sys
data = open(sys.argv[1], "rb").read()
count = len(data) // 4
everything = struct.unpack("<%df" % count, data)
def power(samples, hz):
    re = sum(s * math.cos(2 * math.pi * hz * i / 48000) for i, s in enumerate(samples))
    im = sum(s * math.sin(2 * math.pi * hz * i / 48000) for i, s in enumerate(samples))
    return (re * re + im * im) / len(samples)
loud = toned = 0
for at in range(0, count - 4800 + 1, 2400):
    samples = everything[at:at + 4800]
    if sum(s * s for s in samples) < 5:
        continue
    loud += 1
    toned += power(samples, 1000) > 20 * max(power(samples, 500), power(samples, 1500), 1e-9)
print("%.2f s of sound: %d of its 100 ms steps are loud, %d of them the tone" % (count / 48000, loud, toned))
sys.exit(0 if abs(count / 48000 - float(sys.argv[2])) <= 0.25 and toned >= 0.9 * loud and toned >= 10 else 1)
PY
}

# A stream field of file $3 read by ffprobe.
probe() { ffprobe -v error -select_streams "$1" -show_entries "$2" -of default=nw=1:nk=1 "$3"; }

# The video of $2 as ffprobe reads it: codec $3, the region's size, a duration within 0.15 s of the log's
# $4 seconds and, at 24 frames a second, a frame count for that length; its first and last frames show the
# picture.
check_video() {
  local name=$1 file=$2 codec=$3 seconds=$4 duration frames
  [ "$(probe v:0 stream=codec_name "$file")" = "$codec" ] || fail "$name: the video is $(probe v:0 stream=codec_name "$file"), not $codec"
  [ "$(probe v:0 stream=width "$file")x$(probe v:0 stream=height "$file")" = "${rw}x${rh}" ] || fail "$name: the video is not ${rw}x${rh}"
  duration=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$file")
  within "$duration" "$(awk -v s="$seconds" 'BEGIN { print s - 0.15 }')" "$(awk -v s="$seconds" 'BEGIN { print s + 0.15 }')" ||
    fail "$name: the file lasts $duration s, the export said $seconds s"
  frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of default=nw=1:nk=1 "$file")
  within "$frames" "$(awk -v s="$seconds" 'BEGIN { print int(24 * s * 0.9) }')" "$(awk -v s="$seconds" 'BEGIN { print int(24 * s) + 2 }')" ||
    fail "$name: $frames frames in $seconds s at 24 a second"
  echo "$name: $codec ${rw}x${rh}, $duration s, $frames frames"
  rm -f "$work"/video-*.png
  ffmpeg -v error -i "$file" -vsync 0 "$work/video-%04d.png"
  check_shows_picture "$name" "$work/video-0001.png"
  check_shows_picture "$name" "$(ls "$work"/video-*.png | tail -1)"
}

# ---- 1: GIF, copied ----
# Three seconds with the rectangle: the clip is long enough for the player's time to be seen moving.
record_take 1 3 rectangle
# The player runs from the start of the clip: its time field moves on (within ten seconds: the web
# engine's media pipeline can take several to start on a loaded two-core machine).
first=$(time_field)
changed=0
for _ in $(seq 100); do
  sleep 0.1
  [ "$(time_field)" != "$first" ] && changed=1 && break
done
[ "$changed" = 1 ] || fail "the playback time did not move on"
trim_inwards
choose_format 1
copy_export gif
gif=$copied
gifsicle --info "$gif" >"$work/gif-info.txt"
grep -q "logical screen ${rw}x${rh}" "$work/gif-info.txt" || fail "the GIF is not ${rw}x${rh}"
frames=$(grep -c '^  + image' "$work/gif-info.txt" || true)
# Ten frames a second, each shown for a tenth of a second, the range's end included.
within "$frames" "$(awk -v s="$seconds" 'BEGIN { print int(10 * s + 0.5) - 1 }')" "$(awk -v s="$seconds" 'BEGIN { print int(10 * s + 0.5) + 1 }')" ||
  fail "the GIF has $frames frames for $seconds s"
[ "$(grep -c 'delay 0.10s' "$work/gif-info.txt")" -eq "$frames" ] || fail "not every GIF frame lasts 0.10 s"

# The rectangle's left edge at x = 420 − 340 = 80, y = 300 − 240 + 40 = 100 in the region: red in the last
# frame, absent from the first (the trimmed clip starts before the rectangle was drawn), which shows the
# picture alone.
convert "$gif" -coalesce "$work/frame-%03d.png"
red_at() { convert "$1" -crop 5x5+78+98 +repage -fuzz 25% -fill black -opaque '#e15a4a' -fill white +opaque black -format '%[fx:int(100*(1-mean))]' info:; }
last=$(ls "$work"/frame-*.png | tail -1)
[ "$(red_at "$last")" -gt 0 ] || fail "the last frame shows no rectangle"
[ "$(red_at "$work/frame-000.png")" -eq 0 ] || fail "the first frame already shows the rectangle"
check_shows_picture GIF "$work/frame-000.png"
echo "GIF: ${rw}x${rh}, $frames frames for $seconds s of a $clip_seconds s clip"

# ---- 2: MP4, saved through the save dialog ----
record_take 2 4 tone
trim_inwards
# A first Save, as WebM, is cancelled in the dialog: the playback view stays, and a second Save, as MP4,
# takes the proposed name in the proposed folder.
choose_format 2
save_answering Escape
wait_for_count '"event":"record-save","saved":false,"cancelled":true,"format":"webm"' 1 30
choose_format 0
save_answering Return
wait_for_count '"event":"record-save".*"saved":true.*"format":"mp4"' 1 90
mapfile -t saved < <(find "$TOVENIX_RUN_ROOT/home" -type f -name '*.mp4')
[ "${#saved[@]}" -eq 1 ] || fail "the save left ${#saved[@]} MP4 files in the home folder: ${saved[*]}"
mp4=${saved[0]}
seconds=$(last_field '"event":"record-save"' seconds)
check_trimmed MP4 "$seconds"
[ "$(probe a:0 stream=codec_name "$mp4")" = aac ] || fail "the MP4 has no AAC sound track"
check_video MP4 "$mp4" h264 "$seconds"
check_tone MP4 "$mp4" "$seconds"

# ---- 3: WebM, copied ----
record_take 3 4 tone
trim_inwards
choose_format 2
copy_export webm
webm=$copied
mkvinfo "$webm" >"$work/mkvinfo.txt" || fail "mkvinfo could not read the WebM"
grep -q 'Document type: webm' "$work/mkvinfo.txt" || fail "the WebM's document type is not webm"
grep -q 'Codec ID: V_VP9' "$work/mkvinfo.txt" || fail "the WebM has no VP9 track"
grep -q 'Codec ID: A_OPUS' "$work/mkvinfo.txt" || fail "the WebM has no Opus track"
check_video WebM "$webm" vp9 "$seconds"
check_tone WebM "$webm" "$seconds"

assert_log_has_no_paths
echo "record page: ok (GIF, MP4 and WebM)"
