# Helpers for end-to-end runs; sourced by each test inside scripts/desktop.
set -euo pipefail

# Processes a run starts (add their ids); every one is ended when the run exits.
helpers=()
trap 'for p in "${helpers[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT

ops_log() { echo "$(dirname "$TOVENIX_BIN")/ops.jsonl"; }

fail() { echo "FAIL: $*" >&2; [ -f "$(ops_log)" ] && { echo "--- ops.jsonl" >&2; cat "$(ops_log)" >&2; }; exit 1; }

# Waits up to $2 seconds (default 30: a loaded two-core machine can take many seconds over a step) for a
# line of the operations log matching the regex $1.
wait_for_log() {
  local pattern=$1 limit=${2:-30} waited=0
  until grep -Eq "$pattern" "$(ops_log)" 2>/dev/null; do
    sleep 0.1
    waited=$((waited + 1))
    [ "$waited" -lt $((limit * 10)) ] || fail "no log line matching $pattern within ${limit}s"
  done
}

# Shows picture $2 in a window titled $1 at +$3+$4 (ImageMagick's viewer) and waits until it is mapped.
show_picture() {
  display -title "$1" -geometry "+$3+$4" "$2" &
  helpers+=($!)
  for _ in $(seq 50); do xdotool search --name "$1" >/dev/null 2>&1 && break; sleep 0.1; done
}

count_log() { grep -Ec "$1" "$(ops_log)" 2>/dev/null || true; }

# Waits up to $3 seconds (default 30) until at least $2 lines of the operations log match the regex $1.
wait_for_count() {
  local pattern=$1 wanted=$2 limit=${3:-30}
  for _ in $(seq $((limit * 10))); do
    [ "$(count_log "$pattern")" -ge "$wanted" ] && return
    sleep 0.1
  done
  fail "fewer than $wanted log lines matching $pattern within ${limit}s"
}

# No line of the operations log may carry a path.
assert_log_has_no_paths() {
  if grep -E '"(/|~/)|[[:space:]:=(](/home|/tmp|/root|/usr)/' "$(ops_log)"; then fail "a log line carries a path"; fi
}

# Has another program (the grab helper named by TOVENIX_GRAB_KEY) take the hot key $1, and waits until
# it holds it.
hold_key_elsewhere() {
  [ -x "${TOVENIX_GRAB_KEY:-}" ] || fail "TOVENIX_GRAB_KEY does not name the grab helper"
  local out="$TOVENIX_RUN_ROOT/grab-$1.out"
  "$TOVENIX_GRAB_KEY" "$1" >"$out" &
  helpers+=($!)
  for _ in $(seq 300); do grep -q ready "$out" 2>/dev/null && break; sleep 0.1; done
  grep -q ready "$out" || fail "the grab helper did not take $1"
}

# The bus name on which the program ($1, its process id) exports its tray menu, found the way the
# desktop's tray host finds it; empty when it is not there within 30 s.
tray_menu_bus_name() {
  local app=$1 names owner
  for _ in $(seq 300); do
    names=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.ListNames | grep -o "':1\.[0-9]*'" | tr -d "'")
    for name in $names; do
      owner=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null | grep -o '[0-9]\+' | tail -1) ||
        continue
      [ "$owner" = "$app" ] || continue
      if gdbus call --session --timeout 2 --dest "$name" --object-path /org/ayatana/NotificationItem/menu/Menu \
        --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []' >/dev/null 2>&1; then
        echo "$name"
        return
      fi
    done
    sleep 0.1
  done
}

# Clicks the tray menu item labelled $2 of the program on bus name $1, as the tray host does.
click_tray_item() {
  local bus=$1 label=$2 menu=/org/ayatana/NotificationItem/menu/Menu layout id
  layout=$(gdbus call --session --dest "$bus" --object-path "$menu" --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []')
  id=$(grep -o "<([0-9]*, {[^}]*'label': <'$label'>" <<<"$layout" | grep -o '^<([0-9]*' | tr -dc '0-9')
  [ -n "$id" ] || fail "no tray item labelled $label"
  gdbus call --session --dest "$bus" --object-path "$menu" --method com.canonical.dbusmenu.Event -- \
    "$id" clicked '<int32 0>' 0 >/dev/null || fail "the tray menu refused the click on $label"
}
