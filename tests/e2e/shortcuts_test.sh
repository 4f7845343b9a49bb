#!/usr/bin/env bash
# Global shortcuts and the tray on a real desktop: the default bindings are declared and installed, one
# that another program holds is reported and left out (also from the tray's accelerators), a press of a
# registered binding reaches its action, and the tray menu's quit item ends the program with code 0.
source "$(dirname "$0")/lib.sh"

# Lines holding a fixed text (the bindings hold "+", which a pattern would read as an operator).
count_text() { grep -Fc -- "$1" "$(ops_log)" 2>/dev/null || true; }

defaults='capture=Alt+1 pinFromClipboard=Alt+W restoreLastPin=Alt+2 closeAllPins=Alt+4 toggleAllPins=Alt+3 openSettings=Alt+5'
installed=${defaults/restoreLastPin=Alt+2/restoreLastPin=none}

# Another program holds Alt+2 before the program starts.
hold_key_elsewhere Alt+2

"$TOVENIX_BIN" &
app=$!
helpers+=("$app")
wait_for_log '"action":"install"'

[ "$(count_text "\"action\":\"declared\",\"bindings\":\"$defaults\"")" -eq 1 ] || fail "no declared line with the defaults"
[ "$(count_text "\"action\":\"install\",\"bindings\":\"$installed\"")" -eq 1 ] || fail "no install line without Alt+2"
[ "$(count_text '"action":"install-failed","action_id":"restoreLastPin","combination":"Alt+2","error":{"kind":"busy"')" -eq 1 ] ||
  fail "no install-failed line for restoreLastPin"
# The hint of the first failure (the log's sanitiser writes its message as a kind).
[ "$(count_text '"event":"hint","message":{"kind":"busy"')" -eq 1 ] || fail "the failure's hint was not shown"

# A press of a registered binding reaches its action: the capture shortcut grabs the screen.
xdotool key alt+1
wait_for_log '"event":"capture","windowX"' 30

# The tray's menu as the desktop's tray host sees it: exported over D-Bus by one of the program's
# connections to the session bus.
menu_path=/org/ayatana/NotificationItem/menu/Menu
layout=""
for _ in $(seq 50); do
  names=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.ListNames | grep -o "':1\.[0-9]*'" | tr -d "'")
  for name in $names; do
    # A connection may close while we look (the web views' helpers come and go): skip it.
    owner=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null | grep -o '[0-9]\+' | tail -1) ||
      continue
    [ "$owner" = "$app" ] || continue
    if layout=$(gdbus call --session --timeout 2 --dest "$name" --object-path "$menu_path" \
      --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []' 2>/dev/null); then
      bus_name=$name
      break 2
    fi
  done
  sleep 0.1
done
[ -n "${bus_name:-}" ] || fail "the tray menu is not on the session bus"

# One entry of the layout: "<(id, {properties...}" for the item with that label.
entry() { grep -o "<([0-9]*, {[^}]*'label': <'$1'>" <<<"$layout"; }
entry 'Capture' | grep -qF "'shortcut': <[['Alt', '1']]>" || fail "Capture does not show Alt+1"
entry 'Restore Last Pin' | grep -q "shortcut" && fail "Restore Last Pin shows the binding that failed"
quit_id=$(entry 'Quit Tovenix' | grep -o '^<([0-9]*' | tr -dc '0-9')
[ -n "$quit_id" ] || fail "no Quit Tovenix item in the tray menu"

gdbus call --session --dest "$bus_name" --object-path "$menu_path" --method com.canonical.dbusmenu.Event -- \
  "$quit_id" clicked '<int32 0>' 0 >/dev/null || fail "the tray menu refused the click"
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program still runs 10 s after the tray's quit"
code=0
wait "$app" || code=$?
[ "$code" -eq 0 ] || fail "the program ended with $code after the tray's quit"
wait_for_log '"event":"quit","round":[0-9]+,"stage":"requested"' 1
round=$(grep -o '"event":"quit","round":[0-9]*,"stage":"received"' "$(ops_log)" | grep -o '"round":[0-9]*')
[ "$(count_text "\"event\":\"quit\",$round,\"stage\":\"requested\"")" -eq 1 ] || fail "the quit lines differ in round"
assert_log_has_no_paths
echo "shortcuts: ok"
