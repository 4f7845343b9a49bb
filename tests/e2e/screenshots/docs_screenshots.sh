#!/usr/bin/env bash
# Pictures of the help windows for a person to look at: the welcome tour (first and shortcut-demo
# pages), the user guide and the user agreement in the document window, in the light and the dark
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
  for _ in $(seq 150); do
    seen=$(count_log "$pattern")
    [ "${seen:-0}" -ge "$count" ] && return
    sleep 0.1
  done
  fail "fewer than $count log lines match $pattern"
}
# Software rendering under Xvfb paints a while after the host has logged.
shoot() { sleep 1.5; import -window root -crop 1100x700+410+190 +repage -strip "$out/$1.png"; }
# Keys typed into the tour window, as the keyboard sends them (XTest) once the window is active.
key_to_tour() {
  xdotool search --sync --onlyvisible --name '^Tovenix$' windowactivate --sync >/dev/null 2>&1 || true
  xdotool key --clearmodifiers "$@"
}

for appearance in light dark; do
  for language in en zh-CN; do
    name="$appearance-$language"
    printf 'version=4\nlanguage=%s\ntourSeen=false\n' "$language" >"$settings_dir/settings.conf"
    printf '[Settings]\ngtk-application-prefer-dark-theme=%s\n' "$([ "$appearance" = dark ] && echo true || echo false)" \
      >"$gtk_dir/settings.ini"
    tours=$(count_log '"event":"tour","action":"open"')
    "$TOVENIX_BIN" &
    app=$!
    wait_for_count '"event":"tour","action":"open"' $((${tours:-0} + 1))
    shoot "$name-tour-1-welcome"
    key_to_tour Tab Tab Return
    sleep 3.5  # the shortcut demo plays to its last frame
    shoot "$name-tour-2-shortcut"
    key_to_tour Return Return
    sleep 1
    shoot "$name-tour-4-start"

    opens=$(count_log '"event":"doc","action":"open"')
    key_to_tour Tab Tab Return
    wait_for_count '"event":"doc","action":"open"' $((${opens:-0} + 1))
    shoot "$name-document"
    xdotool key --clearmodifiers Escape

    guides=$(count_log '"event":"guide","action":"open"')
    key_to_tour shift+Tab shift+Tab Return
    wait_for_count '"event":"guide","action":"open"' $((${guides:-0} + 1))
    shoot "$name-guide"

    kill -TERM "$app"
    wait "$app" || true
    app=""
  done
done
echo "docs screenshots: written to $out"
