# What the shortcut-timing runs share, sourced after tests/e2e/lib.sh with `probe` set to the pixel
# probe.

# Sets width, height and the probed point x, y (the screen's centre); shows a busy picture behind
# everything, so the shade changes the probed pixel, and puts the pointer on the point.
show_probe_desktop() {
  read -r width height < <(xdpyinfo | sed -nE 's/.*dimensions: *([0-9]+)x([0-9]+) pixels.*/\1 \2/p')
  x=$((width / 2)) y=$((height / 2))
  convert -size "${width}x${height}" plasma:fractal -seed 7 "$TOVENIX_RUN_ROOT/background.png" 2>/dev/null ||
    convert -size "${width}x${height}" gradient:orange-navy "$TOVENIX_RUN_ROOT/background.png"
  display -geometry +0+0 "$TOVENIX_RUN_ROOT/background.png" &
  helpers+=($!)
  sleep 1
  xdotool mousemove "$x" "$y"
}

# Times one capture of the program with the probe (the probe's arguments after the point and time-out
# follow), prints the figure, then waits until the program's log holds `reveals` reveals, closes the
# capture and waits for `closes` closes.
time_capture() {
  local reveals=$1 closes=$2; shift 2
  "$probe" "$x" "$y" 5000 "$@" || true
  for _ in $(seq 100); do [ "$(count_log '"event":"reveal"')" -ge "$reveals" ] && break; sleep 0.05; done
  xdotool key Escape
  for _ in $(seq 100); do [ "$(count_log '"event":"close-done"')" -ge "$closes" ] && break; sleep 0.05; done
  sleep 0.5
}

# Times one capture of the reference tool and prints the figure; nothing when it is not installed.
time_reference_capture() {
  command -v flameshot >/dev/null || return 0
  "$probe" "$x" "$y" 5000 -- flameshot gui || true
  sleep 0.5
  xdotool key Escape
  sleep 1
}
