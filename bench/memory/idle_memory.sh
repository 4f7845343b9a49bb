#!/usr/bin/env bash
# The memory the program holds while idle: the proportional set size (PSS) of every process of the
# program (the host and the web engine's processes it started), sampled every few seconds once start-up
# has settled, with each process's share and its private part (pages no other process maps, which do
# not move when unrelated programs start or end, and its dirty part, which the page cache does not move
# either). Run it on a 1920x1080 desktop:
#
#   scripts/desktop --size 1920x1080x24 --binary build/src/tovenix -- \
#     bash bench/memory/idle_memory.sh [samples] [seconds between samples] [settle seconds] [first]
#
# The program starts as it does for a user who has seen the tour; with "first" as the fourth argument
# it starts as on the first day, with the tour's window open.
# Prints one line per sample (the total and each process) and the median and largest total last.
source "$(dirname "$0")/../../tests/e2e/lib.sh"

samples=${1:-6}
every=${2:-5}
settle=${3:-15}
if [ "${4:-}" != first ]; then
  mark_tour_seen
fi

"$TOVENIX_BIN" &
app=$!
helpers+=("$app")
wait_for_log '"action":"install"' 60
sleep "$settle"

totals=()
dirties=()
for n in $(seq "$samples"); do
  lines=$(process_memory "$app")
  total=$(awk '{ t += $3 } END { printf "%.1f", t / 1024 }' <<<"$lines")
  dirty=$(awk '{ t += $5 } END { printf "%.1f", t / 1024 }' <<<"$lines")
  totals+=("$total")
  dirties+=("$dirty")
  echo "idle sample $n: $total MiB PSS, $dirty MiB private dirty;$(awk '{
    printf "  %s[%s] %.1f / %.1f / %.1f MiB", $2, $1, $3 / 1024, $4 / 1024, $5 / 1024 }' <<<"$lines")"
  [ "$n" -lt "$samples" ] && sleep "$every"
done
echo "(each process: PSS / private / private dirty)"
summary() {
  printf '%s\n' "${@:2}" | sort -n | awk -v what="$1" '{ v[NR] = $1 } END {
    printf "idle %s of the whole program: median %s MiB, largest %s MiB over %d samples\n", what, v[int((NR + 1) / 2)], v[NR], NR }'
}
summary "PSS (limit 225)" "${totals[@]}"
summary "private dirty" "${dirties[@]}"
