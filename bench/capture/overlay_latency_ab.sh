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
read -r width height < <(xdpyinfo | sed -nE 's/.*dimensions: *([0-9]+)x([0-9]+) pixels.*/\1 \2/p')
x=$((width / 2)) y=$((height / 2))

# A busy picture behind everything, so the shade changes the probed pixel.
convert -size "${width}x${height}" plasma:fractal -seed 7 "$TOVENIX_RUN_ROOT/background.png" 2>/dev/null ||
  convert -size "${width}x${height}" gradient:orange-navy "$TOVENIX_RUN_ROOT/background.png"
display -geometry +0+0 "$TOVENIX_RUN_ROOT/background.png" &
helpers+=($!)
sleep 1
xdotool mousemove "$x" "$y"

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
  "$TOVENIX_BIN" &
  local program=$!
  wait_for_log '"event":"overlay-page","action":"listening"' 180
  sleep 2
  local round captures=$before reveals
  reveals=$(count_log '"event":"reveal"')
  for round in $(seq "$rounds"); do
    captures=$((captures + 1)) reveals=$((reveals + 1))
    PIXEL_PROBE_STAMPS="$TOVENIX_RUN_ROOT/$name/probe-stamps" "$probe" "$x" "$y" 5000 --key alt+1 \
      >>"$figures_dir/$name" || true
    for _ in $(seq 100); do [ "$(count_log '"event":"reveal"')" -ge "$reveals" ] && break; sleep 0.05; done
    xdotool key Escape
    for _ in $(seq 100); do [ "$(count_log '"event":"close-done"')" -ge "$captures" ] && break; sleep 0.05; done
    sleep 0.5
  done
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  # Its web processes go with it; the next build must find the single-instance lock free.
  sleep 2
}

run_reference() {
  command -v flameshot >/dev/null || return 0
  local round
  for round in $(seq "$rounds"); do
    "$probe" "$x" "$y" 5000 -- flameshot gui >>"$figures_dir/reference" || true
    sleep 0.5
    xdotool key Escape
    sleep 1
  done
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
