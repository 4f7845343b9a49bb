#!/usr/bin/env bash
# The help windows on a real desktop: the first start opens the welcome tour; leaving it records the
# tour as seen in settings.conf and the next start does not open it; the tray's User Guide item opens
# the guide; each legal document and the third-party licences open from the tour's last page and from
# the settings window's About page (the two windows allowed to open documents) and show their text,
# read back from the screen by OCR.
source "$(dirname "$0")/lib.sh"

settings="$XDG_CONFIG_HOME/com.tovenix.desktop/settings.conf"
shots="$TOVENIX_RUN_ROOT/shots"
mkdir -p "$shots"

# Sizes and places below are the pages' own (logical) pixels; the desktop's scale makes them physical.
scale=${TOVENIX_DESKTOP_SCALE:-1}

# The legal documents are shown only while their review records hold, and those expire on a fixed day:
# the program (its web processes with it, which inherit the preload) runs on a fixed date, from which
# its clock goes on, so the run does not depend on the calendar. Steady clocks stay real: the waits and
# timers of the program and of WebKit count on them.
fixed_date=${TOVENIX_DOCS_DATE:-2027-06-01 12:00:00}
faketime_library=$(ls /usr/lib/*/faketime/libfaketimeMT.so.1 2>/dev/null | head -1)
[ -n "$faketime_library" ] || fail "libfaketime is not installed (Debian package faketime)"
start_app() {
  LD_PRELOAD="$faketime_library" FAKETIME="@$fixed_date" DONT_FAKE_MONOTONIC=1 "$TOVENIX_BIN" &
  app=$!
  helpers+=("$app")
}
stop_app() {
  kill -TERM "$app"
  wait "$app" || true
}
# The text in the top $5 pixels of the visible window titled $2 with a page of $3 x $4, as OCR (the helper
# named by TOVENIX_OCR_TEXT) reads it from a picture of the screen. A small picture keeps the reading quick.
[ -x "${TOVENIX_OCR_TEXT:-}" ] || fail "TOVENIX_OCR_TEXT does not name the OCR helper"
window_text() {
  local name=$1 id ox oy
  id=$(window_sized "$2" "$3" "$4")
  [ -n "$id" ] || return 0
  read -r ox oy <<<"$(window_origin "$id")"
  import -window root -crop "$(px "$3")x$(px "$5")+$ox+$oy" +repage "$shots/$name.png"
  # One engine thread: uncapped, the engine's helper threads spin against every other busy process,
  # which on a loaded machine turns a second's reading into minutes.
  OMP_THREAD_LIMIT=1 "$TOVENIX_OCR_TEXT" "$shots/$name.png" 2>/dev/null
}
# Waits (about 30 s) until OCR reads $6 in that part of the window.
expect_in_window() {
  for _ in $(seq 15); do
    window_text "$@" | grep -qF "$6" && return
    sleep 1
  done
  fail "\"$6\" is not shown ($1)"
}
expect_tour_text() { expect_in_window "$1" '^Tovenix$' 720 480 140 "$2"; }
expect_doc_text() { expect_in_window "$1" '^Tovenix$' 720 520 180 "$2"; }

# The visible window titled $1 whose page is $2 x $3: the windows of the program share their titles,
# their sizes tell them apart.
window_sized() {
  local id width height
  width=$(px "$2") height=$(px "$3")
  for id in $(xdotool search --onlyvisible --name "$1"); do
    xwininfo -id "$id" | grep -q "Width: $width\$" && xwininfo -id "$id" | grep -q "Height: $height\$" && { echo "$id"; return; }
  done
}
window_origin() { xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}'; }
# A click at (x, y) of the page of the visible window titled $1 whose page is $2 x $3.
click_in() {
  local id ox oy
  for _ in $(seq 100); do id=$(window_sized "$1" "$2" "$3"); [ -n "$id" ] && break; sleep 0.1; done
  [ -n "$id" ] || fail "no $2 x $3 window titled $1 is on the screen"
  # The page repaints a while after the host has logged (software rendering under Xvfb).
  sleep 1
  read -r ox oy <<<"$(window_origin "$id")"
  xdotool mousemove $((ox + $(px "$4"))) $((oy + $(px "$5"))) click 1
}
click_in_tour() { click_in '^Tovenix$' 720 480 "$1" "$2"; }
# The document window's "Back to ..." button, at the left of its header.
click_doc_back() { click_in '^Tovenix$' 720 520 60 22; }
# The first legal row's middle on the last page: below the title, the lead and the guide card.
row1=223

# First start: no settings file yet, so the tour opens.
[ ! -e "$settings" ] || fail "the run starts with a settings file"
start_app
# A start on a loaded two-core machine has been seen to write its first log line only after 30 s.
wait_for_log '"event":"tour","action":"open","created":true' 120
wait_for_log '"event":"tour","action":"page","page":0' 30
expect_tour_text tour 'Welcome to Tovenix'

# Through the pages with the footer's Next button.
for page in 1 2 3; do
  click_in_tour 586 448
  wait_for_log "\"action\":\"page\",\"page\":$page" 30
done
expect_tour_text tour-last 'Start using Tovenix'

# The last page's legal list: three rows of 30 px under the guide card. Each document opens in the
# document window, shows its text, and its back button goes back to the tour.
# open_row SOURCE N ID TEXT CLICK... : the click opens document ID, which shows TEXT, and its back button
# brings SOURCE back for the Nth time.
open_row() {
  local source=$1 n=$2 id=$3 text=$4 opened opens
  shift 4
  opened="\"event\":\"doc\",\"action\":\"open\",\"id\":\"$id\""
  opens=$(count_log "$opened")
  # A loaded machine's page may not have taken the click yet; the row is clicked again after a while.
  for _ in 1 2 3; do
    "$@"
    for _ in $(seq 150); do [ "$(count_log "$opened")" -gt "$opens" ] && break 2; sleep 0.1; done
  done
  [ "$(count_log "$opened")" -gt "$opens" ] || fail "$id did not open from $source"
  expect_doc_text "doc-$source-$id" "$text"
  "${leave:-click_doc_back}"
  for _ in $(seq 300); do [ "$(count_log "\"action\":\"show-source\",\"source\":\"$source\"")" -ge "$n" ] && break; sleep 0.1; done
  [ "$(count_log "\"action\":\"show-source\",\"source\":\"$source\"")" -ge "$n" ] || fail "the document did not go back to $source"
}
open_row onboarding 1 user-agreement 'Tovenix User Agreement' click_in_tour 100 "$row1"
open_row onboarding 2 privacy-policy 'Tovenix Privacy Policy' click_in_tour 100 "$((row1 + 30))"
open_row onboarding 3 third-party-licenses 'Tovenix uses the following libraries' click_in_tour 100 "$((row1 + 60))"

# Leaving the tour (Get Started) marks it seen and hides it.
click_in_tour 624 448
wait_for_log '"event":"tour","action":"exit","page":3' 30
wait_for_log '"event":"tour","action":"seen"' 30
grep -qx 'tourSeen=true' "$settings" || fail "settings.conf does not record the tour as seen"

# The tray's User Guide item opens the guide.
bus=$(tray_menu_bus_name "$app")
[ -n "$bus" ] || fail "the tray menu is not on the session bus"
click_tray_item "$bus" 'User Guide'
wait_for_log '"event":"guide","action":"open"' 30
expect_in_window guide '^Tovenix User Guide$' 720 560 120 'Tovenix User Guide'
# Opened from the tray, it is centred on the screen (one monitor here).
read -r screen_width screen_height <<<"$(xdotool getdisplaygeometry)"
read -r gx gy <<<"$(window_origin "$(window_sized '^Tovenix User Guide$' 720 560)")"
[ "$gx" -eq $(((screen_width - $(px 720)) / 2)) ] && [ "$gy" -eq $(((screen_height - $(px 560)) / 2)) ] ||
  fail "the guide opened at $gx,$gy, not centred on the ${screen_width}x$screen_height screen"
# Each showing takes its first Escape, which hides the guide.
for round in 1 2; do
  [ "$round" -eq 1 ] || {
    click_tray_item "$bus" 'User Guide'
    wait_for_count '"event":"guide","action":"open"' "$round" 30
    expect_in_window "guide-$round" '^Tovenix User Guide$' 720 560 120 'Tovenix User Guide'
  }
  xdotool key Escape
  for _ in $(seq 100); do [ -z "$(window_sized '^Tovenix User Guide$' 720 560)" ] && break; sleep 0.1; done
  [ -z "$(window_sized '^Tovenix User Guide$' 720 560)" ] || fail "showing $round of the guide did not take its first Escape"
done
stop_app

# The next start does not open the tour.
opens=$(count_log '"event":"tour","action":"open"')
# The log already holds the first start's lines: this start's own shortcuts are waited for.
installs=$(count_log '"event":"shortcut","action":"install"')
start_app
wait_for_count '"event":"shortcut","action":"install"' $((installs + 1)) 120
# Watched for as long as the first start was allowed to open it: no log line and no tour window.
for _ in $(seq 300); do
  [ "$(count_log '"event":"tour","action":"open"')" -eq "$opens" ] || fail "the tour opened again"
  [ -z "$(window_sized '^Tovenix$' 720 480)" ] || fail "a tour window is on the screen again"
  sleep 0.1
done

# The settings window's About page lists the same documents; each opens from there and goes back to it.
xdotool key alt+5
wait_for_log '"event":"settings","action":"open","ok":true,"round":[0-9]+,"stage":"shown"' 30
click_in_settings() { click_in '^Settings$' 720 520 "$1" "$2"; }
# The About page (the rail's fourth entry); clicked again while its list does not show.
for _ in 1 2 3; do
  click_in_settings 70 163
  window_text settings-about '^Settings$' 720 520 360 | grep -qF 'User Agreement' && break
  sleep 2
done
expect_in_window settings-about '^Settings$' 720 520 360 'User Agreement'
open_row settings 1 user-agreement 'Tovenix User Agreement' click_in_settings 436 277
open_row settings 2 privacy-policy 'Tovenix Privacy Policy' click_in_settings 428 307
# Left with Escape, twice: the window shown again takes its first Escape as the new one does.
escape_doc() { xdotool key Escape; }
leave=escape_doc open_row settings 3 third-party-licenses 'Tovenix uses the following libraries' click_in_settings 445 337
leave=escape_doc open_row settings 4 third-party-licenses 'Tovenix uses the following libraries' click_in_settings 445 337
stop_app
assert_log_has_no_paths
echo "docs: ok"
