#!/usr/bin/env bash
# Pictures of the capture overlay for a person to look at: while a selection is being dragged (the
# button still held), once the selection is made and the toolbar shows, and with the whole screen
# selected (the rows docked at the left edge), in the light and the dark appearance and in English and
# Chinese. Not a test: it checks only that each capture came up.
#
#   scripts/desktop --binary build/src/tovenix -- tests/e2e/screenshots/overlay_screenshots.sh OUT_DIR
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/capture_shots.sh"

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

finish_shots "overlay"
