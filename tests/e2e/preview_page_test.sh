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
# The browser may reach nothing but the loopback server: its background services stay off, every host
# name but the loopback address fails to resolve, and anything else would go to a proxy that is not
# there. Its network log shows what it asked for.
netlog="$TOVENIX_RUN_ROOT/chromium-net.json"
dom=$(timeout 60 chromium --headless --no-sandbox --disable-gpu --no-first-run --no-default-browser-check \
  --disable-background-networking --disable-component-update --disable-sync --disable-default-apps \
  --disable-extensions --disable-domain-reliability --disable-client-side-phishing-detection \
  --disable-breakpad --metrics-recording-only --host-resolver-rules="MAP * ~NOTFOUND, EXCLUDE 127.0.0.1" \
  --proxy-server="127.0.0.1:9" --log-net-log="$netlog" \
  --user-data-dir="$TOVENIX_RUN_ROOT/chromium" --virtual-time-budget=10000 \
  --dump-dom "http://127.0.0.1:$port/index.html" 2>"$TOVENIX_RUN_ROOT/chromium.log") ||
  fail "chromium failed: $(tail -5 "$TOVENIX_RUN_ROOT/chromium.log")"
[ -s "$netlog" ] || fail "chromium wrote no network log"
# Chromium asks for some addresses of its own even so; not one of those requests may get an answer.
reached=$(python3 - "$netlog" "$port" <<'PY'
import json, sys
log = json.load(open(sys.argv[1]))
names = {v: k for k, v in log["constants"]["logEventTypes"].items()}
loopback = ("http://127.0.0.1:%s/" % sys.argv[2],)
urls, answered = {}, set()
for event in log.get("events", []):
    kind, source = names.get(event["type"]), event["source"]["id"]
    url = (event.get("params") or {}).get("url")
    if kind == "URL_REQUEST_START_JOB" and url:
        urls[source] = url
    if kind in ("HTTP_TRANSACTION_READ_RESPONSE_HEADERS", "URL_REQUEST_REDIRECT_JOB"):
        answered.add(source)
print("\n".join(sorted({u for s, u in urls.items() if s in answered and not u.startswith(loopback)
                         and u.split(":")[0] in ("http", "https", "ws", "wss")})))
PY
) || fail "the network log could not be read"
[ -z "$reached" ] || fail "the browser reached more than its loopback server: $reached"

expect() { grep -qF -- "$1" <<<"$dom" || fail "the page lacks $1; it shows: $dom"; }
expect '<main class="shell">'
expect '<p class="mark">Tovenix</p>'
expect '<h1>Tray app</h1>'
expect '<p>Open Tovenix from its tray icon, then choose Capture. This page is only a browser preview.</p>'
grep -q 'data-theme="\(light\|dark\)"' <<<"$dom" || fail "the page painted no theme: $dom"
# The style sheet that the preview's look comes from was asked for and served.
grep -q 'GET /assets/index-[0-9a-f]*\.css HTTP/1.1" 200' "$server_out" || fail "the style sheet was not served"
echo "preview_page: ok"
