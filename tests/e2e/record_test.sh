#!/usr/bin/env bash
# A screen recording as a user makes one: the capture shortcut, a drag over a white window, the toolbar's
# Record button, then Record on the recording toolbar while a 1 kHz tone plays on the desktop's (null)
# sound card. At about 1.5 s a rectangle is drawn into the running recording; Stop ends it after about
# 3 s. The MP4 is then read back with ffprobe (codecs, size, frame rate, duration, both tracks) and its
# frames with ffmpeg: the rectangle is absent before it was drawn and present, once, afterwards, and the
# frames hold nothing of our own windows (no toolbar, no dimming, no selection frame): only the white
# window and the rectangle.
source "$(dirname "$0")/lib.sh"

work="$TOVENIX_RUN_ROOT/work"
mkdir -p "$work"
movie="${TMPDIR:-/tmp}/tovenix-$(id -u)/tovenix-record/tovenix-recording.mp4"

convert -size 600x400 xc:white "$work/white.png"
show_picture record-test-white "$work/white.png" 300 200

ffmpeg -v error -f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=60" -ac 2 "$work/tone.wav" ||
  fail "ffmpeg could not make the tone"

# The welcome tour opens centred, where it would lie over what this run captures.
mark_tour_seen
start_program_pointer_aside

# The region, in screen pixels (96 dots per inch: stage units are pixels). Even sizes keep the encoded
# picture the region's own size.
rx=340 ry=240 rw=400 rh=300
# Both toolbars sit 14 px below the region, behind a 1 px border and 4 px padding; buttons are 30 px, 2 px
# apart.
bar_y=$((ry + rh + 14 + 1 + 4 + 15))
# The capture toolbar's Record button (its place is measured: after the tools, undo, redo, recognition
# and its mode menu, and long capture).
capture_record_x=$((rx + 412))
# The recording toolbar: the 84 px frame-rate field, then Record (later Stop), Pause, the sound menu
# (gone while recording), a divider (2 + 11 + 2 px) and the mark-up tools, rectangle first.
rec_main_x=$((rx + 1 + 4 + 84 + 2 + 15))
rec_rect_x_recording=$((rx + 1 + 4 + 84 + 2 + 30 + 2 + 30 + 2 + 11 + 2 + 15))

xdotool key alt+1
wait_for_log '"event":"reveal"' 30
xdotool mousemove $rx $ry mousedown 1 mousemove $((rx + 10)) $((ry + 10)) mousemove $((rx + rw)) $((ry + rh)) mouseup 1
wait_for_log "\"event\":\"commit\",\"x\":$rx.00,\"y\":$ry.00,\"width\":$rw.00,\"height\":$rh.00"
sleep 0.5

click_until_recording_view "$capture_record_x" "$bar_y" 1
sleep 0.5

play_tone "$work/tone.wav"

now_ms() { date +%s%3N; }
# While recording, the overlay lets clicks through except over its toolbar (and inside the region while a
# tool draws); the pointer is sampled every 16 ms and the window switched on the main thread. A click
# waits until the overlay catches clicks where the pointer is.
wait_catching() {
  for _ in $(seq 100); do
    grep '"event":"record-pass"' "$(ops_log)" | tail -1 | grep -q '"pass":false' && return
    sleep 0.1
  done
  fail "the overlay did not take clicks at the pointer"
}
press() {
  xdotool mousemove "$1" "$2"
  wait_catching
  xdotool sleep 0.1 click 1
}
press "$rec_main_x" "$bar_y"
xdotool mousemove 1700 60
wait_for_log '"event":"record-start",' 20
started=$(grep -E '"event":"record-start",' "$(ops_log)" | head -1 | grep -oE '"t":[0-9]+' | cut -d: -f2)

# The rectangle, from (420, 300) to (580, 420) on the screen: (80, 60) to (240, 180) in the region.
wait_for_recording_toolbar 1
sleep 1.2
press "$rec_rect_x_recording" "$bar_y"
sleep 0.3
xdotool mousemove 420 300
wait_catching
before_draw=$(now_ms)
xdotool sleep 0.1 mousedown 1 mousemove 500 360 mousemove 580 420 sleep 0.1 mouseup 1
after_draw=$(now_ms)
xdotool mousemove 1700 60
sleep $((3 - (after_draw - started) / 1000 > 0 ? 3 - (after_draw - started) / 1000 : 1))

