#!/usr/bin/env bash
# Memory of pins: the PSS and the private dirty memory of all the program's processes (host, web and
# network processes) idle, then with 1, 5 and 10 pins of a 1920x1080 picture, and after closing them all. The reference is the idle
# figure of the same run. Beside them it prints the floor of the same run: what an empty transparent
# view of a pin's size costs on its own (the empty_view helper, measured the same way before the
# program starts), composited as the program's transparent views are and, for comparison, painted
# without the compositor. Targets: the first pin within 10 MiB of that floor plus one decoded copy of its
# picture, each further pin at most twice its picture plus 10 MiB, after closing all within 20 MiB of
# idle. Each count of pins also shows where the memory lies in the host and the pins' web process, by
# kind of mapping, and what each further pin adds to each kind. With the pixel probe it also times the
# close-all window from Alt+4 with ten pins open (target: at most 300 ms). Run it through scripts/desktop
# on a screen that holds a 1920x1080 pin and its band:
#
#   scripts/desktop --size 2560x1440x24 --binary build/src/tovenix -- \
#     bash bench/pins/pin_memory.sh build/bench/pins/empty_view [build/bench/capture/pixel_probe]
source "$(dirname "$0")/../../tests/e2e/lib.sh"

# "PSS private-dirty" of a process in KiB. Other engineers' or programs' web processes map the same
# libraries and so move the proportional figure; the private dirty one (memory only this process wrote)
# does not, and is the one to compare pins by.
memory_of() {
  awk '/^Pss:/ { p = $2 } /^Private_Dirty:/ { d = $2 } END { print p + 0, d + 0 }' /proc/"$1"/smaps_rollup 2>/dev/null ||
    echo 0 0
}
web_pids() {
  local pid
  for pid in $(tree_pids "$1"); do
    [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = WebKitWebProces ] && echo "$pid"
  done
  # The loop's last test decides the status otherwise: a tree whose last process is no web process
  # would stop the run under `set -e`.
  return 0
}
# The PSS in KiB of all the program's processes (the private dirty sum goes to `dirty`); `parts` and
# `dirty_parts` get the figures of each kind: the host, the web processes that ran at idle (the main
# one), the others (those of pins), the network process, and whatever else (sandbox helpers).
declare -A parts dirty_parts
dirty=0
tree_pss() {
  local pid kind own private total=0
  parts=([host]=0 [web-main]=0 [web-other]=0 [network]=0 [other]=0)
  dirty_parts=([host]=0 [web-main]=0 [web-other]=0 [network]=0 [other]=0)
  dirty=0
  for pid in $(tree_pids "$1"); do
    read -r own private < <(memory_of "$pid")
    case "$(cat /proc/"$pid"/comm 2>/dev/null)" in
      WebKitWebProces) if [[ " $idle_web " == *" $pid "* ]]; then kind=web-main; else kind=web-other; fi ;;
      WebKitNetworkPr) kind=network ;;
      *) if [ "$pid" = "$1" ]; then kind=host; else kind=other; fi ;;
    esac
    parts[$kind]=$((parts[$kind] + own))
    dirty_parts[$kind]=$((dirty_parts[$kind] + private))
    total=$((total + own))
    dirty=$((dirty + private))
  done
  pss=$total
}
# Where a process's memory lies, by kind of mapping: the heap and other anonymous memory (pictures the
# host holds, a web process's composited layers and the buffers it composites them into), memory
# shared between processes (memfd and /dev/shm: the host's pictures its windows paint beneath their
# pages, and the buffers a web process hands the host to show) and the rest (files, libraries). Six
# figures in KiB for the process $1: anonymous, shared and files, each as PSS then private dirty.
mapping_figures() {
  awk '
    /^[0-9a-f]+-[0-9a-f]+ / { name = $6; kind = "files"
      if (name == "" || name ~ /^\[(heap|anon)/) kind = "anonymous"
      else if (name ~ /^\/memfd:|^\/dev\/shm|SYSV/) kind = "shared"
      next }
    /^Pss:/ { pss[kind] += $2 } /^Private_Dirty:/ { dirty[kind] += $2 }
    END { print pss["anonymous"] + 0, dirty["anonymous"] + 0, pss["shared"] + 0, dirty["shared"] + 0,
            pss["files"] + 0, dirty["files"] + 0 }' /proc/"$1"/smaps 2>/dev/null || echo 0 0 0 0 0 0
}
# The PSS in KiB of the memory all the program's processes made themselves (their anonymous and shared
# mappings): the part of the proportional figure that other programs' use of the same libraries does
# not move, so that idle and after closing all can be compared by PSS as well on a busy machine.
made_pss() {
  local pid a_p a_d s_p s_d f_p f_d total=0
  for pid in $(tree_pids "$1"); do
    read -r a_p a_d s_p s_d f_p f_d <<<"$(mapping_figures "$pid")"
    total=$((total + a_p + s_p))
  done
  echo "$total"
}
mapping_text() {
  local a_p a_d s_p s_d f_p f_d
  read -r a_p a_d s_p s_d f_p f_d <<<"$1"
  echo "anonymous $((a_p / 1024))/$((a_d / 1024)), shared $((s_p / 1024))/$((s_d / 1024)), files $((f_p / 1024))/$((f_d / 1024))"
}
# The split of the host and of the web processes that did not run at idle (those of pins), summed, into
# `map_line`; `host_map` and `pin_map` keep the figures for the per-pin split. Run in the current shell.
pin_process_split() {
  local pid figures
  host_map=$(mapping_figures "$1")
  pin_map="0 0 0 0 0 0"
  for pid in $(web_pids "$1"); do
    [[ " $idle_web " == *" $pid "* ]] && continue
    figures=$(mapping_figures "$pid")
    pin_map=$(paste -d' ' <(tr ' ' '\n' <<<"$pin_map") <(tr ' ' '\n' <<<"$figures") | awk '{ printf "%d ", $1 + $2 }')
  done
  map_line="host: $(mapping_text "$host_map"); pin web process: $(mapping_text "$pin_map") MiB PSS/private dirty"
}
# What each further pin adds to each part, from the figures at one pin ($1 host, $2 web) to those now,
# over $3 further pins: the host's pictures beneath the pages (its shared private memory), its heap
# (chiefly the copy of each view's page the engine keeps on the host's side, as large as the window, which
# it lets go for a view wholly covered a while), the web process's pages (each pin's page, and the one
# tip card the pins hand on: scripts, document, styles and paint updates; its anonymous memory) and
# what is shared beyond the pictures (cairo's upload memory, which the X server maps too, and buffers a
# web process hands the host).
per_pin_parts() {
  local h0 w0 h w
  read -r -a h0 <<<"$1"
  read -r -a w0 <<<"$2"
  read -r -a h <<<"$host_map"
  read -r -a w <<<"$pin_map"
  echo "  each further pin by part (private dirty unless said): pictures beneath the pages (host shared)" \
    "$(((h[3] - h0[3]) / 1024 / $3)) MiB, host heap (views' page copies) $(((h[1] - h0[1]) / 1024 / $3)) MiB," \
    "pages and the card (web anonymous) $(((w[1] - w0[1]) / 1024 / $3)) MiB," \
    "upload memory and handed buffers (shared PSS, web + host beyond the pictures)" \
    "$(((w[2] - w0[2] + h[2] - h0[2] - (h[3] - h0[3])) / 1024 / $3)) MiB"
}
# The program's windows of a kind, shown or not, by their size at scale 1: a pin of a 1920x1080 picture
# and a tip card. Each is a page of its own in the pins' web process.
windows_sized() {
  local id
  for id in $(xdotool search --name '^Tovenix$' 2>/dev/null); do
    xwininfo -id "$id" 2>/dev/null | grep -q "geometry $1" && echo "$id"
  done | wc -l
}
# Run in the current shell (not in a subshell), so `pss`, `dirty` and the parts are filled.
measure() {
  sleep 4
  tree_pss "$1"
  split="host $((parts[host] / 1024))/$((dirty_parts[host] / 1024)), main web $((parts[web-main] / 1024))/$((dirty_parts[web-main] / 1024))"
  split+=", pin web $((parts[web-other] / 1024))/$((dirty_parts[web-other] / 1024))"
  split+=", network $((parts[network] / 1024))/$((dirty_parts[network] / 1024)), other $((parts[other] / 1024)) MiB PSS/private dirty"
}
idle_web=""
empty_view=$1
# The pixel probe (bench/capture) times the close-all window's showing; without it that figure is left out.
probe=${2:-}

# ---- the floor: an empty transparent view of a pin window's size (a 1920x1080 picture and its band) ----
# The helper's idle view is measured first; the floor is what the pin-sized view adds. $1 is "plain" for
# a view painted without the compositor; `floor` and `floor_dirty` get the figures.
measure_floor() {
  rm -f "$TOVENIX_RUN_ROOT/empty-view.in" "$TOVENIX_RUN_ROOT/empty-view.out"
  mkfifo "$TOVENIX_RUN_ROOT/empty-view.in"
  "$empty_view" 1944 1104 ${1:+"$1"} <"$TOVENIX_RUN_ROOT/empty-view.in" >"$TOVENIX_RUN_ROOT/empty-view.out" &
  viewer=$!
  helpers+=("$viewer")
  exec 3>"$TOVENIX_RUN_ROOT/empty-view.in"
  for _ in $(seq 300); do grep -q idle "$TOVENIX_RUN_ROOT/empty-view.out" && break; sleep 0.1; done
  grep -q idle "$TOVENIX_RUN_ROOT/empty-view.out" || fail "the empty view's helper did not start"
  idle_web=$(web_pids "$viewer" | tr '\n' ' ')
  measure "$viewer"
  local viewer_idle=$pss viewer_idle_dirty=$dirty
  echo go >&3
  for _ in $(seq 300); do grep -q shown "$TOVENIX_RUN_ROOT/empty-view.out" && break; sleep 0.1; done
  grep -q shown "$TOVENIX_RUN_ROOT/empty-view.out" || fail "the empty view did not show"
  measure "$viewer"
  floor=$((pss - viewer_idle))
  floor_dirty=$((dirty - viewer_idle_dirty))
  exec 3>&-
  kill "$viewer" 2>/dev/null || true
  wait "$viewer" 2>/dev/null || true
  idle_web=""
}
measure_floor plain
echo "an empty transparent view of 1944x1104 painted without the compositor costs $((floor / 1024)) MiB PSS, $((floor_dirty / 1024)) MiB private dirty ($split)"
plain_dirty=$floor_dirty
measure_floor
echo "floor: an empty transparent view of 1944x1104 costs $((floor / 1024)) MiB PSS, $((floor_dirty / 1024)) MiB private dirty ($split);" \
  "its compositing alone $(((floor_dirty - plain_dirty) / 1024)) MiB private dirty"
# One decoded copy of the picture: 1920 x 1080 pixels of 4 bytes.
picture=$((1920 * 1080 * 4 / 1024))

convert -seed 3 -size 1920x1080 plasma:fractal "$TOVENIX_RUN_ROOT/screen.png" 2>/dev/null ||
  convert -size 1920x1080 gradient:orange-navy "$TOVENIX_RUN_ROOT/screen.png"
xclip -selection clipboard -t image/png -i "$TOVENIX_RUN_ROOT/screen.png" &
helpers+=($!)

# A first start would open the welcome tour, which takes the keyboard: this run has seen it.
mark_tour_seen
"$TOVENIX_BIN" &
app=$!
helpers+=("$app")
wait_for_log '"action":"install"'
xdotool mousemove 0 0
# The program goes on settling for some seconds after it starts (its overlay's page among the rest):
# the idle figure is taken once two reads 4 s apart differ by less than 2 MiB of private memory, at
# most a minute on, so that what settles late is not charged to the pins.
measure "$app"
for _ in $(seq 15); do
  before=$dirty
  measure "$app"
  [ $((dirty - before)) -lt 2048 ] && [ $((before - dirty)) -lt 2048 ] && break
done
# The web processes that run by now are the program's own (its overlay's among them): what pins add
# goes to the others.
idle_web=$(web_pids "$app" | tr '\n' ' ')
measure "$app"
idle=$pss
idle_made=$(made_pss "$app")
idle_dirty=$dirty
echo "idle: $((idle / 1024)) MiB PSS, $((idle_dirty / 1024)) MiB private dirty ($split)"

made=0
for target in 1 5 10; do
  while [ "$made" -lt "$target" ]; do
    xdotool key alt+w
    made=$((made + 1))
    for _ in $(seq 100); do [ "$(count_log '"event":"pin","type":"image","from":"clipboard"')" -ge "$made" ] && break; sleep 0.1; done
  done
  # Measured once every page has painted its picture: a page still loading has not yet made what it keeps.
  wait_for_count '"pin-painted"' "$made" 120
  measure "$app"
  made_now=$(made_pss "$app")
  echo "pins: $target, total $((pss / 1024)) MiB, per pin $(((pss - idle) / 1024 / target)) MiB PSS, $(((dirty - idle_dirty) / 1024 / target)) MiB private dirty ($split)"
  pin_process_split "$app"
  echo "  by mapping: $map_line"
  echo "  pages in the pins' web process: $(windows_sized 1944x1104) pins, $(windows_sized 280x164) tip cards"
  if [ "$target" -gt 1 ]; then
    echo "  each further pin: $(((pss - first_pss) / 1024 / (target - 1))) MiB PSS, $(((dirty - first_dirty) / 1024 / (target - 1))) MiB private dirty" \
      "beside twice its picture plus 10 MiB: $(((2 * picture + 10240) / 1024)) MiB;" \
      "PSS of the memory the program made (anonymous and shared mappings, which the libraries' share" \
      "does not move): $(((made_now - first_made) / 1024 / (target - 1))) MiB"
    per_pin_parts "$first_host_map" "$first_pin_map" $((target - 1))
  else
    first_pss=$pss first_dirty=$dirty first_made=$made_now first_host_map=$host_map first_pin_map=$pin_map
  fi
  if [ "$target" -eq 1 ]; then
    echo "first pin: $(((pss - idle) / 1024)) MiB PSS beside floor + picture $(((floor + picture) / 1024)) MiB;" \
      "$(((dirty - idle_dirty) / 1024)) MiB private dirty beside $(((floor_dirty + picture) / 1024)) MiB (target: within 10 MiB of it)"
  fi
done

# Close all: Alt+4 opens the confirmation (380x180); its Close All button is the blue one, found on
# the screen so that the click does not depend on the view's layout.
xdotool key alt+4
confirm=""
for _ in $(seq 50); do
  for id in $(xdotool search --onlyvisible --name '^Tovenix$' 2>/dev/null); do
    xwininfo -id "$id" | grep -q 'geometry 380x180' && confirm=$id
  done
  [ -n "$confirm" ] && break
  sleep 0.2
done
[ -n "$confirm" ] || fail "the close-all confirmation did not appear"
sleep 1
xdotool windowraise "$confirm"
sleep 0.3
left=$(xwininfo -id "$confirm" | sed -nE 's/.*Absolute upper-left X: *(-?[0-9]+).*/\1/p')
top=$(xwininfo -id "$confirm" | sed -nE 's/.*Absolute upper-left Y: *(-?[0-9]+).*/\1/p')
read -r bw bh bx by < <(import -window root -crop "380x180+$left+$top" +repage png:- |
  convert png:- -fuzz 12% -fill black +opaque 'srgb(51,136,255)' -trim -format '%w %h %X %Y\n' info:)
[ "${bw:-1}" -gt 10 ] || fail "no Close All button in the confirmation"
# The time from Alt+4 until the confirmation shows, with ten pins open: the window was answered once
# (Escape dismisses it), then the key comes again, pressed by the pixel probe, which waits for the
# Close All button's blue at its centre. Target: within 300 ms.
if [ -n "$probe" ]; then
  xdotool key Escape
  sleep 2
  shown_in=$("$probe" $((left + bx + bw / 2)) $((top + by + bh / 2)) 5000 --shows 3388ff --key alt+4 || echo "not shown")
  echo "close-all: shown ${shown_in} ms after Alt+4 with $made pins open (target at most 300 ms)"
  sleep 1
fi
xdotool mousemove --window "$confirm" $((bx + bw / 2)) $((by + bh / 2)) click 1
shown_pins() {
  xdotool search --onlyvisible --name '^Tovenix$' 2>/dev/null | while read -r id; do
    xwininfo -id "$id" | grep -q 'geometry 1944x1104' && echo "$id"
  done | wc -l
}
for _ in $(seq 100); do [ "$(shown_pins)" -eq 0 ] && break; sleep 0.2; done
[ "$(shown_pins)" -eq 0 ] || fail "the pins did not close"
# A web process of pins ends a moment after its last page.
for _ in $(seq 100); do
  [ "$(web_pids "$app" | wc -l)" -le "$(echo "$idle_web" | wc -w)" ] && break
  sleep 0.1
done
measure "$app"
echo "after closing all: $((pss / 1024)) MiB PSS, $(((pss - idle) / 1024)) MiB above idle; $(((dirty - idle_dirty) / 1024)) MiB private dirty above idle (target at most 20 MiB; $split)"
echo "  PSS of the memory the program made (anonymous and shared mappings): $((($(made_pss "$app") - idle_made) / 1024)) MiB above idle"  "(the libraries' share moves with other programs)"
echo "  host by mapping: $(mapping_text "$(mapping_figures "$app")") MiB PSS/private dirty"
