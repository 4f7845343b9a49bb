# Helpers for end-to-end runs; sourced by each test inside scripts/desktop.
set -euo pipefail

# Processes a run starts (add their ids); every one is ended when the run exits.
helpers=()
trap 'for p in "${helpers[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT

ops_log() { echo "$(dirname "$TOVENIX_BIN")/ops.jsonl"; }

# Ends the run as failed: the screen as it was at the failure goes into the run's folder, which
# scripts/desktop then keeps with the log and the pictures the run read.
fail() {
  echo "FAIL: $*" >&2
  timeout 20 import -window root "$TOVENIX_RUN_ROOT/screen-at-failure.png" 2>/dev/null || true
  timeout 20 xwininfo -root -tree >"$TOVENIX_RUN_ROOT/windows-at-failure.txt" 2>&1 || true
  [ -f "$(ops_log)" ] && { echo "--- ops.jsonl" >&2; cat "$(ops_log)" >&2; }
  exit 1
}

# Waits up to $2 seconds (default 30: a loaded two-core machine can take many seconds over a step) for a
# line of the operations log matching the regex $1.
wait_for_log() {
  local pattern=$1 limit=${2:-30} waited=0
  until grep -Eq "$pattern" "$(ops_log)" 2>/dev/null; do
    sleep 0.1
    waited=$((waited + 1))
    [ "$waited" -lt $((limit * 10)) ] || fail "no log line matching $pattern within ${limit}s"
  done
}

# Shows picture $2 in a window titled $1 at +$3+$4 (ImageMagick's viewer) and waits until it is mapped.
show_picture() {
  display -title "$1" -geometry "+$3+$4" "$2" &
  helpers+=($!)
  for _ in $(seq 50); do xdotool search --name "$1" >/dev/null 2>&1 && break; sleep 0.1; done
}

# A process and all its descendants, the process first (the program's web processes among them).
tree_pids() {
  local queue=("$1") pid child
  while [ "${#queue[@]}" -gt 0 ]; do
    pid=${queue[0]}
    queue=("${queue[@]:1}")
    echo "$pid"
    for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do queue+=("$child"); done
  done
}