press "$rec_main_x" "$bar_y"
xdotool mousemove 1700 60
wait_for_log '"event":"record-stop",' 20
grep -E '"event":"record-stop",' "$(ops_log)" | grep -q '"sealed":true' || fail "the recording did not finish sealed"
[ -s "$movie" ] || fail "no recording at $movie"
cp "$movie" "$work/take.mp4"

# ---- the file, read back by ffprobe ----
probe() { ffprobe -v error -select_streams "$1" -show_entries "$2" -of default=nw=1:nk=1 "$work/take.mp4"; }
[ "$(probe v:0 stream=codec_name)" = h264 ] || fail "the video is not H.264"
[ "$(probe a:0 stream=codec_name)" = aac ] || fail "there is no AAC sound track"
[ "$(probe v:0 stream=width)x$(probe v:0 stream=height)" = "${rw}x${rh}" ] || fail "the video is not ${rw}x${rh}"
[ "$(probe v:0 stream=r_frame_rate)" = 24/1 ] || fail "the frame rate is $(probe v:0 stream=r_frame_rate), not 24"
[ "$(probe a:0 stream=sample_rate)" = 48000 ] || fail "the sound is not 48 kHz"
duration=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$work/take.mp4")
# The clip runs from the start (asked for before the record-start-try line) to the Stop, however slowly a
# loaded machine ran the steps between: at most until the recording was sealed (the record-stop line; a
# loaded machine hands the program the Stop click later than the run sends it), a frame of padding at
# the end.
line_time() { grep -E "$1" "$(ops_log)" | head -1 | grep -oE '"t":[0-9]+' | cut -d: -f2; }
asked=$(line_time '"event":"record-start-try",')
sealed=$(line_time '"event":"record-stop",')
longest=$(awk -v a="$asked" -v s="$sealed" 'BEGIN { print (s - a) / 1000 + 0.1 }')
awk -v d="$duration" -v l="$longest" 'BEGIN { exit !(d > 2.0 && d < l) }' ||
  fail "the recording lasts $duration s, not between 2 s and the $longest s from start to sealed"
echo "recording: ${rw}x${rh} H.264 at 24 fps with AAC, $duration s"

