#!/usr/bin/env bash
# What a user who selects at once waits for, for the program and for a reference screenshot tool in one
# private desktop: from the capture shortcut until the shade is seen, and until a drag begun 150 ms after
# that (a hand's reaction) shows its selection frame. Run it through scripts/desktop, at each size and
# with and without a compositor:
#
#   scripts/desktop --size 1920x1080x24 [--no-compositor] --binary build/src/tovenix -- \
#     bash bench/capture/drag_latency.sh build/bench/capture/drag_probe [rounds] [--busy]
#
# Each program makes `rounds` captures (six by default), 2.5 s apart, the first being its first capture
# after start; the medians are printed beside each other. With --busy a loop of the shell's own keeps one
# processor busy for the whole run (pin the run to two cores with `taskset -c 0,1` for the loaded case).
# The reference is `flameshot gui` (installed by scripts/deps --reference); without it the run says so
# and prints the program's figures alone.
source "$(dirname "$0")/../../tests/e2e/lib.sh"

probe=$1
rounds=${2:-6}
if [ "${3:-}" = "--busy" ]; then
  (while :; do :; done) &
  helpers+=($!)
fi

read -r width height < <(xdpyinfo | sed -nE 's/.*dimensions: *([0-9]+)x([0-9]+) pixels.*/\1 \2/p')
# The drag goes from here 400 x 300 pixels down and right, over a bright plain picture, where a shade
# differs clearly from what lies beneath.
x=$((width / 2 - 200)) y=$((height / 2 - 150))
convert -size "${width}x${height}" gradient:'#f4f4f4'-'#c8d8ec' "$TOVENIX_RUN_ROOT/background.png"
display -geometry +0+0 "$TOVENIX_RUN_ROOT/background.png" &
helpers+=($!)
sleep 1

# "name": first, median, least and most of the shade and of the frame, and the frame's median alone on
# the last line of the file $2 for the comparison.
report() {
  local name=$1 out=$2
  awk -v name="$name" -v out="$out" '
    $1 == "timeout" { lost++; next }
    { s[++n] = $1; f[n] = $2 }
    function median(a, n,   i, j, t, b) {
      for (i = 1; i <= n; i++) b[i] = a[i]
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (b[j] < b[i]) { t = b[i]; b[i] = b[j]; b[j] = t }
      return n % 2 ? b[(n + 1) / 2] : (b[n / 2] + b[n / 2 + 1]) / 2
    }
    function span(a, n,   i, lo, hi) {
      lo = hi = a[1]; for (i = 2; i <= n; i++) { if (a[i] < lo) lo = a[i]; if (a[i] > hi) hi = a[i] }
      return lo "-" hi
    }
    END {
      if (n == 0) { printf "%s: no figures (%d rounds timed out)\n", name, lost; exit }
      printf "%s: shade seen median %.1f ms (%s, first %.1f); drag frame seen median %.1f ms (%s, first %.1f); %d rounds, %d timed out\n",
        name, median(s, n), span(s, n), s[1], median(f, n), span(f, n), f[1], n, lost + 0
      print median(f, n) > out
    }'
}

mark_tour_seen
"$TOVENIX_BIN" &
helpers+=($!)
wait_for_log '"action":"install"'
# Ready once the overlay is parked with its page, which a loaded machine may take tens of seconds for.
wait_for_log '"event":"overlay-window","action":"parked"' 180
wait_for_log '"event":"overlay-page","action":"listening"' 180
sleep 2
figures=()
for round in $(seq "$rounds"); do
  figures+=("$("$probe" "$x" "$y" 10000 --key alt+1 || true)")
  xdotool key Escape
  wait_for_count '"event":"close-done"' "$round" 60
  sleep 2.5
done
printf '%s\n' "${figures[@]}" | report "tovenix ${width}x${height}" "$TOVENIX_RUN_ROOT/ours"

if ! command -v flameshot >/dev/null; then
  echo "reference: flameshot is not installed (bash scripts/deps --reference installs it); no reference figures"
  exit 0
fi
figures=()
for _ in $(seq "$rounds"); do
  figures+=("$("$probe" "$x" "$y" 10000 -- flameshot gui || true)")
  xdotool key Escape
  sleep 2.5
done
printf '%s\n' "${figures[@]}" | report "flameshot ${width}x${height}" "$TOVENIX_RUN_ROOT/reference"
# Only this run's: other runs on the machine may be timing theirs.
for pid in $(pgrep -x flameshot); do
  if grep -qsz "^TOVENIX_RUN_ROOT=$TOVENIX_RUN_ROOT\$" "/proc/$pid/environ"; then kill "$pid" || true; fi
done
awk -v ours="$(cat "$TOVENIX_RUN_ROOT/ours" 2>/dev/null)" -v ref="$(cat "$TOVENIX_RUN_ROOT/reference" 2>/dev/null)" 'BEGIN {
  if (ours == "" || ref == "" || ref == 0) { print "ratio: no figures to compare"; exit }
  printf "drag frame seen, ours / reference (medians): %.2f\n", ours / ref
}'
