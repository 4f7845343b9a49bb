#!/usr/bin/env bash
# Pictures of the settings window for a person to look at: each of its four pages, in the light and the
# dark appearance and in English and Chinese. Not a test: it checks only that the window came up.
#
#   scripts/desktop --binary build/src/tovenix -- tests/e2e/screenshots/settings_screenshots.sh OUT_DIR
#
# The language is the settings file's `language` key; the appearance is the desktop's GTK setting that
# asks applications for their dark variant.
source "$(dirname "$0")/../lib.sh"

out=${1:?"usage: $0 OUT_DIR"}
mkdir -p "$out"
out=$(cd "$out" && pwd)
app=""
trap 'for p in "${helpers[@]}" $app; do kill "$p" 2>/dev/null || true; done' EXIT

settings_dir="$XDG_CONFIG_HOME/com.tovenix.desktop"
gtk_dir="$XDG_CONFIG_HOME/gtk-3.0"
mkdir -p "$settings_dir" "$gtk_dir"

for appearance in light dark; do
  for language in en zh-CN; do
    printf 'version=4\nlanguage=%s\ntourSeen=true\n' "$language" >"$settings_dir/settings.conf"
    dark=false
    [ "$appearance" = dark ] && dark=true
    printf '[Settings]\ngtk-application-prefer-dark-theme=%s\n' "$dark" >"$gtk_dir/settings.ini"
    opens=$(count_log '"stage":"shown"')
    "$TOVENIX_BIN" &
    app=$!
    wait_for_log '"action":"install"'
    sleep 1
    xdotool key alt+5
    for _ in $(seq 150); do [ "$(count_log '"stage":"shown"')" -gt "${opens:-0}" ] && break; sleep 0.1; done
    window=$(xdotool search --onlyvisible --name '^(Settings|设置)$' | head -1)
    [ -n "$window" ] || fail "no settings window ($appearance, $language)"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    sleep 3
    # The rail's four categories, top to bottom.
    for page in system:67 shortcuts:99 reference:131 about:163; do
      xdotool mousemove $((X + 70)) $((Y + ${page#*:})) click 1
      sleep 1.5
      import -window "$window" "$out/settings-${page%%:*}-$appearance-$language.png"
    done
    kill -TERM "$app"
    wait "$app" || true
    app=""
  done
done
echo "settings screenshots: $out"