# One line per process of the tree under $1: "pid name pss-kib private-kib private-dirty-kib". The
# proportional figure charges each process a share of the library pages it maps with every other process
# on the machine, so it moves when unrelated programs start or end; the private figure (pages no other
# process maps) does not, and is printed beside it. Its clean part is mostly code read from files, which
# the kernel drops and reads again as the page cache needs: the dirty part, memory the process wrote
# itself, moves only with what the process does. A process that ends between the listing and the reading
# (a short-lived helper) is left out; the function always succeeds, so such a process does not end the run.
process_memory() {
  local pid figures name
  for pid in $(tree_pids "$1"); do
    figures=$(awk '/^Pss:/ { p = $2 } /^Private_(Clean|Dirty):/ { q += $2 } /^Private_Dirty:/ { d = $2 }
      END { if (p != "") print p, q, d }' \
      "/proc/$pid/smaps_rollup" 2>/dev/null || true)
    name=$(tr ' ' _ <"/proc/$pid/comm" 2>/dev/null) || continue
    [ -n "$figures" ] && printf '%s %s %s\n' "$pid" "$name" "$figures"
  done
  return 0
}

# Starts the program, waits until it has installed its shortcuts, and moves the pointer into the
# screen's corner, away from the windows and regions the run will use, letting the desktop settle.
start_program_pointer_aside() {
  "$TOVENIX_BIN" &
  helpers+=($!)
  wait_for_log '"action":"install"'
  xdotool mousemove 5 5
  sleep 1
}

# Starts the empty-view helper $1 (a bare web view of $2 x $3 pixels that loads the page each input line
# names) and waits until it is idle: its pid is left in `viewer`, its input is file descriptor 3 and
# what it says goes to $TOVENIX_RUN_ROOT/empty-view.out.
start_empty_view() {
  mkfifo "$TOVENIX_RUN_ROOT/empty-view.in"
  "$1" "$2" "$3" <"$TOVENIX_RUN_ROOT/empty-view.in" >"$TOVENIX_RUN_ROOT/empty-view.out" &
  viewer=$!
  helpers+=("$viewer")
  exec 3>"$TOVENIX_RUN_ROOT/empty-view.in"
  for _ in $(seq 300); do grep -q idle "$TOVENIX_RUN_ROOT/empty-view.out" && break; sleep 0.1; done
  grep -q idle "$TOVENIX_RUN_ROOT/empty-view.out" || fail "the empty view's helper did not start"
}

# A logical length in physical pixels at the desktop's scale (scripts/desktop), rounded half up as the
# program rounds.
px() { awk -v v="$1" -v s="${TOVENIX_DESKTOP_SCALE:-1}" 'BEGIN { printf "%d", v * s + 0.5 }'; }

# The colour of one screen pixel as "r,g,b".
screen_pixel() {
  import -window root -crop "1x1+$1+$2" +repage -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:
}

# The markup tools of the capture toolbar under the selection (rx ry rw rh) dragged on a desktop of scale 1:
# the toolbar sits 14 px below the selection; its 30 px buttons follow its 1 px border and 4 px padding,
# 2 px apart. tool_x is the middle of button $1, tool_y the middle of the buttons' row.
tool_x() { echo $((rx + 1 + 4 + 15 + $1 * 32)); }
tool_y() { echo $((ry + rh + 14 + 1 + 4 + 15)); }
# Clicks at ($1, $2), then moves the pointer away, to ($3, $4) or 1700 60. The move waits half a second:
# sent at once, it can reach the page before the release on a loaded machine, and the page then sees
# the press on the button and the release far from it, which is no click.
click_and_leave() {
  xdotool mousemove "$1" "$2" sleep 0.1 click 1 sleep 0.5 mousemove "${3:-1700}" "${4:-60}"
}

# Chooses the tool of button $1 and waits until the page shows the button pressed (the wash colour beside
# its icon): on a loaded machine the page may take a while to take the press. The pointer leaves the button
# at once: its tooltip is a window of its own that would take a later click, and hovering also washes it.
choose_tool() {
  click_and_leave "$(tool_x "$1")" "$(tool_y)"
  for _ in $(seq 100); do [ "$(screen_pixel $(($(tool_x "$1") - 12)) "$(tool_y)")" = "232,241,255" ] && return; sleep 0.1; done
  fail "the page did not take tool $1"
}
# Waits until the host has heard of $1 mark changes in the run.
count_marks() { count_log '"event":"(draw|rectangle|undo)"'; }
wait_for_marks() {
  for _ in $(seq 300); do [ "$(count_marks)" -ge "$1" ] && return; sleep 0.1; done
  fail "the host did not hear of mark change $1"
}

count_log() { grep -Ec "$1" "$(ops_log)" 2>/dev/null || true; }

# Waits up to $3 seconds (default 30) until at least $2 lines of the operations log match the regex $1.
wait_for_count() {
  local pattern=$1 wanted=$2 limit=${3:-30}
  for _ in $(seq $((limit * 10))); do
    [ "$(count_log "$pattern")" -ge "$wanted" ] && return
    sleep 0.1
  done
  fail "fewer than $wanted log lines matching $pattern within ${limit}s"
}

# No line of the operations log may carry a path.
# The end of a hint run: the toast $1, shown by the hint logged at $2 ms, went away at $3 ms (empty when it
# never did) no sooner than 2.2 s after, was only hidden (kept for the next hint), and the program $4 then
# exits cleanly on SIGTERM.
finish_hint_run() {
  local toast=$1 hint_ms=$2 gone_ms=$3 app=$4 elapsed code=0
  [ -n "$gone_ms" ] || fail "the hint window is still visible 30 s later"
  elapsed=$((gone_ms - hint_ms))
  [ "$elapsed" -ge 2150 ] || fail "the hint window hid after ${elapsed} ms, before 2.2 s"
  xwininfo -id "$toast" | grep -q 'Map State: IsUnMapped' || fail "the hint window is not merely hidden"
  kill -TERM "$app"
  wait "$app" || code=$?
  [ "$code" -eq 0 ] || fail "the program exited with $code after SIGTERM"
  assert_log_has_no_paths
  echo "hint: ok (hidden ${elapsed} ms after the hint)"
}

assert_log_has_no_paths() {
  if grep -E '"(/|~/)|[[:space:]:=(](/home|/tmp|/root|/usr)/' "$(ops_log)"; then fail "a log line carries a path"; fi
}

# Has another program (the grab helper named by TOVENIX_GRAB_KEY) take the hot key $1, and waits until
# it holds it.
hold_key_elsewhere() {
  [ -x "${TOVENIX_GRAB_KEY:-}" ] || fail "TOVENIX_GRAB_KEY does not name the grab helper"
  local out="$TOVENIX_RUN_ROOT/grab-$1.out"
  "$TOVENIX_GRAB_KEY" "$1" >"$out" &
  helpers+=($!)
  for _ in $(seq 300); do grep -q ready "$out" 2>/dev/null && break; sleep 0.1; done
  grep -q ready "$out" || fail "the grab helper did not take $1"
}

# The bus name on which the program ($1, its process id) exports its tray menu, found the way the
# desktop's tray host finds it; empty when it is not there within 30 s.
tray_menu_bus_name() {
  local app=$1 names owner
  for _ in $(seq 300); do
    names=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.ListNames | grep -o "':1\.[0-9]*'" | tr -d "'")
    for name in $names; do
      owner=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null | grep -o '[0-9]\+' | tail -1) ||
        continue
      [ "$owner" = "$app" ] || continue
      if gdbus call --session --timeout 2 --dest "$name" --object-path /org/ayatana/NotificationItem/menu/Menu \
        --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []' >/dev/null 2>&1; then
        echo "$name"
        return
      fi
    done
    sleep 0.1
  done
}

