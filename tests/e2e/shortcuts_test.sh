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
bus_name=$(tray_menu_bus_name "$app")
[ -n "$bus_name" ] || fail "the tray menu is not on the session bus"
layout=$(tray_menu_layout "$bus_name") || fail "the tray menu gave no layout"

# One entry of the layout: "<(id, {properties...}" for the item with that label.
entry() { grep -o "<([0-9]*, {[^}]*'label': <'$1'>" <<<"$layout"; }
entry 'Capture' | grep -qF "'shortcut': <[['Alt', '1']]>" || fail "Capture does not show Alt+1"
entry 'Restore Last Pin' | grep -q "shortcut" && fail "Restore Last Pin shows the binding that failed"
click_tray_item "$bus_name" 'Quit Tovenix'
for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program still runs 30 s after the tray's quit"
code=0
wait "$app" || code=$?
[ "$code" -eq 0 ] || fail "the program ended with $code after the tray's quit"
wait_for_log '"event":"quit","round":[0-9]+,"stage":"requested"' 1
round=$(grep -o '"event":"quit","round":[0-9]*,"stage":"received"' "$(ops_log)" | grep -o '"round":[0-9]*')
[ "$(count_text "\"event\":\"quit\",$round,\"stage\":\"requested\"")" -eq 1 ] || fail "the quit lines differ in round"
assert_log_has_no_paths
echo "shortcuts: ok"
