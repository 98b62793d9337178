#!/usr/bin/env bash
# The main job: build if needed, make a private machine root, start a simulated
# M37 printer and the spooler service, install the M37 package with the setup
# program, print the sample picture through the driver (variable paper size on)
# and once through the access library's image printing (asking the printer
# what became of that ticket), and show where the printed tickets are and the
# printer's status as the print monitor stored it.
#   ./run.sh                      on the simulated printer
#   ./run.sh --port /dev/ttyUSB0  on a real printer behind that port (serial;
#                                 /dev/usb/lp* is taken as a USB printer)
#   --picture FILE                print FILE instead of samples/sample-ticket.png
#   --build-dir DIR               the build tree to use (default: build)
#   --no-build                    use the build tree as it is (CI, after the build)
#   --clean                       remove the machine root and the tickets at the end
#   --keep                        leave the simulated printer and the spooler service
#                                 running afterwards, and print how to try the tools on them
#   --edition first|qz            the simulated printer's edition (default qz); the
#                                 first edition is the one Twl-ConfigurationTool and
#                                 Twl-DiagnosticTool serve
#   --stop ROOT                   end what an earlier --keep left running in ROOT
set -euo pipefail
cd "$(dirname "$0")"
. scripts/machine.sh

port=""
picture=$PWD/samples/sample-ticket.png
build_dir=build
build=yes
clean=no
keep=no
edition=qz
edition_given=no
stop_root=""
while [ $# -gt 0 ]; do
  case "$1" in
    --port) port=${2:?--port needs a device}; shift 2 ;;
    --port=*) port=${1#--port=}; shift ;;
    --picture) picture=${2:?--picture needs a file}; shift 2 ;;
    --picture=*) picture=${1#--picture=}; shift ;;
    --build-dir) build_dir=${2:?--build-dir needs a directory}; shift 2 ;;
    --build-dir=*) build_dir=${1#--build-dir=}; shift ;;
    --no-build) build=no; shift ;;
    --clean) clean=yes; shift ;;
    --keep) keep=yes; shift ;;
    --edition) edition=${2:?--edition needs first or qz}; edition_given=yes; shift 2 ;;
    --edition=*) edition=${1#--edition=}; edition_given=yes; shift ;;
    --stop) stop_root=${2:?--stop needs the root that --keep printed}; shift 2 ;;
    --stop=*) stop_root=${1#--stop=}; shift ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown option $1 (see ./run.sh --help)" >&2; exit 2 ;;
  esac
done

fail() { echo "run.sh: $*" >&2; exit 1; }

# --stop ROOT: the service and the printer that --keep left in ROOT.
if [ -n "$stop_root" ]; then
  [ -f "$stop_root/kept" ] || fail "$stop_root holds nothing that ./run.sh --keep left running"
  kept_bin=$(sed -n 's/^bin=//p' "$stop_root/kept")
  kept_sim=$(sed -n 's/^printer-sim=//p' "$stop_root/kept")
  TWL_MACHINE_ROOT=$stop_root/machine "$kept_bin/twl-spool" service stop >/dev/null 2>&1 || true
  # Only the process this run started, and only while it still is printer-sim.
  if [ -n "$kept_sim" ] && [ "$(cat "/proc/$kept_sim/comm" 2>/dev/null)" = printer-sim ]; then
    kill "$kept_sim" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$kept_sim" 2>/dev/null || break; sleep 0.05; done
  fi
  rm -f "$stop_root/kept"
  echo "stopped the spooler service and the simulated printer of $stop_root"
  exit 0
fi
[ "$keep" = no ] || [ "$clean" = no ] || fail "--keep and --clean exclude each other"
case "$edition" in
  first|qz) ;;
  *) fail "--edition takes first or qz, not $edition" ;;
esac
[ -z "$port" ] || [ "$edition_given" = no ] || fail "--edition chooses the simulated printer's edition; a printer on --port has its own"

