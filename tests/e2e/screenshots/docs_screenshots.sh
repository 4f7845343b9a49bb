#!/usr/bin/env bash
# Pictures of the help windows for a person to look at: the welcome tour (first page and the shortcut
# demo), the user agreement in the document window and the user guide, in the light and the dark
# appearance and in English and Chinese. Not a test: it checks only that each window came up.
#
#   scripts/desktop --binary build/src/tovenix -- tests/e2e/screenshots/docs_screenshots.sh OUT_DIR
source "$(dirname "$0")/../lib.sh"

out=${1:?"usage: $0 OUT_DIR"}
mkdir -p "$out"
out=$(cd "$out" && pwd)
settings_dir="$XDG_CONFIG_HOME/com.tovenix.desktop"
gtk_dir="$XDG_CONFIG_HOME/gtk-3.0"
mkdir -p "$settings_dir" "$gtk_dir"
app=""
trap 'for p in "${helpers[@]}" $app; do kill "$p" 2>/dev/null || true; done' EXIT

wait_for_count() {
  local pattern=$1 count=$2 seen
  for _ in $(seq 600); do
    seen=$(count_log "$pattern")
    [ "${seen:-0}" -ge "$count" ] && return
    sleep 0.1
  done
  fail "fewer than $count log lines match $pattern"
}
# The visible window titled $1 whose page is $2 x $3 (the program's windows share their titles).
window_sized() {
  local id
  for id in $(xdotool search --onlyvisible --name "$1"); do
    xwininfo -id "$id" | grep -q "Width: $2\$" && xwininfo -id "$id" | grep -q "Height: $3\$" && { echo "$id"; return; }
  done
}
# A click at ($4, $5) of the page of the window titled $1 with a page of $2 x $3.
click_in() {
  local id ox oy
  for _ in $(seq 100); do id=$(window_sized "$1" "$2" "$3"); [ -n "$id" ] && break; sleep 0.1; done
  read -r ox oy <<<"$(xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}')"
  xdotool mousemove $((ox + $4)) $((oy + $5)) click 1
}
click_in_tour() { click_in '^Tovenix$' 720 480 "$1" "$2"; }
# Software rendering under a loaded Xvfb paints a while after the host has logged.
shoot() { sleep "${2:-4}"; import -window root -crop 1100x760+410+160 +repage -strip "$out/$1.png"; }

for appearance in light dark; do
  for language in en zh-CN; do
    name="$appearance-$language"
    printf 'version=4\nlanguage=%s\ntourSeen=false\n' "$language" >"$settings_dir/settings.conf"
    printf '[Settings]\ngtk-application-prefer-dark-theme=%s\n' "$([ "$appearance" = dark ] && echo true || echo false)" \
      >"$gtk_dir/settings.ini"
    pages=$(count_log '"action":"page","page":0')
    "$TOVENIX_BIN" &
    app=$!
    wait_for_count '"action":"page","page":0' $((${pages:-0} + 1))
    shoot "$name-tour-welcome"
    click_in_tour 586 448
    shoot "$name-tour-shortcut" 6
    click_in_tour 586 448
    sleep 2
    click_in_tour 586 448
    opens=$(count_log '"event":"doc","action":"open"')
    sleep 2
    click_in_tour 100 223
    wait_for_count '"event":"doc","action":"open"' $((${opens:-0} + 1))
    shoot "$name-document"
    # The document window lies over the tour's guide card: its back button goes back first.
    click_in '^Tovenix$' 720 520 60 22
    sleep 2
    guides=$(count_log '"event":"guide","action":"open"')
    click_in_tour 584 143
    wait_for_count '"event":"guide","action":"open"' $((${guides:-0} + 1))
    shoot "$name-guide"
    kill -TERM "$app"
    wait "$app" || true
    app=""
  done
done
echo "docs screenshots: written to $out"
