#!/usr/bin/env bash
# Play in the playback view starts where the user put the player, in the real web view: a recording of a
# window whose colour changes every second, then
#  1. the trim start dragged to the middle of the clip, and Play;
#  2. Pause, a jump to 0:07 with the time field, and Play.
# The player's pictures are read off the screen while it plays: none of them may come from before the
# trim start (1) or before the chosen time (2), which a player that starts from 00:00 would show, and the
# colours must move on (it plays).
source "$(dirname "$0")/lib.sh"

work="$TOVENIX_RUN_ROOT/work"
mkdir -p "$work"
movie="${TMPDIR:-/tmp}/tovenix-$(id -u)/tovenix-record/tovenix-recording.mp4"

# Fourteen flat colours far apart, one a second, round and round: a recording shorter than fourteen
# seconds shows each colour once, so a colour tells the time it was recorded at.
palette=(ff0000 00ff00 0000ff ffff00 ff00ff 00ffff ffffff 800000 008000 000080 808000 800080 008080 ff8000)
for i in "${!palette[@]}"; do
  convert -size 600x400 "xc:#${palette[$i]}" "$work/colour-$(printf %02d "$i").png"
done
animate -title record-play-colours -delay 100 -geometry +300+200 "$work"/colour-*.png &
helpers+=($!)
for _ in $(seq 100); do xdotool search --name record-play-colours >/dev/null 2>&1 && break; sleep 0.1; done

# The welcome tour opens centred, where it would lie over what this run captures.
mark_tour_seen
start_program_pointer_aside

rx=340 ry=240 rw=400 rh=300
bar_y=$((ry + rh + 14 + 1 + 4 + 15))
capture_record_x=$((rx + 412))
record_x=$((rx + 106))
# Finished toolbar: Play, then the 58 px time field.
play_x=$((rx + 20))
time_x=$((rx + 37))
trim_y=$((ry + rh - 15))
trim_left=$((rx + 12))
trim_right=$((rx + rw - 12))
# A point of the player away from its trim bar.
seen_x=$((rx + rw / 2)) seen_y=$((ry + rh / 3))

# The palette's index nearest to colour "r,g,b", or -1 for none near (the player's black, a blend).
palette_index() {
  python3 - "$1" "${palette[@]}" <<'PY'
import sys
r, g, b = (int(v) for v in sys.argv[1].split(","))
best, index = None, -1
for i, code in enumerate(sys.argv[2:]):
    pr, pg, pb = int(code[0:2], 16), int(code[2:4], 16), int(code[4:6], 16)
    d = (r - pr) ** 2 + (g - pg) ** 2 + (b - pb) ** 2
    if best is None or d < best:
        best, index = d, i
print(index if best <= 40 ** 2 * 3 else -1)
PY
}
# The palette index the recording shows at $1 seconds, decoded from the file by ffmpeg.
recorded_index() {
  palette_index "$(ffmpeg -v error -ss "$1" -i "$movie" -frames:v 1 -vf "crop=2:2:$((rw / 2)):$((rh / 3))" \
    -f rawvideo -pix_fmt rgb24 - | od -An -tu1 | awk '{ printf "%d,%d,%d", $1, $2, $3 }')"
}
# How many seconds the colour of index $1 comes after the recording's first colour.
rank() { echo $((($1 - first + ${#palette[@]}) % ${#palette[@]})); }

# ---- a recording of about ten seconds ----
xdotool key alt+1
wait_for_count '"event":"reveal"' 1 30
xdotool mousemove $rx $ry mousedown 1 mousemove $((rx + 10)) $((ry + 10)) mousemove $((rx + rw)) $((ry + rh)) mouseup 1
wait_for_count "\"event\":\"commit\",\"x\":$rx.00,\"y\":$ry.00" 1
sleep 0.5
click_until_recording_view $capture_record_x $bar_y 1
sleep 0.3
click_and_leave $record_x $bar_y
wait_for_count '"event":"record-start",' 1 20
wait_for_recording_toolbar 1
sleep 10
click_and_leave $record_x $bar_y
wait_for_count '"event":"record-stop",' 1 20
grep -E '"event":"record-stop",' "$(ops_log)" | grep -q '"sealed":true' || fail "the recording did not finish sealed"
seconds=$(grep -E '"event":"record-stop",' "$(ops_log)" | tail -1 | grep -oE '"seconds":[0-9.]+' | cut -d: -f2)
first=$(recorded_index 0.2)
[ "$first" -ge 0 ] || fail "the recording does not show the coloured window"
echo "a $seconds s recording, starting on colour $first"
for _ in $(seq 100); do [ "$(screen_pixel $((rx + rw / 2)) $trim_y)" = "51,136,255" ] && break; sleep 0.1; done
[ "$(screen_pixel $((rx + rw / 2)) $trim_y)" = "51,136,255" ] || fail "the playback view did not open"

# Reads the player's pictures while it plays for up to $2 seconds after Play: fails as $1 when one shows
# a colour from before rank $3, passes once two later colours have shown.
watch_play_from() {
  local name=$1 limit=$2 lowest=$3 end=$((SECONDS + $2)) seen="" index r
  while [ "$SECONDS" -lt "$end" ]; do
    index=$(palette_index "$(screen_pixel $seen_x $seen_y)")
    [ "$index" -ge 0 ] || continue
    r=$(rank "$index")
    [ "$r" -ge "$lowest" ] || fail "$name: the player shows the picture of second $r, before second $lowest (seen: $seen)"
    case " $seen " in *" $r "*) ;; *) seen="$seen $r" ;; esac
    if [ "$(wc -w <<<"$seen")" -ge 3 ]; then
      echo "$name: played from second $lowest on (seen:$seen)"
      return
    fi
  done
  fail "$name: the player did not play on within $limit s (seen:$seen)"
}

# ---- 1: the trim start to the middle, then Play ----
span=$((trim_right - trim_left))
to=$((trim_left + span / 2))
xdotool mousemove $trim_left $trim_y sleep 0.1 mousedown 1 mousemove $((trim_left + span / 4)) $trim_y \
  mousemove $to $trim_y sleep 0.1 mouseup 1
xdotool mousemove 1700 60
# The page maps the bar's pixels to the clip's seconds.
trim_start=$(awk -v x=$((to - trim_left)) -v w=$span -v s="$seconds" 'BEGIN { printf "%.3f", x / w * s }')
# A picture of the frame before the trim start would be a player starting early by a frame, not from 00:00.
lowest=$(rank "$(recorded_index "$(awk -v t="$trim_start" 'BEGIN { print t - 0.15 }')")")
sleep 1
click_and_leave $play_x $bar_y
watch_play_from "Play after the trim (start $trim_start s)" 20 "$lowest"

# ---- 2: Pause, 0:07 in the time field, then Play ----
click_and_leave $play_x $bar_y
sleep 0.5
click_and_leave $((time_x + 29)) $bar_y
sleep 0.5
xdotool key ctrl+a type 0:07
xdotool key Return
sleep 1
lowest=$(rank "$(recorded_index 6.85)")
click_and_leave $play_x $bar_y
watch_play_from "Play after the jump to 0:07" 20 "$lowest"

assert_log_has_no_paths
echo "record play: ok"
