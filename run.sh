#!/usr/bin/env bash
# The main job: build if needed, make a private machine root, start a simulated
# M37 printer and the spooler service, install the M37 driver and a printer,
# print through the spooler, and show where the printed ticket is and the
# printer's status.
#   ./run.sh                     on the simulated printer
#   ./run.sh --port /dev/ttyUSB0 on a real printer behind that port (serial;
#                                /dev/usb/lp* is taken as a USB printer)
set -euo pipefail
cd "$(dirname "$0")"

port=""
while [ $# -gt 0 ]; do
  case "$1" in
    --port) port=${2:?--port needs a device}; shift 2 ;;
    --port=*) port=${1#--port=}; shift ;;
    -h|--help) sed -n '2,9p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

fail() { echo "run.sh: $*" >&2; exit 1; }

./scripts/install-deps.sh
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
echo "building ..."
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" >/dev/null || fail "the build failed (run: cmake --build build)"
bin=$PWD/build/bin

root=$(mktemp -d "${TMPDIR:-/tmp}/trevalo-run-XXXXXX")
export TWL_MACHINE_ROOT=$root/machine
echo "machine root: $TWL_MACHINE_ROOT"

sim_pid=""
cleanup() {
  "$bin/twl-spool" service stop >/dev/null 2>&1 || true
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

if [ -n "$port" ]; then
  [ -e "$port" ] || fail "no device $port"
  case "$port" in
    /dev/usb/lp*) spec="usb:$port" ;;
    *) spec="serial:$port" ;;
  esac
  tickets=""
else
  tickets=$root/tickets
  "$bin/printer-sim" --model M37 --socket "$root/printer.sock" --state "$root/printer.state" \
    --output "$tickets" --log "$root/received.log" > "$root/printer-sim.out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do grep -q '^ready' "$root/printer-sim.out" && break; sleep 0.05; done
  grep -q '^ready' "$root/printer-sim.out" || fail "the simulated printer did not start: $(cat "$root/printer-sim.out")"
  spec="sim:$root/printer.sock"
  echo "simulated printer M37 on $root/printer.sock"
fi

printer="Trevalo M37"
driver="Quarnholt Trevalo M37"
data="$root/Twl_M37_x64.gpd"
printf 'model-data 1\nresolution 203\nbin 15 "M37 DEFAULT"\npaper 256 "M37: 80mm x 60mm" 800 600\n' > "$data"
"$bin/twl-spool" port set COM1: "$spec"
# The driver's rendering plug-in, as the package installs it.
cp "$PWD/build/lib/libTwl_UniDrv.so" "$root/Twl_UniDrv_x64.dll"
"$bin/twl-spool" driver add "$driver" --data "$data" --driver "$root/Twl_UniDrv_x64.dll"
"$bin/twl-spool" printer add "$printer" "$driver" COM1:
"$bin/twl-spool" service start || fail "the spooler service did not start (see $TWL_MACHINE_ROOT/spoolsv.log)"
echo "spooler service: $("$bin/twl-spool" service status)"

# First a raw ticket in the printer's own language (density, speed, a pattern of
# dot lines, page end, cut), then the sample picture through the driver.
job=$root/test-ticket.prn
{
  printf '\x1b\xf0\x05\x01\x00\x1b\xf0\x01\x01\x82\x00'
  for band in 0 1 2 3 4 5 6 7; do
    if [ $((band % 2)) -eq 0 ]; then byte='\360'; else byte='\017'; fi
    for _ in $(seq 40); do printf '\x1b\xf0\x02\x50'; head -c 80 /dev/zero | tr '\0' "$byte"; done
  done
  head -c 10 /dev/zero; printf '\x0c\x1b\xf0\x06\x01\x02'
} > "$job"
"$bin/twl-spool" print "$printer" "$job"
picture=$PWD/samples/sample-ticket.png
[ -f "$picture" ] || fail "no sample picture $picture"
echo "printing $picture through the driver:"
"$bin/twl-print" "$printer" "$picture" || fail "the picture could not be printed through the driver"

for _ in $(seq 200); do [ -z "$("$bin/twl-spool" jobs "$printer")" ] && break; sleep 0.05; done
[ -z "$("$bin/twl-spool" jobs "$printer")" ] || fail "the job is still queued: $("$bin/twl-spool" jobs "$printer")"
echo "the job left the queue"

if [ -n "$tickets" ]; then
  for _ in $(seq 100); do [ -e "$tickets/ticket-000002.png" ] && break; sleep 0.05; done
  [ -e "$tickets/ticket-000002.png" ] || fail "the printer printed $(ls "$tickets" 2>/dev/null | wc -l) of 2 tickets"
  echo "printed tickets: $tickets/ticket-000001.png (raw test ticket), $tickets/ticket-000002.png (sample picture)"
  if command -v python3 >/dev/null; then
    python3 - "$root/printer.sock.ctl" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.settimeout(2)
s.connect(sys.argv[1])
s.sendall(b"status\n")
words = dict(w.split("=", 1) for w in s.recv(4096).decode().split()[1:] if "=" in w)
print("printer status: paper %s, cover %s, %s ticket(s), %s cut(s), %s dot lines printed" % (
    words.get("paper"), words.get("cover"), words.get("tickets"), words.get("cuts"), words.get("printed-dot-rows")))
PY
  fi
fi
echo "not yet in this build: the print monitor on this road, and the printer's status read back through it"
