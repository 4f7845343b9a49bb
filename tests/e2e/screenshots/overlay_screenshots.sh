#!/usr/bin/env bash
# Pictures of the capture overlay for a person to look at: while a selection is being dragged (the
# button still held), once the selection is made and the toolbar shows, and with the whole screen
# selected (the rows docked at the left edge), in the light and the dark appearance and in English and
# Chinese. Not a test: it checks only that each capture came up.
#
#   scripts/desktop --binary build/src/tovenix -- tests/e2e/screenshots/overlay_screenshots.sh OUT_DIR
#
# The language is the settings file's `language` key, which the page learns from the host's
# `get_language`; the appearance is the desktop's: the GTK setting that asks applications for their dark
# variant, as a user's desktop sets it.
source "$(dirname "$0")/../lib.sh"

out=${1:?"usage: $0 OUT_DIR"}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work="$TOVENIX_RUN_ROOT/work"
mkdir -p "$work"
helpers=()
app=""
trap 'for p in "${helpers[@]}" $app; do kill "$p" 2>/dev/null || true; done' EXIT

# A known picture behind the overlay: coloured panels with text, so the dimming and the frame show.
convert -size 900x600 gradient:'#f4f6fb'-'#c9d3e6' \
  -fill '#3b82f6' -draw 'roundrectangle 40,40 420,260 16,16' \
  -fill '#f59e0b' -draw 'roundrectangle 480,40 860,260 16,16' \
  -fill '#10b981' -draw 'roundrectangle 40,320 860,560 16,16' \
  -fill white -pointsize 36 -annotate +70+160 'Quarterly report' -annotate +510+160 'Notes' \
  -fill '#0f172a' -pointsize 24 -annotate +70+440 'The overlay freezes this picture.' "$work/picture.png"
display -title screenshot-picture -geometry +200+120 "$work/picture.png" &
helpers+=($!)
for _ in $(seq 50); do xdotool search --name screenshot-picture >/dev/null 2>&1 && break; sleep 0.1; done

settings_dir="$XDG_CONFIG_HOME/com.tovenix.desktop"
gtk_dir="$XDG_CONFIG_HOME/gtk-3.0"
mkdir -p "$settings_dir" "$gtk_dir"

wait_for_count() {
  local pattern=$1 count=$2
  local seen
  for _ in $(seq 150); do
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

for appearance in light dark; do
  for language in en zh-CN; do
    name="$appearance-$language"
    start_app "$language" "$appearance"

    # (a) Dragging: the button is still held when the picture is taken.
    open_capture
    xdotool mousemove 260 180 mousedown 1 mousemove 300 220 mousemove 560 380 mousemove 640 420
    sleep 2
    shoot "$name-a-dragging"
    # (b) The selection made: toolbar, key hints and size badge.
    xdotool mouseup 1
    commit_done
    xdotool mousemove 900 900
    sleep 0.3
    shoot "$name-b-selected"
    close_capture

    # (c) The whole screen selected: the rows dock at the left edge, where the collapse button shows.
    open_capture
    xdotool mousemove 0 0 mousedown 1 mousemove 400 400 mousemove 1919 1079 mouseup 1
    commit_done
    shoot "$name-c-whole-screen"
    close_capture

    stop_app
  done
done

[ "$(count_log '"event":"(panic|capture-failed)"')" -eq 0 ] || fail "a capture failed"
ls "$out"
echo "overlay screenshots: written to $out"
