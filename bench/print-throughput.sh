#!/usr/bin/env bash
# Throughput of the print road, measured on a machine of its own:
#
#   bench/print-throughput.sh [--printers N] [--jobs M] [--road driver|raw]
#                             [--backlog N1,N2...] [--build-dir DIR] [--timeout S]
#
# Builds a machine root as ./run.sh does, with N simulated M37 printers (each
# its own printer queue on its own port, COM1: .. COMN:, variable paper size
# on), then submits M jobs to every printer at once and measures until every
# queue is empty:
#   --road driver  twl-print PRINTER samples/sample-ticket.png (default)
#   --road raw     twl-spool print PRINTER with the sample's ticket stream
#                  as the driver makes it (about 30 KB), made once beforehand
# It prints jobs/s, the CPU time per job of spoolsv, the submitters
# (twl-print or twl-spool print), the simulated printers and what those
# started, and the submitters' peak memory (max RSS). --jobs 1 --printers 1
# measures how long one ticket takes from the submitter to an empty queue.
#
# --backlog 40,1000 measures queues drained instead: for each length (one
# given twice counts with its mean: 40,1000,40 on a busy machine), the
# service is stopped, that many raw jobs (the raw road's stream) are queued
# for every printer, the service is started and the queues drain. It prints
# the spooler service's CPU time per ticket (from /proc) from the first ticket
# out until the queues are empty, over the first tenth of the tickets, and
# from the moment the service runs, and how the longest backlog's compares
# with the shortest's: a queue of any length should cost per ticket what a
# short one does.
#
# Defaults: 1 printer, 10 jobs, road driver, build tree build, time-out 60 s
# plus 1 s per job (of the longest backlog's). A tool to run by hand (the
# build tree must be complete), not a test. Every process it starts is
# stopped at the end, also on a failure, a time-out or Ctrl-C, and the
# machine root is removed. Exit status 0 when every job was printed, 1
# otherwise, 2 for a bad command line.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/machine.sh

printers=1
jobs=10
road=driver
build_dir=build
timeout=""
backlog=""
usage() { echo "print-throughput.sh: $*" >&2; exit 2; }
whole() { case "$2" in ''|*[!0-9]*|0) usage "$1 needs a whole number above 0" ;; esac; }
while [ $# -gt 0 ]; do
  case "$1" in
    --printers) whole "$1" "${2:-}"; printers=$2; shift 2 ;;
    --jobs) whole "$1" "${2:-}"; jobs=$2; shift 2 ;;
    --road) road=${2:?--road needs driver or raw}; shift 2 ;;
    --backlog)
      case "${2:-}" in ''|*[!0-9,]*|,*|*,|*,,*|0|0,*|*,0|*,0,*) usage "--backlog needs lengths above 0, as 40,1000" ;; esac
      backlog=$2; shift 2 ;;
    --build-dir) build_dir=${2:?--build-dir needs a directory}; shift 2 ;;
    --timeout) whole "$1" "${2:-}"; timeout=$2; shift 2 ;;
    -h|--help) sed -n '2,33p' "$0"; exit 0 ;;
    *) usage "unknown option $1 (see --help)" ;;
  esac
done
case "$road" in driver|raw) ;; *) usage "--road takes driver or raw" ;; esac
if [ -z "$timeout" ]; then
  longest=$jobs
  for length in ${backlog//,/ }; do [ "$length" -gt "$longest" ] && longest=$length; done
  timeout=$((60 + printers * longest))
fi

fail() { echo "print-throughput.sh: $*" >&2; exit 1; }
command -v python3 >/dev/null || fail "python3 is needed"
machine_use_build_tree "$build_dir"
picture=$PWD/samples/sample-ticket.png

root=$(mktemp -d "${TMPDIR:-/tmp}/trevalo-throughput-XXXXXX")
export TWL_MACHINE_ROOT=$root/machine
sim_pids=()
measure_pid=""
cleanup() {
  trap - EXIT INT TERM
  # The measurer stops its own submitters when told to.
  stop_process "$measure_pid"
  machine_stop_service
  # A service that would not stop is ended all the same: the spoolsv whose
  # machine root is this one.
  local proc
  for proc in /proc/[0-9]*; do
    [ "$(cat "$proc/comm" 2>/dev/null)" = spoolsv ] || continue
    tr '\0' '\n' 2>/dev/null < "$proc/environ" | grep -qxF "TWL_MACHINE_ROOT=$TWL_MACHINE_ROOT" \
      && kill -KILL "${proc#/proc/}" 2>/dev/null
  done
  for pid in "${sim_pids[@]}"; do stop_process "$pid"; done
  rm -rf -- "$root"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

driver="Quarnholt Trevalo M37"
names=()
for ((k = 1; k <= printers; k++)); do
  machine_start_printer "$root/printer-$k" M37 qz
  sim_pids+=("$machine_printer_pid")
done
machine_install_package M37 "$root/setup.out"
for ((k = 1; k <= printers; k++)); do
  names+=("Trevalo M37 $k")
  machine_add_printer "Trevalo M37 $k" "$driver" "COM$k:" "sim:$root/printer-$k/printer.sock" >/dev/null
  machine_variable_paper_size "Trevalo M37 $k"
done

# The raw road's stream is the driver's own for the sample: printed on the
# first printer before the service runs, it waits in the queue as a spool
# file, and prints as the first printer's warm-up once the service starts;
# the other printers warm up with the stream itself.
"$bin/twl-print" "${names[0]}" "$picture" > /dev/null || fail "the sample could not be printed through the driver"
mapfile -t spooled < <(find "$TWL_MACHINE_ROOT" -name '*.SPL')
[ ${#spooled[@]} -eq 1 ] || fail "expected one spool file in the machine, found ${#spooled[@]}"
cp "${spooled[0]}" "$root/ticket.prn"

machine_start_service
for name in "${names[@]}"; do machine_first_status "$name" "the simulated port of $name"; done
for name in "${names[@]:1}"; do
  "$bin/twl-spool" print "$name" "$root/ticket.prn" > /dev/null || fail "the warm-up job could not be spooled for $name"
done
queues_empty() {
  local name
  for name in "${names[@]}"; do [ -z "$("$bin/twl-spool" jobs "$name")" ] || return 1; done
}
for _ in $(seq 300); do queues_empty && break; sleep 0.1; done
queues_empty || { spooler_log; fail "the warm-up jobs did not print within 30 s"; }

input=$picture
[ "$road" = driver ] && [ -z "$backlog" ] || input=$root/ticket.prn
[ "$input" = "$picture" ] || echo "the raw road's ticket stream: $(stat -c %s "$input") bytes"
measure=(python3 bench/print_throughput_measure.py --bin "$bin" --road "$road" --input "$input" --jobs "$jobs"
         --timeout "$timeout" --errors "$root/submitters.err")
[ -z "$backlog" ] || measure+=(--backlog "$backlog")
for ((k = 1; k <= printers; k++)); do measure+=(--printer "${names[k - 1]}=$root/printer-$k/tickets"); done
for pid in "${sim_pids[@]}"; do measure+=(--printer-sim "$pid"); done
"${measure[@]}" &
measure_pid=$!
status=0
wait "$measure_pid" || status=$?
measure_pid=""
if [ "$status" -ne 0 ]; then
  [ -s "$root/submitters.err" ] && { echo "the submitters said:"; sort "$root/submitters.err" | uniq -c | head -n 5; } >&2
  spooler_log
fi
exit "$status"
