#!/usr/bin/env bash
# Pictures of the text panel for a person to look at: the quick layer over recognised text with its chip,
# the recognition mode menu, and the precise panel, in the light and the dark appearance and in English
# and Chinese. Not a test: it checks only that each recognition ran.
#
#   scripts/desktop --binary build/src/tovenix -- tests/e2e/screenshots/ocr_screenshots.sh OUT_DIR
source "$(dirname "$0")/../lib.sh"

out=${1:?"usage: $0 OUT_DIR"}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work="$TOVENIX_RUN_ROOT/work"
mkdir -p "$work"
helpers=()
app=""
trap 'for p in "${helpers[@]}" $app; do kill "$p" 2>/dev/null || true; done' EXIT

# Mixed Chinese and English text behind the overlay: the committed fixture picture.
display -title ocr-picture -geometry +100+100 "$(dirname "$0")/../../fixtures/ocr/mixed.png" &
helpers+=($!)
for _ in $(seq 50); do xdotool search --name ocr-picture >/dev/null 2>&1 && break; sleep 0.1; done

settings_dir="$XDG_CONFIG_HOME/com.tovenix.desktop"
gtk_dir="$XDG_CONFIG_HOME/gtk-3.0"
mkdir -p "$settings_dir" "$gtk_dir"

wait_for_count() {
  local pattern=$1 count=$2 limit=${3:-15}
  local seen
  for _ in $(seq $((limit * 10))); do
    seen=$(count_log "$pattern")
    [ "${seen:-0}" -ge "$count" ] && return
    sleep 0.1
  done
  fail "fewer than $count log lines match $pattern"
}

start_app() {
  local language=$1 appearance=$2
  printf 'version=4\nlanguage=%s\ntourSeen=true\n' "$language" >"$settings_dir/settings.conf"
  if [ "$appearance" = dark ]; then
    printf '[Settings]\ngtk-application-prefer-dark-theme=true\n' >"$gtk_dir/settings.ini"
  else
    printf '[Settings]\ngtk-application-prefer-dark-theme=false\n' >"$gtk_dir/settings.ini"
  fi
  # The page stores the recognition mode; each run starts from none (quick), as a first start does.
  find "${XDG_DATA_HOME:-$HOME/.local/share}" -type d -name localstorage -prune -exec rm -rf {} + 2>/dev/null || true
  local installs
  installs=$(count_log '"action":"install"')
  installs=${installs:-0}
  "$TOVENIX_BIN" &
  app=$!
  wait_for_count '"action":"install"' $((installs + 1))
  sleep 1
}

stop_app() {
  kill -TERM "$app"
  wait "$app" || true
  app=""
}

reveals=0
open_capture() {
  xdotool mousemove 5 5
  xdotool key alt+1
  reveals=$((reveals + 1))
  wait_for_count '"event":"reveal"' "$reveals"
  sleep 0.6
}

close_capture() {
  local closes
  closes=$(count_log '"event":"close-done"')
  xdotool key Escape
  wait_for_count '"event":"close-done"' $((closes + 1))
  sleep 0.3
}

# The page repaints a while after the host has logged the commit (software rendering under Xvfb).
commits=0
commit_done() {
  commits=$((commits + 1))
  wait_for_count '"event":"commit"' "$commits"
  sleep 2
}

shoot() { import -window root "$out/$1.png"; }

left=130 top=150 right=700 bottom=380
bar_top=$((bottom + 14))
ocrs=0
for appearance in light dark; do
  for language in en zh-CN; do
    name="$appearance-$language"
    start_app "$language" "$appearance"
    open_capture
    xdotool mousemove $left $top mousedown 1 mousemove $((left + 10)) $((top + 10)) mousemove $right $bottom mouseup 1
    commit_done
    # The text button (see tests/e2e/ocr_test.sh for where the toolbar puts it).
    xdotool mousemove $((left + 334)) $((bar_top + 20)) click 1
    ocrs=$((ocrs + 1))
    wait_for_count '"event":"ocr"' "$ocrs" 60
    sleep 2
    shoot "$name-ocr-a-quick"
    xdotool mousemove $((left + 355)) $((bar_top + 20)) click 1
    sleep 1
    shoot "$name-ocr-b-mode-menu"
    xdotool mousemove $((left + 347)) $((bar_top + 104)) click 1
    sleep 2
    shoot "$name-ocr-c-precise"
    # Escape closes the panel, then the capture.
    xdotool key Escape
    sleep 0.5
    close_capture
    stop_app
  done
done

[ "$(count_log '"event":"(panic|capture-failed)"')" -eq 0 ] || fail "a capture failed"
ls "$out"
echo "text panel screenshots: written to $out"
