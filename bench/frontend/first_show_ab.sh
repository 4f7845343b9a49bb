#!/usr/bin/env bash
# The time from the user's request to the first painted content of a window whose page loads on its
# first opening (the settings window from its shortcut, the user guide from the tray's menu), for two
# builds of the program in turns in one private desktop, quiet and then with every core kept busy.
# Each figure has two parts: when the window first maps (mapped), and when it first shows its page
# (painted: the window's area holds the many colours of text, not the one colour of an empty frame).
# A window that maps long before it paints has held the keyboard with nothing to show meanwhile.
#
#   scripts/desktop [--no-compositor] -- bash bench/frontend/first_show_ab.sh BASELINE CANDIDATE [passes]
#
# Each pass starts each build afresh, so each opening is the window's first. The polling reads the
# screen every 0.1 s or so (slower on a loaded machine): figures are good to about that step.
source "$(dirname "$0")/../../tests/e2e/lib.sh"

baseline=$1
candidate=$2
passes=${3:-2}
figures="$TOVENIX_RUN_ROOT/figures"
mkdir -p "$figures"
for name in baseline candidate; do
  mkdir -p "$TOVENIX_RUN_ROOT/$name"
  cp "${!name}" "$TOVENIX_RUN_ROOT/$name/tovenix"
  if [ -d "$(dirname "${!name}")/licenses" ]; then cp -r "$(dirname "${!name}")/licenses" "$TOVENIX_RUN_ROOT/$name/"; fi
done
mark_tour_seen

now_ms() { date +%s%3N; }
# The distinct colours of the screen's box of the visible window named $1; empty while none is mapped.
window_colours() {
  local id
  id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
  [ -n "$id" ] || return 0
  eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || return 0
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -format '%k' info: 2>/dev/null
}
# Times one opening: runs the command ($2...) and polls the window named $1. Prints "mapped painted" in
# ms after the command, "- -" when it did not paint within 60 s.
time_opening() {
  local name=$1 start mapped="" colours
  shift
  start=$(now_ms)
  "$@"
  while [ $(($(now_ms) - start)) -lt 60000 ]; do
    colours=$(window_colours "$name")
    if [ -n "$colours" ]; then
      [ -n "$mapped" ] || mapped=$(($(now_ms) - start))
      if [ "$colours" -gt 40 ]; then
        echo "$mapped $(($(now_ms) - start))"
        return
      fi
    fi
  done
  echo "- -"
}
press_settings_key() { xdotool key alt+5; }

busy=()
load_every_core() { for _ in $(seq "$(nproc)"); do (while :; do :; done) & busy+=($!); done; }
unload() { for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done; busy=(); }
trap unload EXIT

run_build() {
  local name=$1 load=$2 bus
  export TOVENIX_BIN="$TOVENIX_RUN_ROOT/$name/tovenix"
  local installs
  installs=$(count_log '"action":"install"')
  "$TOVENIX_BIN" &
  local program=$!
  wait_for_count '"action":"install"' $((installs + 1)) 180
  bus=$(tray_menu_bus_name "$program")
  sleep 3
  [ "$load" = loaded ] && load_every_core
  echo "settings $(time_opening '^Settings$' press_settings_key)" >>"$figures/$name-$load"
  xdotool key Escape
  sleep 1
  [ -n "$bus" ] && echo "guide $(time_opening '^Tovenix User Guide$' click_tray_item "$bus" 'User Guide')" >>"$figures/$name-$load"
  unload
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  sleep 2
}

for pass in $(seq "$passes"); do
  for load in quiet loaded; do
    run_build baseline "$load"
    run_build candidate "$load"
  done
done
for file in "$figures"/*; do
  echo "== $(basename "$file") (window mapped, painted; ms after the request)"
  cat "$file"
done