# Everything that can be checked before anything starts.
[ -f "$picture" ] || fail "no picture $picture"
[ -r "$picture" ] || fail "the picture $picture cannot be read"
picture=$(cd "$(dirname "$picture")" && pwd)/$(basename "$picture")
if [ -n "$port" ]; then
  [ -e "$port" ] || fail "no device $port"
  [ -r "$port" ] && [ -w "$port" ] || fail "no permission to use $port (is this user in its group, e.g. dialout or lp?)"
  device=$(readlink -f "$port")
  # Whoever holds the line, whatever its kind: a spooler or a tool of this
  # system takes an exclusive lock on it (flock), which the system's table
  # of locks names with its process. A device other than a pseudo-terminal
  # is busy too while any other program has it open; a pseudo-terminal is
  # open at the program at its other end, as it must be (a simulated
  # printer's --pty, a socat link), which takes no lock on it.
  pid=""
  if line=$(stat -Lc '%Hd %Ld %i' "$device" 2>/dev/null); then
    # /proc/locks writes a file as MAJOR:MINOR:INODE, the numbers of its device in hex.
    read -r major minor inode <<< "$line"
    line=$(printf '%02x:%02x:%s' "$major" "$minor" "$inode")
    pid=$(awk -v line="$line" '$2 == "FLOCK" && $6 == line { print $5; exit }' /proc/locks 2>/dev/null || true)
  fi
  case "$device" in
    /dev/pts/*) ;;
    *)
      if [ -z "$pid" ]; then
        holder=$(find /proc/[0-9]*/fd -lname "$device" -print -quit 2>/dev/null || true)
        if [ -n "$holder" ]; then pid=${holder#/proc/}; pid=${pid%%/*}; fi
      fi ;;
  esac
  if [ -n "$pid" ]; then
    fail "the port $port is busy: process $pid ($(cat "/proc/$pid/comm" 2>/dev/null || echo "?")) holds it"
  fi
fi

if [ "$build" = yes ]; then
  ./scripts/install-deps.sh
  if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  echo "building in $build_dir ..."
  cmake --build "$build_dir" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null \
    || fail "the build failed (run: cmake --build $build_dir)"
fi
machine_use_build_tree "$build_dir"

root=$(mktemp -d "${TMPDIR:-/tmp}/trevalo-run-XXXXXX")
export TWL_MACHINE_ROOT=$root/machine
echo "machine root: $TWL_MACHINE_ROOT"

sim_pid=""
cleanup() {
  machine_stop_service
  stop_process "$sim_pid"
  if [ "$clean" = yes ]; then rm -rf -- "$root"; fi
}
trap cleanup EXIT

if [ -n "$port" ]; then
  case "$port" in
    /dev/usb/lp*) spec="usb:$port" ;;
    *) spec="serial:$port" ;;
  esac
  tickets=""
  echo "printer on $port"
else
  tickets=$root/tickets
  machine_start_printer "$root" M37 "$edition" "$root/received.log"
  sim_pid=$machine_printer_pid
  spec="sim:$root/printer.sock"
  echo "simulated printer M37 ($edition edition) on $root/printer.sock"
fi

printer="Trevalo M37"
driver="Quarnholt Trevalo M37"
echo "installing the M37 package ..."
machine_install_package M37 "$root/setup.out"
machine_add_printer "$printer" "$driver" COM1: "$spec"
machine_start_service
echo "printer \"$printer\" (driver \"$driver\") on COM1: = $spec, spooler service $("$bin/twl-spool" service status)"
listed=$("$bin/twl-sample-client" list) || fail "the printers of the Trevalo line could not be listed"
echo "printers of the Trevalo line: $(echo "$listed" | paste -sd, - | sed 's/,/, /g')"

machine_first_status "$printer" "${port:-the simulated port}"

