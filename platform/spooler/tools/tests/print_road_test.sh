#!/usr/bin/env bash
# A raw job set up and spooled with twl-spool reaches the simulated printer
# through spoolsv and the port monitor byte for byte, and comes out as a ticket.
#   print_road_test.sh BIN_DIR
set -euo pipefail
bin=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/twl-print-road-XXXXXX")
export TWL_MACHINE_ROOT=$work/root
sim_pid=""
cleanup() {
  "$bin/twl-spool" service stop >/dev/null 2>&1 || true
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

"$bin/printer-sim" --model M37 --socket "$work/printer.sock" --state "$work/printer.state" \
  --output "$work/tickets" --log "$work/received.log" > "$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q '^ready' "$work/sim.out" && break; sleep 0.05; done
grep -q '^ready' "$work/sim.out"

printf 'model-data 1\nbin 15 "M37 DEFAULT"\npaper 256 "M37: 80mm x 200mm" 800 2000\n' > "$work/m37.gpd"
# density 0, speed 130, 40 dot lines of alternating bytes, page end, full cut
{
  printf '\x1b\xf0\x05\x01\x00\x1b\xf0\x01\x01\x82\x00'
  for _ in $(seq 40); do printf '\x1b\xf0\x02\x50'; head -c 80 /dev/zero | tr '\0' '\125'; done
  head -c 10 /dev/zero; printf '\x0c\x1b\xf0\x06\x01\x02'
} > "$work/job.prn"

"$bin/twl-spool" port set COM1: "sim:$work/printer.sock"
"$bin/twl-spool" driver add "Quarnholt Trevalo M37" --data "$work/m37.gpd"
"$bin/twl-spool" printer add "Trevalo M37" "Quarnholt Trevalo M37" COM1:
"$bin/twl-spool" service start
"$bin/twl-spool" print "Trevalo M37" "$work/job.prn"

for _ in $(seq 200); do [ -e "$work/tickets/ticket-000001.png" ] && break; sleep 0.05; done
[ -e "$work/tickets/ticket-000001.png" ] || { echo "no ticket printed"; cat "$TWL_MACHINE_ROOT"/spoolsv.log 2>/dev/null; exit 1; }
cmp "$work/received.log" "$work/job.prn"
for _ in $(seq 100); do [ -z "$("$bin/twl-spool" jobs "Trevalo M37")" ] && break; sleep 0.05; done
[ -z "$("$bin/twl-spool" jobs "Trevalo M37")" ] || { echo "the printed job is still queued"; exit 1; }

# What is not a regular file is refused at once and queues nothing: a device
# that never ends, and a FIFO without a writer (bounded, never a hang).
mkfifo "$work/fifo"
for source in /dev/zero "$work/fifo"; do
  if timeout 10 "$bin/twl-spool" print "Trevalo M37" "$source" 2> "$work/refused.err"; then
    echo "twl-spool print $source was accepted"; exit 1
  fi
  grep -q "cannot read $source: not a regular file" "$work/refused.err" || { cat "$work/refused.err"; exit 1; }
done
[ -z "$("$bin/twl-spool" jobs "Trevalo M37")" ] || { echo "a refused file was queued"; exit 1; }
echo "printed: ticket-000001.png, $(wc -c < "$work/job.prn") bytes received as sent"