# The tone is in the sound track: the 1 kHz band carries most of its energy. (The first second is left
# out: the player's stream may still be starting.) And it is whole: in nearly every 10 ms of sound from
# then on, what is not the tone is below a thousandth of its power. A sample lost, doubled or zeroed
# between the sound's packets leaves a click there, and clicks every few packets are heard as a buzz.
ffmpeg -v error -i "$work/take.mp4" -vn -ac 1 -f f32le - >"$work/sound.f32"
python3 - "$work/sound.f32" <<'PY' || fail "the sound track does not carry the 1 kHz tone whole"
import math, struct, sys
data = open(sys.argv[1], "rb").read()
sound = struct.unpack("<%df" % (len(data) // 4), data)
# 100 ms of the first loud stretch from 2 s on: under load the sound server hands a starting recording
# its stream late, and then in bursts, so a fixed place may fall in a silent stretch.
loud = [at for at in range(96000, len(sound) - 4800, 2400) if sum(s * s for s in sound[at:at + 4800]) > 1]
samples = sound[loud[0]:loud[0] + 4800] if loud else sound[96000:96000 + 4800]
def power(hz):
    re = sum(s * math.cos(2 * math.pi * hz * i / 48000) for i, s in enumerate(samples))
    im = sum(s * math.sin(2 * math.pi * hz * i / 48000) for i, s in enumerate(samples))
    return (re * re + im * im) / len(samples)
total = sum(s * s for s in samples)
tone, off = power(1000), power(1500)
print("tone power %.3f, at 1.5 kHz %.6f, total %.3f" % (tone, off, total))
if not (total > 1 and tone > 100 * max(off, 1e-9)):
    sys.exit(1)
cos = [math.cos(2 * math.pi * 1000 * i / 48000) for i in range(480)]
sin = [math.sin(2 * math.pi * 1000 * i / 48000) for i in range(480)]
# Under load the sound card itself plays silent stretches (the player's stream runs dry on the server);
# a window at the edge of one holds the tone's start or end and is not a click. Only windows with sound
# on both sides are held to the tone: a sample lost or doubled inside the sound still shows there.
steps = range(48000, len(sound) - 480, 480)
loud = [sum(s * s for s in sound[start:start + 480]) >= 1e-3 for start in steps]
windows = noisy = 0
for i, start in enumerate(steps):
    if not (loud[i] and i > 0 and loud[i - 1] and i + 1 < len(loud) and loud[i + 1]):
        continue
    w = sound[start:start + 480]
    energy = sum(s * s for s in w)
    a = sum(s * c for s, c in zip(w, cos)) / 240
    b = sum(s * q for s, q in zip(w, sin)) / 240
    rest = sum((s - a * c - b * q) ** 2 for s, c, q in zip(w, cos, sin))
    windows += 1
    noisy += rest > 0.001 * energy
print("10 ms windows with the tone: %d, with clicks or noise: %d" % (windows, noisy))
sys.exit(0 if windows > 50 and noisy <= max(2, windows // 50) else 1)
PY

# ---- the frames ----
ffmpeg -v error -i "$work/take.mp4" -vsync 0 "$work/frame-%04d.png"
frames=$(ls "$work"/frame-*.png | wc -l)
[ "$frames" -ge 48 ] || fail "only $frames frames"
# The share (percent) of red pixels in the box WxH+X+Y of a frame.
red_share() {
  convert "$2" -crop "$1" +repage -fuzz 25% -fill black -opaque '#e15a4a' -fill white +opaque black \
    -format '%[fx:int(100*(1-mean))]' info:
}
# The rectangle's outline in the region: the left edge from (80, 60) to (80, 180).
has_rectangle() { [ "$(red_share 4x100+78+70 "$1")" -ge 40 ]; }
first=""
for n in $(seq 1 "$frames"); do
  f=$(printf '%s/frame-%04d.png' "$work" "$n")
  if has_rectangle "$f"; then first=$n; break; fi
done
[ -n "$first" ] || fail "no frame shows the rectangle"
first_ms=$(((first - 1) * 1000 / 24))
echo "the rectangle shows from frame $first (${first_ms} ms); drawn $((before_draw - started))..$((after_draw - started)) ms after the start"
# The page stamps the rectangle when the press begins; frames are on the recording clock from its start.
# Allowing the time the start took to answer and one frame either way, the rectangle must appear between
# the press and a moment after the release.
[ "$first_ms" -ge $((before_draw - started - 1000 / 24 - 500)) ] || fail "the rectangle shows before it was drawn"
[ "$first_ms" -le $((after_draw - started + 1000)) ] || fail "the rectangle shows too late"
last=$(printf '%s/frame-%04d.png' "$work" "$frames")
has_rectangle "$last" || fail "the last frame has lost the rectangle"

# Drawn once: inside the rectangle, away from its outline, stays white; its outline is one 2 px line, so a
# band across it holds red only near x = 80.
inside=$(convert "$last" -crop 100x80+110+80 +repage -format '%[fx:int(255*mean)]' info:)
[ "$inside" -ge 250 ] || fail "the inside of the rectangle is not white ($inside)"
[ "$(red_share 60x20+60+110 "$last")" -le 10 ] || fail "more red than one outline near the left edge"
# Nothing of ours: the corners (where the selection frame and its handles are drawn on the overlay) and
# a frame from before the rectangle are the white window's own white.
for f in "$work/frame-0002.png" "$last"; do
  for box in 6x6+0+0 6x6+$((rw - 6))+0 6x6+0+$((rh - 6)) 6x6+$((rw - 6))+$((rh - 6)) 200x40+100+220; do
    level=$(convert "$f" -crop "$box" +repage -format '%[fx:int(255*minima)]' info:)
    [ "$level" -ge 235 ] || fail "$(basename "$f") is not white at $box (darkest $level): one of our windows is in it"
  done
done
assert_log_has_no_paths
echo "record test passed"