# The whole tray menu of the program on bus name $1, as the tray host reads it.
tray_menu_layout() {
  gdbus call --session --dest "$1" --object-path /org/ayatana/NotificationItem/menu/Menu \
    --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []'
}

# Clicks the tray menu item labelled $2 of the program on bus name $1, as the tray host does.
click_tray_item() {
  local bus=$1 label=$2 menu=/org/ayatana/NotificationItem/menu/Menu layout id
  layout=$(tray_menu_layout "$bus")
  id=$(grep -o "<([0-9]*, {[^}]*'label': <'$label'>" <<<"$layout" | grep -o '^<([0-9]*' | tr -dc '0-9')
  [ -n "$id" ] || fail "no tray item labelled $label"
  gdbus call --session --dest "$bus" --object-path "$menu" --method com.canonical.dbusmenu.Event -- \
    "$id" clicked '<int32 0>' 0 >/dev/null || fail "the tray menu refused the click on $label"
}

# The program's settings as of a user who has seen the welcome tour: a first start would open the
# tour, which takes the keyboard and covers the screen.
mark_tour_seen() {
  mkdir -p "$XDG_CONFIG_HOME/com.tovenix.desktop"
  printf 'version=4\ntourSeen=true\n' >"$XDG_CONFIG_HOME/com.tovenix.desktop/settings.conf"
}

# Reads one figure in milliseconds a line and prints the median, least and most for the series named $1.
# A round without a figure (a probe's "timeout" or "already shown") is counted, not hidden.
report_rounds() {
  local name=$1
  sort -n | awk -v name="$name" '$1 ~ /^[0-9.]+$/ { v[++n] = $1; next } { missed++ } END {
    left = missed ? sprintf(" (%d rounds without a figure)", missed) : ""
    if (n == 0) { print name ": no figures" left; exit }
    printf "%s: median %s ms, min %s ms, max %s ms over %d rounds%s\n", name, v[int((n + 1) / 2)], v[1], v[n], n, left
  }'
}

