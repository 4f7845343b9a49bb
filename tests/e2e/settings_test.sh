#!/usr/bin/env bash
# The settings window on a real desktop: Alt+5 and the tray's settings item open it, a copy format chosen on its page is saved to
# settings.conf and the next capture is copied in that format, the launch-at-login switch writes and
# removes an autostart entry the desktop's validator accepts, Escape hides the window and Alt+5 shows it
# again, each showing taking its first Escape, and opened during a capture it leaves the capture the
# keyboard; a capture shortcut recorded on the page is registered at once, survives a restart, and a
# restore that cannot take the default back lists it.
source "$(dirname "$0")/lib.sh"

work="$TOVENIX_RUN_ROOT/settings-test"
mkdir -p "$work"
# Not a first start: the welcome tour, which a first start opens over the middle of the screen, has
# been seen.
mark_tour_seen

"$TOVENIX_BIN" &
app=$!
helpers+=("$app")
wait_for_log '"action":"install"'

# Waits for the visible Settings window (the window manager maps it a while after the host shows it)
# and sets X, Y, WIDTH and HEIGHT to its place on the screen, which may change each time it is shown.
settings_window() {
  local window=""
  for _ in $(seq 300); do window=$(xdotool search --onlyvisible --name '^Settings$' | head -1) && [ -n "$window" ] && break; sleep 0.1; done
  [ -n "$window" ] || fail "no visible Settings window"
  eval "$(xdotool getwindowgeometry --shell "$window")"
}
# Places on the page, relative to the window (X, Y).
click_at() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
# The colour of the window's pixel ($1, $2) on the screen, as "r,g,b".
window_pixel() {
  import -window root -crop "1x1+$((X + $1))+$((Y + $2))" +repage -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:
}
# Whether the box WxH ($1) at ($2, $3) of the window holds text: a pixel much darker than the grey
# behind a page that has not painted yet.
has_text() {
  local darkest
  darkest=$(import -window root -crop "$1+$((X + $2))+$((Y + $3))" +repage -colorspace gray -format '%[fx:int(100*minima)]' info:)
  [ "$darkest" -lt 35 ]
}
# Waits until the window shows its page $1 (system or shortcuts) filled with the settings state: the
# rail marks the page and the page's first value is drawn. The page loads, asks the host for the state
# and paints it some seconds after the window is mapped on a loaded machine, and takes no click before.
wait_for_page() {
  local rail_y box
  case $1 in
    system) rail_y=67 box="40x14 626 188" ;;    # the copy format's choice
    shortcuts) rail_y=99 box="40x12 626 75" ;;  # the capture shortcut's keys
  esac
  local deadline=$((SECONDS + 60))
  until [ "$(window_pixel 9 "$rail_y")" = "51,136,255" ] && has_text $box; do
    [ "$SECONDS" -lt "$deadline" ] || { [ -n "${LP_DEBUG:-}" ] && import -window root "$LP_DEBUG"; fail "the settings window did not show its $1 page with the settings"; }
    sleep 0.3
  done
}
# Waits until the window's pixel ($1, $2) has the colour $3; fails with $4.
wait_for_pixel() {
  local deadline=$((SECONDS + 30))
  until [ "$(window_pixel "$1" "$2")" = "$3" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$4"
    sleep 0.1
  done
}

xdotool key alt+5
wait_for_log '"event":"settings","action":"open","ok":true,"round":[0-9]+,"stage":"shown"' 30
settings_window
[ "$WIDTH" -eq 720 ] && [ "$HEIGHT" -eq 520 ] || fail "the window is ${WIDTH}x${HEIGHT}, not 720x520"
wait_for_page system

# 1. The copy format: the select's list (a menu window of its own, which holds the keyboard while it is
# open) opens, and the next choice (JPEG) is taken.
click_at 654 195
menu=""
for _ in $(seq 300); do menu=$(xdotool search --onlyvisible --name '^tovenix$' 2>/dev/null | head -1) && [ -n "$menu" ] && break; sleep 0.1; done
[ -n "$menu" ] || fail "the copy format's list did not open"
xdotool key Down Return
wait_for_log '"event":"prefs","action":"copy-as","ok":true,"value":"jpeg"'
conf=$(find "$XDG_CONFIG_HOME" -name settings.conf | head -1)
[ -n "$conf" ] || fail "no settings.conf was written"
grep -qx 'copyAs=jpeg' "$conf" || { cat "$conf" >&2; fail "settings.conf does not hold copyAs=jpeg"; }

# The next capture is copied as a JPEG file.
xdotool key Escape
wait_for_log '"event":"settings","action":"hide","by":"dismiss"'
xdotool key alt+1
wait_for_log '"event":"reveal"' 30
xdotool mousemove 300 300 mousedown 1 mousemove 310 310 mousemove 400 380 mouseup 1
wait_for_log '"event":"commit"'
xdotool key ctrl+c
wait_for_log '"event":"copy"'
uri=$(xclip -selection clipboard -t text/uri-list -o 2>/dev/null || true)
[[ "$uri" == *.jpg* ]] || fail "the capture's clipboard file is not a JPEG: $uri"
wait_for_log '"event":"close-done"'

# 1b. Every showing takes its first Escape: shown with Alt+5 and left with one Escape, four times over.
for round in 1 2 3 4; do
  opens=$(count_log '"event":"settings","action":"open","ok":true')
  hides=$(count_log '"event":"settings","action":"hide","by":"dismiss"')
  xdotool key alt+5
  wait_for_count '"event":"settings","action":"open","ok":true' $((opens + 1)) 30
  settings_window
  wait_for_page system
  xdotool key Escape
  for _ in $(seq 100); do [ "$(count_log '"event":"settings","action":"hide","by":"dismiss"')" -gt "$hides" ] && break; sleep 0.1; done
  [ "$(count_log '"event":"settings","action":"hide","by":"dismiss"')" -gt "$hides" ] ||
    fail "showing $round of the settings window did not take its first Escape"
done

# 1c. Opened during a capture, the window leaves the keyboard to the capture: Escape ends the capture.
reveals=$(count_log '"event":"reveal"')
closes=$(count_log '"event":"close-done"')
xdotool key alt+1
wait_for_count '"event":"reveal"' $((reveals + 1)) 30
opens=$(count_log '"event":"settings","action":"open","ok":true')
xdotool key alt+5
wait_for_count '"event":"settings","action":"open","ok":true' $((opens + 1)) 30
# The window manager maps the window a moment after the host shows it, and would focus it then.
for _ in $(seq 100); do xdotool search --onlyvisible --name '^Settings$' >/dev/null && break; sleep 0.1; done
sleep 1
xdotool key Escape
for _ in $(seq 100); do [ "$(count_log '"event":"close-done"')" -gt "$closes" ] && break; sleep 0.1; done
[ "$(count_log '"event":"close-done"')" -gt "$closes" ] || fail "the capture did not hear its Escape once settings opened over it"

# 2. Alt+5 shows the hidden window again; the login switch writes and removes the autostart entry.
xdotool key alt+5
wait_for_log '"event":"settings","action":"open","ok":true,"stage":"reuse"'
settings_window
wait_for_page system
entry="$XDG_CONFIG_HOME/autostart/tovenix.desktop"
click_at 673 80
wait_for_log '"event":"login-item","action":"set","ok":true,"value":true'
# The switch takes the next click once the page has the answer: on, and no longer greyed while busy.
wait_for_pixel 660 80 "52,199,89" "the login switch does not show on"
[ -f "$entry" ] || fail "no autostart entry at $entry"
desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
grep -qF "Exec=\"$TOVENIX_BIN\"" "$entry" || { cat "$entry" >&2; fail "the entry does not start this program"; }
click_at 673 80
wait_for_log '"event":"login-item","action":"set","ok":true,"value":false'
[ ! -e "$entry" ] || fail "the autostart entry was not removed"
grep -q 'launchAtLogin=false' "$conf" || fail "settings.conf changed its launchAtLogin"
wait_for_pixel 682 80 "229,229,234" "the login switch does not show off"

# 3. The capture shortcut recorded on the shortcuts page is registered at once: the new binding opens
# the overlay, and the old one is let go (another program can take it).
click_at 70 99
wait_for_page shortcuts
click_at 645 81
wait_for_log '"action":"capture-hold","held":true,"ok":true'
xdotool key ctrl+shift+s
wait_for_log '"event":"shortcut","action":"rebind","ok":true'
grep -qF 'Ctrl+Shift+S' "$conf" || fail "settings.conf does not hold the new binding"
xdotool key Escape
wait_for_count '"event":"settings","action":"hide","by":"dismiss"' 2 30
reveals=$(count_log '"event":"reveal"')
# Only a key nobody holds can be grabbed: another program taking Alt+1 proves the program let it go. It
# keeps holding it for step 4.
hold_key_elsewhere Alt+1
xdotool key ctrl+shift+s
for _ in $(seq 300); do [ "$(count_log '"event":"reveal"')" -gt "$reveals" ] && break; sleep 0.1; done
[ "$(count_log '"event":"reveal"')" -gt "$reveals" ] || fail "the new binding does not open the overlay"
xdotool key Escape
wait_for_count '"event":"close-done"' 2 30

# 4. Restoring the shortcuts while another program holds Alt+1 (taken in step 3) lists what did not reset.
xdotool key alt+5
wait_for_count '"event":"settings","action":"open","ok":true,"stage":"reuse"' 2 30
settings_window
wait_for_page shortcuts
click_at 256 402
wait_for_log '"event":"restore","action":"defaults","scope":"shortcuts","ok":false,"left":"Some items did not reset: Capture shortcut."'

# 5. The binding survives a restart.
kill "$app"
wait "$app" 2>/dev/null || true
"$TOVENIX_BIN" &
app=$!
helpers+=("$app")
wait_for_count '"action":"install","bindings"' 2 30
grep '"action":"install","bindings"' "$(ops_log)" | tail -1 | grep -qF 'capture=Ctrl+Shift+S' ||
  fail "the capture binding did not survive the restart"
# 6. The tray's settings item opens the window of the new process.
bus_name=$(tray_menu_bus_name "$app")
[ -n "$bus_name" ] || fail "the tray menu is not on the session bus"
shown=$(count_log '"stage":"shown"')
click_tray_item "$bus_name" 'Settings…'
wait_for_count '"stage":"shown"' $((shown + 1)) 30
settings_window

kill -0 "$app" || fail "the program ended"
assert_log_has_no_paths
echo "settings: ok"
