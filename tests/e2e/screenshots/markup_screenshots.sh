#!/usr/bin/env bash
# Pictures of the markup tools for a person to look at: the toolbar with each tool's option bar open (and
# one drop-down menu of each bar that has one), in the light and the dark appearance and in English and
# Chinese, each cropped to the rows below the selection. Not a test: it checks only that each capture
# came up.
#
#   scripts/desktop --binary build/src/tovenix -- tests/e2e/screenshots/markup_screenshots.sh OUT_DIR
source "$(dirname "$0")/../lib.sh"
source "$(dirname "$0")/capture_shots.sh"

convert -size 900x600 gradient:'#f4f6fb'-'#c9d3e6' -fill '#3b82f6' -draw 'roundrectangle 40,40 420,260 16,16' \
  -fill '#10b981' -draw 'roundrectangle 40,320 860,560 16,16' "$work/picture.png"
display -title markup-shots-picture -geometry +200+120 "$work/picture.png" &
helpers+=($!)
for _ in $(seq 50); do xdotool search --name markup-shots-picture >/dev/null 2>&1 && break; sleep 0.1; done

# The region and the rows below it: the toolbar 14 px under the region, the option bar 44 px under that.
rx=260 ry=180 rw=640 rh=300
tool_y=$((ry + rh + 14 + 20))
bar_y=$((ry + rh + 14 + 44 + 20))
tool_x() { echo $((rx + 20 + $1 * 32)); }
tools=(rect pen line step text mosaic eraser)

for appearance in light dark; do
  for language in en zh-CN; do
    start_app "$language" "$appearance"
    open_capture
    xdotool mousemove $rx $ry mousedown 1 mousemove $((rx + 20)) $((ry + 20)) mousemove $((rx + rw)) $((ry + rh)) mouseup 1
    commit_done
    for i in "${!tools[@]}"; do
      xdotool mousemove "$(tool_x "$i")" "$tool_y" click 1
      # Away from the button, so its tooltip does not cover the bar; the page repaints slowly in software.
      xdotool mousemove 1700 900
      sleep 1.5
      name="$appearance-$language-$i-${tools[$i]}"
      import -window root -crop "900x300+$((rx - 10))+$((ry + rh + 4))" +repage "$out/$name.png"

    done
    # One menu opened below the rows: the line tool's style picker.
    xdotool mousemove "$(tool_x 2)" "$tool_y" click 1
    # The button's tooltip is a window of its own, which would take the next click.
    xdotool mousemove 1700 900
    sleep 1.5
    xdotool mousemove $((rx + 95)) "$bar_y" click 1
    sleep 1.5
    import -window root -crop "900x420+$((rx - 10))+$((ry + rh + 4))" +repage "$out/$appearance-$language-menu.png"
    xdotool key Escape
    sleep 0.5
    stop_app
  done
done

finish_shots "markup"