# Starts the tall scrolling test page ($TOVENIX_SCROLL_PAGE) and waits until it says where it is. Sets
# work, page (its process) and the page's area (ax ay aw ah).
start_scroll_page() {
  work="$TOVENIX_RUN_ROOT/work"
  mkdir -p "$work"
  [ -x "${TOVENIX_SCROLL_PAGE:-}" ] || fail "TOVENIX_SCROLL_PAGE does not name the scrolling page"
  "$TOVENIX_SCROLL_PAGE" >"$work/page.out" &
  page=$!
  helpers+=($page)
  # It reports once the server has mapped it and its place holds: a loaded machine can take many seconds.
  for _ in $(seq 300); do grep -q '^area ' "$work/page.out" 2>/dev/null && break; sleep 0.1; done
  read_page_area
}
# Where the page's visible area is now: the last place it reported (it reports every move).
read_page_area() {
  read -r _ ax ay aw ah < <(grep '^area ' "$work/page.out" | tail -n 1) || fail "the page did not report where it is"
}

# The program started beside the tall scrolling test page ($TOVENIX_SCROLL_PAGE), which start_scroll_page
# has started: sets the selection (sx sy sw sh) that the long-capture runs drag, 300 x 360 inside the
# page's visible area.
start_program_beside_scroll_page() {
  # The welcome tour would open beside the page and could take the keys the runs send to the capture.
  mark_tour_seen
  "$TOVENIX_BIN" &
  helpers+=($!)
  wait_for_log '"action":"install"'
  xdotool mousemove 5 5
  sleep 1
  read_page_area
  sx=$((ax + 20)) sy=$((ay + 20)) sw=300 sh=360
  [ $((sy + sh)) -lt $((ay + ah)) ] || fail "the page is too short on this screen: $ah rows"
}

# Drags the selection (sx sy sw sh) in the $1-th capture of the run.
select_on_scroll_page() {
  local captures=$1
  xdotool key alt+1
  wait_for_count '"event":"reveal"' "$captures" 30
  xdotool mousemove $sx $sy mousedown 1 mousemove $((sx + 10)) $((sy + 10)) mousemove $((sx + sw)) $((sy + sh)) mouseup 1
  wait_for_count "\"event\":\"commit\",\"x\":$sx.00,\"y\":$sy.00,\"width\":$sw.00,\"height\":$sh.00" "$captures" 30
  sleep 0.5
}

# The main toolbar sits 14 px below the selection at its left edge: 5 px of frame, seven tools, a
# divider, undo, redo and a divider come before the text button (30 px buttons 2 px apart, dividers
# 11 px wide); the long-capture button follows it.
toolbar_y() { echo $((sy + sh + 14 + 20)); }
ocr_button_x() { echo $((sx + 334)); }
long_button_x() { echo $((sx + 366)); }

# Presses the toolbar's long-capture button in the $1-th capture of the run and waits until it stitches.
press_long_capture() {
  xdotool mousemove "$(long_button_x)" "$(toolbar_y)" click 1
  wait_for_count '"event":"long-start","vertical":true' "$1" 30
  sleep 1
}

# Turns the wheel twelve notches inside the selection: the overlay lets it through to the page, which
# scrolls beneath.
turn_wheel_in_selection() {
  xdotool mousemove $((sx + sw / 2)) $((sy + sh / 2))
  sleep 0.5
  for _ in $(seq 12); do
    xdotool click 5
    sleep 0.25
  done
}

# Ends the long capture under way with Enter, once at least three frames were stitched, and reads the
# picture it copies: sets appended (the frames stitched), the clipboard's PNG at $work/clip.png and its
# size (cw ch).
copy_long_capture() {
  appended=$(count_log '"event":"long-stitch","push":"appended"')
  [ "$appended" -ge 3 ] || fail "only $appended frames were stitched"
  xdotool key Return
  wait_for_log '"event":"copy","width":[0-9]+,"height":[0-9]+' 30
  xclip -selection clipboard -t image/png -o >"$work/clip.png" || fail "no PNG on the clipboard"
  read -r cw ch < <(identify -format '%w %h\n' "$work/clip.png")
}

# A long capture under way, as a user starts one over the tall scrolling test page: the page started
# (its whole content written to $work/content.png first), the program started, the selection dragged,
# the toolbar's long-capture button pressed and the wheel turned twelve notches inside the selection.
# Sets what start_scroll_page and start_program_beside_scroll_page set.
begin_long_capture_on_scroll_page() {
  start_scroll_page
  "$TOVENIX_SCROLL_PAGE" --dump "$work/content.png" || fail "the page could not write its content"
  start_program_beside_scroll_page
  select_on_scroll_page 1
  press_long_capture 1
  turn_wheel_in_selection
}

