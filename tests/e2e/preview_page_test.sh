#!/usr/bin/env bash
# The built page opened in an ordinary browser, outside the host: it has no bridge, so it shows the
# browser preview. The page files are served over loopback HTTP, as any web server would serve them.
source "$(dirname "$0")/lib.sh"

dist="$(cd "$(dirname "$0")/../../web/dist" && pwd)"
[ -f "$dist/index.html" ] || fail "no built page in web/dist (run npm run build in web/)"
command -v chromium >/dev/null || fail "chromium is not installed (scripts/deps installs it)"

server_out="$TOVENIX_RUN_ROOT/http.out"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$dist" >"$server_out" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT

# Port 0 lets the system pick a free port; the server names it when it is listening.
port=""
for _ in $(seq 50); do
  port=$(grep -o 'port [0-9]\+' "$server_out" 2>/dev/null | head -1 | grep -o '[0-9]\+' || true)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "the HTTP server did not start: $(cat "$server_out")"

# The virtual time budget lets the page's module script run and render before the DOM is written out.
dom=$(timeout 60 chromium --headless --no-sandbox --disable-gpu --no-first-run \
  --user-data-dir="$TOVENIX_RUN_ROOT/chromium" --virtual-time-budget=10000 \
  --dump-dom "http://127.0.0.1:$port/index.html" 2>"$TOVENIX_RUN_ROOT/chromium.log") ||
  fail "chromium failed: $(tail -5 "$TOVENIX_RUN_ROOT/chromium.log")"

expect() { grep -qF -- "$1" <<<"$dom" || fail "the page lacks $1; it shows: $dom"; }
expect '<main class="shell">'
expect '<p class="mark">Tovenix</p>'
expect '<h1>Menu bar app</h1>'
expect '<p>Open Tovenix from the menu bar, then choose Capture. This page is only a browser preview.</p>'
grep -q 'data-theme="\(light\|dark\)"' <<<"$dom" || fail "the page painted no theme: $dom"
# The style sheet that the preview's look comes from was asked for and served.
grep -q 'GET /assets/index-[0-9a-f]*\.css HTTP/1.1" 200' "$server_out" || fail "the style sheet was not served"
echo "preview_page: ok"
