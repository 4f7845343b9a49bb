#!/usr/bin/env bash
# The settings window on a real desktop: Alt+5 opens it, a copy format chosen on its page is saved to
# settings.conf and the next capture is copied in that format, the launch-at-login switch writes and
# removes an autostart entry the desktop's validator accepts, Escape hides the window and Alt+5 shows it
# again.
source "$(dirname "$0")/lib.sh"

work="$TOVENIX_RUN_ROOT/settings-test"
mkdir -p "$work"

"$TOVENIX_BIN" &
app=$!
helpers+=("$app")
wait_for_log '"action":"install"'
sleep 1

xdotool key alt+5
wait_for_log '"event":"settings","action":"open","ok":true,"round":[0-9]+,"stage":"shown"' 15
window=""
for _ in $(seq 50); do window=$(xdotool search --onlyvisible --name '^Settings$' | head -1) && [ -n "$window" ] && break; sleep 0.1; done
[ -n "$window" ] || fail "no visible Settings window"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -eq 720 ] && [ "$HEIGHT" -eq 520 ] || fail "the window is ${WIDTH}x${HEIGHT}, not 720x520"
sleep 2  # the page asks for the settings state once it has loaded
# Places on the system page, relative to the window: the copy format's select and the login switch.
click_at() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }

# 1. The copy format: the select's list opens, the next choice (JPEG) is taken.
click_at 654 195
sleep 1
xdotool key Down Return
wait_for_log '"event":"prefs","action":"copy-as","ok":true,"value":"jpeg"'
conf=$(find "$XDG_CONFIG_HOME" -name settings.conf | head -1)
[ -n "$conf" ] || fail "no settings.conf was written"
grep -qx 'copyAs=jpeg' "$conf" || { cat "$conf" >&2; fail "settings.conf does not hold copyAs=jpeg"; }

# The next capture is copied as a JPEG file.
xdotool key Escape
wait_for_log '"event":"settings","action":"hide","by":"dismiss"'
sleep 0.5
xdotool key alt+1
wait_for_log '"event":"reveal"' 10
xdotool mousemove 300 300 mousedown 1 mousemove 310 310 mousemove 400 380 mouseup 1
wait_for_log '"event":"commit"'
xdotool key ctrl+c
wait_for_log '"event":"copy"'
uri=$(xclip -selection clipboard -t text/uri-list -o 2>/dev/null || true)
[[ "$uri" == *.jpg* ]] || fail "the capture's clipboard file is not a JPEG: $uri"
wait_for_log '"event":"close-done"'

# 2. Alt+5 shows the hidden window again; the login switch writes and removes the autostart entry.
xdotool key alt+5
wait_for_log '"event":"settings","action":"open","ok":true,"stage":"reuse"'
sleep 1
entry="$XDG_CONFIG_HOME/autostart/tovenix.desktop"
click_at 673 80
wait_for_log '"event":"login-item","action":"set","ok":true,"value":true'
[ -f "$entry" ] || fail "no autostart entry at $entry"
desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
grep -qF "Exec=\"$TOVENIX_BIN\"" "$entry" || { cat "$entry" >&2; fail "the entry does not start this program"; }
click_at 673 80
wait_for_log '"event":"login-item","action":"set","ok":true,"value":false'
[ ! -e "$entry" ] || fail "the autostart entry was not removed"
grep -q 'launchAtLogin=false' "$conf" || fail "settings.conf changed its launchAtLogin"

# The window's own close button hides it; the program keeps running.
kill -0 "$app" || fail "the program ended"
assert_log_has_no_paths
echo "settings: ok"
