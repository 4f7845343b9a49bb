#!/usr/bin/env bash
# The shortcut-to-frozen-frame time of two builds of the program and of the reference screenshot tool,
# taken in turns in one private desktop, so all three meet the same machine and the same load. Run it
# through scripts/desktop:
#
#   scripts/desktop --size 3840x2160x24 -- bash bench/capture/overlay_latency_ab.sh \
#     build/bench/capture/pixel_probe BASELINE_BINARY CANDIDATE_BINARY [rounds] [passes]
#
# Each pass starts each build afresh (its first capture is the first after start, as a user's is) and
# times `rounds` captures with it, then `rounds` of the reference. The figures of all passes are
# reported together per program, with each build's time line per step (capture_timeline.py).
source "$(dirname "$0")/../../tests/e2e/lib.sh"

probe=$1
baseline=$2
candidate=$3
rounds=${4:-3}
passes=${5:-3}
source "$(dirname "$0")/probe_desktop.sh"
show_probe_desktop

# Each build runs from a folder of its own, so each keeps its own operations log.
for name in baseline candidate; do
  mkdir -p "$TOVENIX_RUN_ROOT/$name"
  cp "${!name}" "$TOVENIX_RUN_ROOT/$name/tovenix"
  if [ -d "$(dirname "${!name}")/licenses" ]; then cp -r "$(dirname "${!name}")/licenses" "$TOVENIX_RUN_ROOT/$name/"; fi
done
figures_dir="$TOVENIX_RUN_ROOT/figures"
mkdir -p "$figures_dir"
mark_tour_seen

run_build() {
  local name=$1
  export TOVENIX_BIN="$TOVENIX_RUN_ROOT/$name/tovenix"
  local before
  before=$(count_log '"event":"close-done"')
  local parked
  parked=$(count_log '"event":"overlay-window","action":"parked"')
  "$TOVENIX_BIN" &
  local program=$!
  wait_for_count '"event":"overlay-window","action":"parked"' $((parked + 1)) 180
  sleep 2
  local round captures=$before reveals
  reveals=$(count_log '"event":"reveal"')
  for round in $(seq "$rounds"); do
    captures=$((captures + 1)) reveals=$((reveals + 1))
    PIXEL_PROBE_STAMPS="$TOVENIX_RUN_ROOT/$name/probe-stamps" time_capture "$reveals" "$captures" --key alt+1 \
      >>"$figures_dir/$name"
  done
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  # Its web processes go with it; the next build must find the single-instance lock free.
  sleep 2
}

run_reference() {
  local round
  for round in $(seq "$rounds"); do time_reference_capture >>"$figures_dir/reference"; done
}

for pass in $(seq "$passes"); do
  run_build baseline
  run_build candidate
  run_reference
done
for pid in $(pgrep -x flameshot); do
  if grep -qsz "^TOVENIX_RUN_ROOT=$TOVENIX_RUN_ROOT\$" "/proc/$pid/environ"; then kill "$pid" || true; fi
done

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) printf "%s", v[int((NR + 1) / 2)]; else printf "-" }'; }
for name in baseline candidate reference; do
  [ -f "$figures_dir/$name" ] || continue
  printf '%s %sx%s: median %s ms over %s captures: %s\n' "$name" "$width" "$height" \
    "$(median <"$figures_dir/$name")" "$(grep -c . "$figures_dir/$name")" "$(tr '\n' ' ' <"$figures_dir/$name")"
done
for name in baseline candidate; do
  echo "time line of $name, ms after the shortcut:"
  python3 "$(dirname "$0")/capture_timeline.py" "$TOVENIX_RUN_ROOT/$name/ops.jsonl" "$TOVENIX_RUN_ROOT/$name/probe-stamps"
done
