#!/usr/bin/env bash
# Processor time of a whole recording beside `ffmpeg -f x11grab` recording the same thing on the same
# desktop: a 1280 x 720 region of a moving picture at 24 frames per second with the desktop's sound
# (a 1 kHz tone), H.264 and AAC. Run it through scripts/desktop:
#
#   scripts/desktop --size 1920x1080x24 --binary build/src/tovenix -- \
#     bash bench/record/record_cpu.sh [seconds] [rounds]
#
# Ours counts every process of the program (the host and its web processes, the overlay's among them)
# from the moment the recording started to the Stop; ffmpeg (libx264 `veryfast`, AAC) is counted over
# the same length. The X server's time over each run is printed beside it: both read the screen from it.
# Figures are percent of one core. The program's own counts of dropped and repeated frames come from its
# operations log; ffmpeg's from its progress line.
#
# A round measures ffmpeg and ours (the program started afresh) back to back, ffmpeg first in odd rounds
# and ours first in even ones. The machine's speed drifts over a minute by as much as the difference
# being measured: each round's ratio compares two runs made side by side in time, the alternating order
# keeps a drift from favouring either, and the last line gives the median of the rounds' ratios (three
# rounds unless told).
#
# With TOVENIX_RECORD_PROFILE=<folder>, `perf record` samples each process of the program over the
# first round's measured span into <folder>/<name>-<pid>.data (the figures of that round carry perf's
# own cost).
source "$(dirname "$0")/../../tests/e2e/lib.sh"

seconds=${1:-20}
rounds=${2:-3}
work="$TOVENIX_RUN_ROOT/work"
mkdir -p "$work"
rx=300 ry=160 rw=1280 rh=720

ticks_per_second=$(getconf CLK_TCK)
# Processor ticks (user and system) of the given processes and their threads, those still running.
ticks_of() {
  local pid total=0
  for pid in "$@"; do
    total=$((total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0)))
  done
  echo "$total"
}
percent() { awk -v t="$1" -v s="$2" -v hz="$ticks_per_second" 'BEGIN { printf "%.1f", 100 * t / hz / s }'; }
xserver=$(pgrep -n -x Xvfb -P "$(ps -o ppid= $$ | tr -d ' ')" || pgrep -n -x Xvfb)

# The moving picture, a window the region covers exactly, and the tone on the desktop's sound card.
ffplay -loglevel error -f lavfi -i "testsrc2=size=${rw}x${rh}:rate=30" -noborder -left $rx -top $ry -an &
helpers+=($!)
ffmpeg -v error -f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=600" -ac 2 "$work/tone.wav" ||
  fail "ffmpeg could not make the tone"
paplay "$work/tone.wav" &
helpers+=($!)
for _ in $(seq 50); do pactl list short sink-inputs | grep -q . && break; sleep 0.1; done
monitor="$(pactl get-default-sink).monitor"
sleep 2

# ---- the reference ----
measure_reference() {
  /usr/bin/time -f "%U %S" -o "$work/reference.time" ffmpeg -v error -stats -y -f x11grab -framerate 24 -video_size ${rw}x${rh} -i "$DISPLAY+$rx,$ry" \
    -f pulse -i "$monitor" -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -t "$seconds" \
    "$work/reference.mp4" 2>"$work/reference.log" &
  local reference=$! x_before
  x_before=$(ticks_of "$xserver")
  wait "$reference" || fail "ffmpeg failed: $(tail -3 "$work/reference.log")"
  x_reference=$(($(ticks_of "$xserver") - x_before))
  reference_ticks=$(awk -v hz="$ticks_per_second" '{ printf "%d", ($1 + $2) * hz }' "$work/reference.time")
  reference_drops=$(tr '\r' '\n' <"$work/reference.log" | grep -oE 'drop=[ 0-9]+' | tail -1 | tr -dc 0-9)
  reference_frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of default=nw=1:nk=1 "$work/reference.mp4")
}

