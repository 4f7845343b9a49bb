# What the capture screenshot scripts share; sourced after ../lib.sh with the script's arguments. It
# makes the output folder (`out`) and a scratch folder (`work`), ends the program with the run, and
# starts the program in a language and appearance, opens, commits and closes captures, and shoots.
#
# The language is the settings file's `language` key, which the page learns from the host's
# `get_language`; the appearance is the desktop's: the GTK setting that asks applications for their dark
# variant, as a user's desktop sets it.

out=${1:?"usage: $0 OUT_DIR"}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work="$TOVENIX_RUN_ROOT/work"
mkdir -p "$work"
app=""
trap 'for p in "${helpers[@]}" $app; do kill "$p" 2>/dev/null || true; done' EXIT

settings_dir="$XDG_CONFIG_HOME/com.tovenix.desktop"
gtk_dir="$XDG_CONFIG_HOME/gtk-3.0"
mkdir -p "$settings_dir" "$gtk_dir"

# Waits up to $3 seconds (default 15) until at least $2 lines of the operations log match the regex $1;
# unlike lib.sh's wait_for_count it reads a log not written yet as no lines, as before the first start.
wait_for_logged() {
  local pattern=$1 count=$2 limit=${3:-15} seen
  for _ in $(seq $((limit * 10))); do
    seen=$(count_log "$pattern")
    [ "${seen:-0}" -ge "$count" ] && return
    sleep 0.1
  done
  fail "fewer than $count log lines match $pattern"
}

# Starts the program in language $1 and appearance $2 (light or dark), the tour already seen.
start_app() {
  local language=$1 appearance=$2
  printf 'version=4\nlanguage=%s\ntourSeen=true\n' "$language" >"$settings_dir/settings.conf"
  if [ "$appearance" = dark ]; then
    printf '[Settings]\ngtk-application-prefer-dark-theme=true\n' >"$gtk_dir/settings.ini"
  else
    printf '[Settings]\ngtk-application-prefer-dark-theme=false\n' >"$gtk_dir/settings.ini"
  fi
  # The page stores choices such as the recognition mode; each run starts from none, as a first start does.
  find "${XDG_DATA_HOME:-$HOME/.local/share}" -type d -name localstorage -prune -exec rm -rf {} + 2>/dev/null || true
  local installs
  installs=$(count_log '"action":"install"')
  installs=${installs:-0}
  "$TOVENIX_BIN" &
  app=$!
  wait_for_logged '"action":"install"' $((installs + 1))
  sleep 1
}

stop_app() {
  kill -TERM "$app"
  wait "$app" || true
  app=""
}

reveals=0
open_capture() {
  xdotool mousemove 5 5
  xdotool key alt+1
  reveals=$((reveals + 1))
  wait_for_logged '"event":"reveal"' "$reveals"
  sleep 0.6
}

close_capture() {
  local closes
  closes=$(count_log '"event":"close-done"')
  xdotool key Escape
  wait_for_logged '"event":"close-done"' $((closes + 1))
  sleep 0.3
}

# The page repaints a while after the host has logged the commit (software rendering under Xvfb).
commits=0
commit_done() {
  commits=$((commits + 1))
  wait_for_logged '"event":"commit"' "$commits"
  sleep 2
}

# Ends a run: fails when a capture failed or the program panicked, else lists the pictures of $1.
finish_shots() {
  [ "$(count_log '"event":"(panic|capture-failed)"')" -eq 0 ] || fail "a capture failed"
  ls "$out"
  echo "$1 screenshots: written to $out"
}
