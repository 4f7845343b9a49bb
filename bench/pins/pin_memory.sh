#!/usr/bin/env bash
# Memory of pins: the PSS of all the program's processes (host, web and network processes) idle, then
# with 1, 5 and 10 pins of a 1920x1080 picture, and after closing them all. The reference is the idle
# figure of the same run. Run it through scripts/desktop:
#
#   scripts/desktop --size 1920x1080x24 --binary build/src/tovenix -- bash bench/pins/pin_memory.sh
source "$(dirname "$0")/../../tests/e2e/lib.sh"

# The PSS in KiB of a process and all its descendants.
tree_pss() {
  local pids=("$1") queue=("$1") pid child total=0
  while [ "${#queue[@]}" -gt 0 ]; do
    pid=${queue[0]}
    queue=("${queue[@]:1}")
    for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do
      pids+=("$child")
      queue+=("$child")
    done
  done
  for pid in "${pids[@]}"; do
    total=$((total + $(awk '/^Pss:/ { print $2 }' /proc/"$pid"/smaps_rollup 2>/dev/null || echo 0)))
  done
  echo "$total"
}
settled_pss() {
  sleep 4
  tree_pss "$1"
}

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
idle=$(settled_pss "$app")
echo "idle: $((idle / 1024)) MiB"

made=0
for target in 1 5 10; do
  while [ "$made" -lt "$target" ]; do
    xdotool key alt+w
    made=$((made + 1))
    for _ in $(seq 100); do [ "$(count_log '"event":"pin","type":"image","from":"clipboard"')" -ge "$made" ] && break; sleep 0.1; done
  done
  pss=$(settled_pss "$app")
  echo "pins: $target, total $((pss / 1024)) MiB, per pin $(((pss - idle) / 1024 / target)) MiB (target at most 40 MiB)"
done

# Close all: Alt+4 opens the confirmation (380x180), whose Close All button sits at its bottom right.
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
xdotool windowraise "$confirm" mousemove --window "$confirm" 320 150 click 1
for _ in $(seq 100); do
  [ "$(xdotool search --onlyvisible --name '^Tovenix$' 2>/dev/null | while read -r id; do
    xwininfo -id "$id" | grep -q 'geometry 1944x1104' && echo "$id"; done | wc -l)" -eq 0 ] && break
  sleep 0.2
done
closed=$(settled_pss "$app")
echo "after closing all: $((closed / 1024)) MiB, $(((closed - idle) / 1024)) MiB above idle (target at most 20 MiB)"
