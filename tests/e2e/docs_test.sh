#!/usr/bin/env bash
# The help windows on a real desktop: the first start opens the welcome tour; leaving it records the
# tour as seen in settings.conf and the next start does not open it; the tray's User Guide item opens
# the guide; each legal document and the third-party licences open from the tour's last page (one of
# the two windows allowed to open documents) and show their text, read back from the screen by OCR.
source "$(dirname "$0")/lib.sh"

settings="$XDG_CONFIG_HOME/com.tovenix.desktop/settings.conf"
shots="$TOVENIX_RUN_ROOT/shots"
mkdir -p "$shots"

start_app() {
  "$TOVENIX_BIN" &
  app=$!
  helpers+=("$app")
}
stop_app() {
  kill -TERM "$app"
  wait "$app" || true
}
# The text on the screen, as OCR reads it from a picture of the whole screen.
screen_text() {
  import -window root "$shots/$1.png"
  tesseract "$shots/$1.png" - 2>/dev/null
}
expect_on_screen() {
  local name=$1 text=$2
  for _ in $(seq 20); do
    screen_text "$name" | grep -qF "$text" && return
    sleep 0.5
  done
  fail "\"$text\" is not on the screen ($name)"
}
key_to_tour() { xdotool search --sync --onlyvisible --name '^Tovenix$' windowactivate --sync key --clearmodifiers "$@"; }

# First start: no settings file yet, so the tour opens.
[ ! -e "$settings" ] || fail "the run starts with a settings file"
start_app
wait_for_log '"event":"tour","action":"open","created":true' 15
wait_for_log '"event":"tour","action":"page","page":0' 15
expect_on_screen tour 'Welcome to Tovenix'

# Through the pages with the keyboard: the focus stays on the footer's Next button as the pages change.
key_to_tour Tab Tab Return
wait_for_log '"action":"page","page":1'
key_to_tour Return
wait_for_log '"action":"page","page":2'
key_to_tour Return
wait_for_log '"action":"page","page":3'

# The last page's legal list: guide card button first, then the three rows. Each document opens in the
# document window; Escape there goes back to the tour, whose focus stays on the row.
open_row() {
  local tabs=$1 id=$2 text=$3
  key_to_tour "${@:4}"
  key_to_tour Return
  wait_for_log "\"event\":\"doc\",\"action\":\"open\",\"id\":\"$id\"" 10
  expect_on_screen "doc-$id" "$text"
  xdotool key --clearmodifiers Escape
  wait_for_log "\"action\":\"show-source\",\"source\":\"onboarding\".*" 5
  [ "$(count_log '"action":"show-source"')" -ge "$tabs" ] || fail "the document did not go back to the tour"
}
open_row 1 user-agreement 'Tovenix User Agreement' Tab Tab
open_row 2 privacy-policy 'Tovenix Privacy Policy' Tab
open_row 3 third-party-licenses 'Third-party licenses' Tab
expect_on_screen licences-gone 'Start using Tovenix'

# Leaving the tour (Escape) marks it seen and hides it.
key_to_tour Escape
wait_for_log '"event":"tour","action":"exit","page":3'
wait_for_log '"event":"tour","action":"seen"'
grep -qx 'tourSeen=true' "$settings" || fail "settings.conf does not record the tour as seen"

# The tray's User Guide item opens the guide.
bus=$(tray_menu_bus_name "$app")
[ -n "$bus" ] || fail "the tray menu is not on the session bus"
click_tray_item "$bus" 'User Guide'
wait_for_log '"event":"guide","action":"open"'
expect_on_screen guide 'Tovenix User Guide'
stop_app

# The next start does not open the tour.
opens=$(count_log '"event":"tour","action":"open"')
start_app
wait_for_log '"action":"install"' 15
sleep 2
[ "$(count_log '"event":"tour","action":"open"')" -eq "$opens" ] || fail "the tour opened again"
stop_app
assert_log_has_no_paths
echo "docs: ok"
