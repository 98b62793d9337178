#!/usr/bin/env bash
# How often the spooler service wakes up and how much of a core it takes.
#
#   scripts/spoolsv-wakeups.sh [--build-dir DIR] [--seconds S] [--printers N ...]
#       builds a machine of its own (N printers on N simulated printers, 1 and
#       16 unless told) and measures spoolsv idle, then while two tools poll
#       the status every 250 ms (bench program spoolsv_idle_bench)
#   scripts/spoolsv-wakeups.sh --pid PID [--seconds S]
#       measures a spooler service that runs already (e.g. one of ./run.sh)
#
# A wake-up is a context switch of any of the process's threads
# (voluntary_ctxt_switches + nonvoluntary_ctxt_switches of /proc/PID/task/*).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
seconds=5
pid=""
printers=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir=${2:?--build-dir needs a directory}; shift 2 ;;
    --seconds) seconds=${2:?--seconds needs a number}; shift 2 ;;
    --printers) printers+=("${2:?--printers needs a number}"); shift 2 ;;
    --pid) pid=${2:?--pid needs a process id}; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "spoolsv-wakeups.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
case "$seconds" in ''|*[!0-9]*|0) echo "spoolsv-wakeups.sh: --seconds needs a whole number above 0" >&2; exit 2 ;; esac

# switches cpu-ticks threads of process $1, on one line
sample() {
  local switches=0 threads=0 task
  for task in /proc/"$1"/task/*; do
    switches=$((switches + $(awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n + 0 }' "$task/status" 2>/dev/null || echo 0)))
    threads=$((threads + 1))
  done
  local ticks
  ticks=$(sed 's/.*) //' /proc/"$1"/stat | awk '{ print $12 + $13 }')
  echo "$switches $ticks $threads"
}

if [ -n "$pid" ]; then
  [ -d "/proc/$pid" ] || { echo "spoolsv-wakeups.sh: no process $pid" >&2; exit 1; }
  read -r s0 t0 _ < <(sample "$pid")
  sleep "$seconds"
  read -r s1 t1 n1 < <(sample "$pid")
  hz=$(getconf CLK_TCK)
  awk -v s="$((s1 - s0))" -v t="$((t1 - t0))" -v secs="$seconds" -v hz="$hz" -v n="$n1" \
    'BEGIN { printf "%.1f wake-ups/s  %.2f %% of a core  %d threads\n", s / secs, 100 * t / hz / secs, n }'
  exit 0
fi

bench="$build_dir/bin/spoolsv_idle_bench"
[ -x "$bench" ] || { echo "spoolsv-wakeups.sh: no $bench (build the target spoolsv_idle_bench)" >&2; exit 1; }
[ ${#printers[@]} -gt 0 ] || printers=(1 16)
for n in "${printers[@]}"; do
  "$bench" --printers="$n" --seconds="$seconds"
done
