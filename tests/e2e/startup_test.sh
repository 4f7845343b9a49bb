#!/usr/bin/env bash
# One host per session: a second launch hands over to the first and leaves; SIGTERM ends the first cleanly.
source "$(dirname "$0")/lib.sh"

"$TOVENIX_BIN" &
first=$!
wait_for_log '"event":"prefs"'

start=$(date +%s%N)
timeout 30 "$TOVENIX_BIN" || fail "second launch exited with $?"
# How fast it leaves is a benchmark's business; the time-out above only catches a launch that hangs.
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
kill -0 "$first" || fail "first instance died"

[ "$(count_log '"action":"duplicate","forwarded":true')" -eq 1 ] || fail "no single duplicate line with forwarded true"
wait_for_log '"action":"activate"' 30

kill -TERM "$first"
code=0
wait "$first" || code=$?
[ "$code" -eq 0 ] || fail "first instance exited with $code after SIGTERM"
wait_for_log '"event":"quit".*"blocked":false,"code":0' 1
assert_log_has_no_paths
echo "startup: ok (second launch ${elapsed_ms} ms)"