# Waits until the printer's queue is empty, that is the job went through the
# print monitor to the port. A slow serial line takes a while for a long page.
queue_patience=15
[ -z "$port" ] || queue_patience=180
wait_for_queue() {
  for _ in $(seq $((queue_patience * 20))); do [ -z "$("$bin/twl-spool" jobs "$printer")" ] && return 0; sleep 0.05; done
  echo "still queued: $("$bin/twl-spool" jobs "$printer")" >&2; spooler_log
  fail "the job did not reach the printer within $queue_patience s"
}
# Waits for the simulated printer's ticket N and tells what it is.
wait_for_ticket() { # number what
  local file
  file=$tickets/$(printf 'ticket-%06d.png' "$1")
  for _ in $(seq 200); do [ -e "$file" ] && break; sleep 0.05; done
  [ -e "$file" ] || fail "the printer printed $(ls "$tickets" 2>/dev/null | wc -l) tickets, not $1"
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  local size
  size=$(od -An -tu1 -j16 -N8 "$file" | awk '{ w = $3*256 + $4; h = $5*16777216 + $6*65536 + $7*256 + $8
    printf "%d x %d dots, %.0f mm of paper", w, h, h / 8 }')
  echo "  $file: $2, $size"
}

machine_variable_paper_size "$printer"
echo "printing $picture through the driver, variable paper size on (\"Remove trailing blanks from document\") ..."
job=$("$bin/twl-print" "$printer" "$picture") || fail "the picture could not be printed through the driver"
echo "  job $job"
wait_for_queue
[ -z "$tickets" ] || wait_for_ticket 1 "through the driver"

echo "printing $picture through the access library's image printing ..."
# The client asks the printer what became of its ticket, and says so: printed,
# lost (and why) or unknown. Its lines are shown as they come, since a printer
# that a fault stops is told at once and waited for until the fault is
# mended; tee ignores an interrupt, so the client's last word on an
# interrupted wait still gets through.
said_file=$root/image-printing.out
status=0
"$bin/twl-sample-client" print-image "$printer" "$picture" 2>&1 | tee -i "$said_file" || status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  case "$(cat "$said_file")" in
    *"lost its ticket"*) fail "the printer lost the ticket of image printing" ;;
    *"is unknown"*) fail "whether the ticket of image printing printed is unknown" ;;
    *) fail "the picture could not be printed by image printing" ;;
  esac
fi
[ -z "$tickets" ] || wait_for_ticket 2 "through image printing"

echo "the printer's status, as the print monitor stored it:"
"$bin/twl-sample-client" status "$printer" || { spooler_log; fail "the printer's status could not be read"; }
if [ "$clean" = yes ]; then
  echo "removing $root (--clean)"
elif [ -n "$tickets" ]; then
  echo "the printed tickets are in $tickets (one pixel per dot)"
fi

# --keep: the machine stays up for trying the tools by hand.
if [ "$keep" = yes ]; then
  trap - EXIT
  control=$(sed -n 's/^control //p' "$root/printer-sim.out" 2>/dev/null || true)
  { echo "bin=$bin"; echo "printer-sim=$sim_pid"; } > "$root/kept"
  # The tools of the printer's edition.
  if [ "$edition" = first ]; then tools="Twl-DiagnosticTool Twl-ConfigurationTool"; else tools="Tzl-DiagnosticTool Tzl-ConfigurationTool"; fi
  cat <<EOF

The simulated printer ($edition edition) and the spooler service keep running. To try a tool against them:
  export TWL_MACHINE_ROOT=$TWL_MACHINE_ROOT
EOF
  for tool in $tools; do echo "  $bin/$tool &"; done
  [ -z "$control" ] || cat <<EOF
Faults of the simulated printer (each answers OK):
  $bin/printer-sim --send $control "paper-out on"      # and "paper-out off"
  $bin/printer-sim --send $control "cover open"        # and "cover closed"
  $bin/printer-sim --send $control "jam paper"         # paper|cutter|presenter, "jam off"
  $bin/printer-sim --send $control "temperature 70"    # the head's alert from 65 degrees
  $bin/printer-sim --send $control "silence 10000"     # no answers for 10 s
  $bin/printer-sim --send $control status              # counters and faults
EOF
  cat <<EOF
When done:
  ./run.sh --stop $root
EOF
fi
