#!/usr/bin/env bash
# Pictures of the capture page's record mode for a person to look at: the toolbar while recording (with
# the clock chip and a rectangle drawn), and the playback view with its trim bar while the end handle is
# dragged, in the light and the dark appearance and in English and Chinese. The built page runs in
# headless Chromium with a stand-in host (record_page_bridge.js) that answers the commands and works
# the page. Not a test: the end-to-end runs drive the real program.
#
#   tests/e2e/screenshots/record_page_screenshots.sh OUT_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out=${1:?"usage: $0 OUT_DIR"}
mkdir -p "$out"
out=$(cd "$out" && pwd)
dist="$here/../../../web/dist"
[ -f "$dist/index.html" ] || { echo "no built page in web/dist (bash scripts/page builds it)" >&2; exit 1; }

work=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
cp -r "$dist/." "$work/"
cp "$here/record_page_bridge.js" "$work/bridge.js"
# The stand-in host must be in place before the page's module runs.
sed -i 's#<head>#<head><script src="/bridge.js"></script>#' "$work/index.html"
# The clip the playback view shows: a test pattern with a rectangle from the second second on.
ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=640x360:rate=24:duration=12.4 \
  -vf "drawbox=x=80:y=70:w=240:h=144:color=red:t=4:enable='gte(t,2)'" -c:v libvpx-vp9 -b:v 400k "$work/clip.webm"

server_out="$work/http.out"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work" >"$server_out" 2>&1 &
server=$!
port=""
for _ in $(seq 50); do
  port=$(grep -o 'port [0-9]\+' "$server_out" 2>/dev/null | head -1 | grep -o '[0-9]\+' || true)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the HTTP server did not start" >&2; exit 1; }

for appearance in light dark; do
  scheme=()
  [ "$appearance" = dark ] && scheme=(--force-dark-mode --blink-settings=preferredColorScheme=0)
  for language in en zh-CN; do
    for shot in recording playback; do
      name="$appearance-$language-$shot"
      timeout 120 chromium --headless --no-sandbox --disable-gpu --no-first-run --no-default-browser-check \
        --disable-background-networking --disable-component-update --disable-sync --disable-extensions \
        --host-resolver-rules="MAP * ~NOTFOUND, EXCLUDE 127.0.0.1" --proxy-server="127.0.0.1:9" \
        --user-data-dir="$work/chromium-$name" --hide-scrollbars --window-size=1280,864 '--screen-info={1280x720}' \
        --run-all-compositor-stages-before-draw --autoplay-policy=no-user-gesture-required "${scheme[@]}" \
        --virtual-time-budget=20000 --screenshot="$work/$name.png" \
        "http://127.0.0.1:$port/index.html?shot=$shot&lang=$language" 2>"$work/chromium-$name.log" ||
        { echo "chromium failed for $name: $(tail -3 "$work/chromium-$name.log")" >&2; exit 1; }
      # The headless window is taller than its page: the picture keeps the page's 1280 x 720.
      convert "$work/$name.png" -crop 1280x720+0+0 +repage "$out/$name.png"
    done
  done
done
ls "$out"