# Clicks at ($1, $2) until the log holds $4 lines matching $3, clicking again after $5 seconds without;
# $6 names what the click is for. On a machine starved for longer than click_and_leave waits, the
# release can still come after the pointer has left the button, which is no click.
click_until_logged() {
  local attempt
  for attempt in 1 2 3; do
    click_and_leave "$1" "$2"
    for _ in $(seq $(($5 * 10))); do
      [ "$(count_log "$3")" -ge "$4" ] && return
      sleep 0.1
    done
    echo "nothing from click $attempt on $6 after $5 s"
  done
  fail "$6 did nothing"
}

# Clicks the recording toolbar's Record at ($1, $2) until the log holds $3 starts. A click that was only
# late then stops the recording again, which a caller that counts recordings cannot accept.
click_until_recording() { click_until_logged "$1" "$2" '"event":"record-start",' "$3" 20 Record; }

# Waits until the page shows the toolbar of recording number $1: the host logs the start before the page
# has its answer, and until the page has drawn the recording's toolbar (without the Audio button, so the
# tools sit further left) a click aimed at a tool lands on what stood there before. The page sends the
# pass-through for the new toolbar once it is drawn.
wait_for_recording_toolbar() {
  wait_for_count '"stage":"start-ack"' "$1" 30
  local acked
  acked=$(grep -n '"stage":"start-ack"' "$(ops_log)" | sed -n "${1}p" | cut -d: -f1)
  for _ in $(seq 300); do
    tail -n +"$acked" "$(ops_log)" | grep -q '"stage":"passthrough"' && return
    sleep 0.1
  done
  fail "the page did not show the toolbar of recording $1"
}

# Clicks the recording toolbar's Stop at ($1, $2) until the log holds $3 stops. A click that was only
# late then starts a new recording after the stop, which only a caller that ends there can accept.
click_until_stopped() { click_until_logged "$1" "$2" '"event":"record-stop",' "$3" 20 Stop; }

# Clicks the capture toolbar's Record entry at ($1, $2) until the recording view has opened $3 times in
# the run. On a loaded machine the toolbar may not take clicks yet right after the selection is
# committed, and a click that lands before it is lost. By the second click the entry's place is part of
# the recording toolbar, where a click changes nothing a take depends on.
click_until_recording_view() {
  click_until_logged "$1" "$2" '"stage":"enter","detail":"toolbar"' "$3" 10 "the Record entry"
}

# The loudest sample of 10 ms of what the desktop's sound card plays (its monitor).
monitor_peak() {
  { timeout 5 parec -d @DEFAULT_MONITOR@ --raw --format=s16le --channels=1 --rate=48000 --latency-msec=20 2>/dev/null || true; } |
    head -c 960 | python3 -c 'import struct, sys; d = sys.stdin.buffer.read(); print(max([abs(x) for x in struct.unpack("<%dh" % (len(d) // 2), d)] or [0]))'
}
# Plays the tone of file $1 and waits until the sound card carries it: the sound server may take seconds
# to start a stream, and a recording made meanwhile would begin silent.
# A loaded sound server can drop a starting stream: a player not heard within 20 s is started again, and
# after 90 s the run fails (each look at the monitor may itself take up to 5 s).
play_tone() {
  local end=$((SECONDS + 90)) restart=0
  while [ "$SECONDS" -lt "$end" ]; do
    if [ "$SECONDS" -ge "$restart" ]; then
      start_tone_player "$1"
      restart=$((SECONDS + 20))
    fi
    [ "$(monitor_peak)" -gt 1000 ] && return
    sleep 0.1
  done
  fail "the tone does not reach the sound card"
}
start_tone_player() {
  # One player at a time: two copies of the same tone can cancel each other out.
  if [ -n "${tone_player:-}" ]; then
    kill "$tone_player" 2>/dev/null || true
    for _ in $(seq 100); do pactl list short sink-inputs | grep -q . || break; sleep 0.1; done
  fi
  paplay "$1" &
  tone_player=$!
  helpers+=($!)
}
