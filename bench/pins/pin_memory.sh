#!/usr/bin/env bash
# Memory of pins: the PSS of all the program's processes (host, web and network processes) idle, then
# with 1, 5 and 10 pins of a 1920x1080 picture, and after closing them all. The reference is the idle
# figure of the same run. Beside them it prints the floor of the same run: what an empty transparent
# view of a pin's size costs on its own (the empty_view helper, measured the same way before the
# program starts). Targets: the first pin within 10 MiB of that floor plus one decoded copy of its
# picture; after closing all, within 20 MiB of idle. Run it through scripts/desktop:
#
#   scripts/desktop --size 1920x1080x24 --binary build/src/tovenix -- \
#     bash bench/pins/pin_memory.sh build/bench/pins/empty_view
source "$(dirname "$0")/../../tests/e2e/lib.sh"

# The program's processes: the host and all its descendants.
tree_pids() {
  local queue=("$1") pid child
  while [ "${#queue[@]}" -gt 0 ]; do
    pid=${queue[0]}
    queue=("${queue[@]:1}")
    echo "$pid"
    for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do queue+=("$child"); done
  done
}
pss_of() { awk '/^Pss:/ { print $2 }' /proc/"$1"/smaps_rollup 2>/dev/null || echo 0; }
web_pids() {
  local pid
  for pid in $(tree_pids "$1"); do
    [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = WebKitWebProces ] && echo "$pid"
  done
}
# The PSS in KiB of all the program's processes; `parts` gets the figures of each kind in MiB: the
# host, the web processes that ran at idle (the main one), the others (those of pins), the network
# process, and whatever else (sandbox helpers).
declare -A parts
tree_pss() {
  local pid kind pss total=0
  parts=([host]=0 [web-main]=0 [web-other]=0 [network]=0 [other]=0)
  for pid in $(tree_pids "$1"); do
    pss=$(pss_of "$pid")
    case "$(cat /proc/"$pid"/comm 2>/dev/null)" in
      WebKitWebProces) if [[ " $idle_web " == *" $pid "* ]]; then kind=web-main; else kind=web-other; fi ;;
      WebKitNetworkPr) kind=network ;;
      *) if [ "$pid" = "$1" ]; then kind=host; else kind=other; fi ;;
    esac
    parts[$kind]=$((parts[$kind] + pss))
    total=$((total + pss))
  done
  echo "$total"
}
settled_pss() {
  sleep 4
  tree_pss "$1"
}
# Run in the current shell (not in a subshell), so `parts` is filled.
measure() {
  settled_pss "$1" >"$TOVENIX_RUN_ROOT/pss"
  pss=$(cat "$TOVENIX_RUN_ROOT/pss")
  split="host $((parts[host] / 1024)), main web $((parts[web-main] / 1024)), pin web $((parts[web-other] / 1024))"
  split+=", network $((parts[network] / 1024)), other $((parts[other] / 1024)) MiB"
}
idle_web=""
empty_view=$1

# ---- the floor: an empty transparent view of a pin window's size (a 1920x1080 picture and its band) ----
mkfifo "$TOVENIX_RUN_ROOT/empty-view.in"
"$empty_view" 1944 1104 <"$TOVENIX_RUN_ROOT/empty-view.in" >"$TOVENIX_RUN_ROOT/empty-view.out" &
viewer=$!
helpers+=("$viewer")
exec 3>"$TOVENIX_RUN_ROOT/empty-view.in"
for _ in $(seq 300); do grep -q idle "$TOVENIX_RUN_ROOT/empty-view.out" && break; sleep 0.1; done
grep -q idle "$TOVENIX_RUN_ROOT/empty-view.out" || fail "the empty view's helper did not start"
idle_web=$(web_pids "$viewer" | tr '\n' ' ')
measure "$viewer"
viewer_idle=$pss
echo go >&3
for _ in $(seq 300); do grep -q shown "$TOVENIX_RUN_ROOT/empty-view.out" && break; sleep 0.1; done
grep -q shown "$TOVENIX_RUN_ROOT/empty-view.out" || fail "the empty view did not show"
measure "$viewer"
floor=$((pss - viewer_idle))
echo "floor: an empty transparent view of 1944x1104 costs $((floor / 1024)) MiB ($split)"
exec 3>&-
kill "$viewer" 2>/dev/null || true
wait "$viewer" 2>/dev/null || true
idle_web=""
# One decoded copy of the picture: 1920 x 1080 pixels of 4 bytes.
picture=$((1920 * 1080 * 4 / 1024))

convert -size 1920x1080 plasma:fractal -seed 3 "$TOVENIX_RUN_ROOT/screen.png" 2>/dev/null ||
  convert -size 1920x1080 gradient:orange-navy "$TOVENIX_RUN_ROOT/screen.png"
xclip -selection clipboard -t image/png -i "$TOVENIX_RUN_ROOT/screen.png" &
helpers+=($!)

# A first start would open the welcome tour, which takes the keyboard: this run has seen it.
mkdir -p "$XDG_CONFIG_HOME/com.tovenix.desktop"
printf 'version=4\ntourSeen=true\n' >"$XDG_CONFIG_HOME/com.tovenix.desktop/settings.conf"
"$TOVENIX_BIN" &
app=$!
helpers+=("$app")
wait_for_log '"action":"install"'
xdotool mousemove 0 0
idle_web=$(web_pids "$app" | tr '\n' ' ')
measure "$app"
idle=$pss
echo "idle: $((idle / 1024)) MiB ($split)"

made=0
for target in 1 5 10; do
  while [ "$made" -lt "$target" ]; do
    xdotool key alt+w
    made=$((made + 1))
    for _ in $(seq 100); do [ "$(count_log '"event":"pin","type":"image","from":"clipboard"')" -ge "$made" ] && break; sleep 0.1; done
  done
  measure "$app"
  echo "pins: $target, total $((pss / 1024)) MiB, per pin $(((pss - idle) / 1024 / target)) MiB (target at most 40 MiB; $split)"
  if [ "$target" -eq 1 ]; then
    echo "first pin: $(((pss - idle) / 1024)) MiB beside floor + picture $(((floor + picture) / 1024)) MiB (target: within 10 MiB of it)"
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
echo "after closing all: $((pss / 1024)) MiB, $(((pss - idle) / 1024)) MiB above idle (target at most 20 MiB; $split)"