# ---- ours ----
# Sets our_ticks, measured, x_ours, per_process, stop_line and rate. `round` names the round's log;
# `profile` is the folder for perf's samples, or empty.
measure_ours() {
  local round=$1 profile=$2
  mark_tour_seen
  "$TOVENIX_BIN" &
  local program=$!
  helpers+=($program)
  wait_for_log '"action":"install"'
  xdotool mousemove 5 5
  sleep 1
  local bar_y=$((ry + rh + 14 + 1 + 4 + 15))
  local capture_record_x=$((rx + 412))
  local rec_main_x=$((rx + 1 + 4 + 84 + 2 + 15))
  xdotool key alt+1
  wait_for_log '"event":"reveal"' 60
  xdotool mousemove $rx $ry mousedown 1 mousemove $((rx + 10)) $((ry + 10)) mousemove $((rx + rw)) $((ry + rh)) mouseup 1
  wait_for_log "\"event\":\"commit\",\"x\":$rx.00,\"y\":$ry.00,\"width\":$rw.00,\"height\":$rh.00"
  sleep 0.5
  click_until_recording_view "$capture_record_x" "$bar_y" 1
  sleep 1
  xdotool mousemove "$rec_main_x" "$bar_y" sleep 0.3 click 1
  xdotool mousemove 1700 40
  wait_for_log '"event":"record-start",' 60
  # Each process's ticks when the recording started; one that starts later counts from its own start.
  local -A started_at
  local pid
  for pid in $(tree_pids "$program"); do started_at[$pid]=$(ticks_of "$pid"); done
  local x_before began
  x_before=$(ticks_of "$xserver")
  began=$(date +%s.%N)
  local profilers=()
  if [ -n "$profile" ]; then
    mkdir -p "$profile"
    for pid in $(tree_pids "$program"); do
      perf record -q -F 499 -g -p "$pid" -o "$profile/$(tr -dc 'A-Za-z0-9' </proc/$pid/comm)-$pid.data" \
        -- sleep "$seconds" 2>/dev/null &
      profilers+=($!)
    done
  fi
  sleep "$seconds"
  local profiler
  for profiler in "${profilers[@]}"; do wait "$profiler" || true; done
  x_ours=$(($(ticks_of "$xserver") - x_before))
  measured=$(awk -v b="$began" -v e="$(date +%s.%N)" 'BEGIN { print e - b }')
  our_ticks=0 per_process=""
  local spent
  for pid in $(tree_pids "$program"); do
    spent=$(($(ticks_of "$pid") - ${started_at[$pid]:-0}))
    our_ticks=$((our_ticks + spent))
    per_process+="$(cat /proc/$pid/comm 2>/dev/null) $(percent "$spent" "$measured") %, "
  done
  xdotool mousemove "$rec_main_x" "$bar_y" sleep 0.3 click 1 mousemove 1700 40
  wait_for_log '"event":"record-pipeline-stop",' 60
  stop_line=$(grep -E '"event":"record-pipeline-stop",' "$(ops_log)" | tail -1)
  rate=$(grep -oE '"fps":[0-9]+' <(grep -E '"event":"record-start",' "$(ops_log)" | tail -1) | cut -d: -f2 || true)
  # The next round starts the program afresh, with a log of its own, and nothing of this one left running.
  local tree
  tree=$(tree_pids "$program")
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  for _ in $(seq 50); do ps -o pid= -p "$(echo $tree | tr ' ' ',')" >/dev/null || break; sleep 0.1; done
  mv "$(ops_log)" "$work/ops-round-$round.jsonl"
}

field() { echo "$stop_line" | grep -oE "\"$1\":[0-9.]+" | cut -d: -f2; }

ratios=()
for round in $(seq "$rounds"); do
  profile=""
  if [ "$round" = 1 ]; then profile=${TOVENIX_RECORD_PROFILE:-}; fi
  if [ $((round % 2)) = 1 ]; then
    measure_reference
    measure_ours "$round" "$profile"
  else
    measure_ours "$round" "$profile"
    measure_reference
  fi
  echo "round $round of $rounds; load: $(cut -d' ' -f1-3 /proc/loadavg), cores: $(nproc)"
  echo "ffmpeg x11grab (libx264 veryfast + AAC): $(percent "$reference_ticks" "$seconds") % of a core," \
    "X server $(percent "$x_reference" "$seconds") %; $reference_frames frames written, ${reference_drops:-0} dropped"
  echo "ours (every process of the program):      $(percent "$our_ticks" "$measured") % of a core," \
    "X server $(percent "$x_ours" "$measured") %; $(field real) frames written, $(field duplicate) repeated," \
    "$(field dropped) dropped${rate:+ at $rate fps}"
  echo "ours per process: $per_process"
  ratio=$(awk -v o="$our_ticks" -v os="$measured" -v r="$reference_ticks" -v rs="$seconds" \
    'BEGIN { printf "%.2f", (o / os) / (r / rs) }')
  echo "ratio ours / ffmpeg: $ratio"
  ratios+=("$ratio")
done
echo "median ratio ours / ffmpeg over ${rounds} rounds: $(printf '%s\n' "${ratios[@]}" | sort -n |
  awk '{ v[NR] = $1 } END { printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }') (each: ${ratios[*]}; target 1.5 or less)"
