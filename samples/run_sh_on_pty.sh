#!/usr/bin/env bash
# The serial road of the run script without a printer: a simulated M37 on a
# pseudo-terminal, ./run.sh --port on it (the print monitor's serial
# transport, termios and all), and the tickets the simulated printer printed:
# two of them, the driver's as long as the picture and no longer. With
# --held another process holds the line as a spooler does (the exclusive lock
# every opener of this system takes): the run names that process and ends
# with status 1, before it starts anything.
#   run_sh_on_pty.sh RUN_SH BUILD_DIR PICTURE [--held]
set -euo pipefail
run_sh=$1
build_dir=$2
picture=$3
held=${4:-}

work=$(mktemp -d "${TMPDIR:-/tmp}/trevalo-pty-XXXXXX")
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf -- "$work"
}
trap cleanup EXIT
fail() { echo "run_sh_on_pty: $*" >&2; exit 1; }

"$build_dir/bin/printer-sim" --model M37 --pty --control "$work/control.sock" --state "$work/printer.state" \
  --output "$work/tickets" > "$work/printer-sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q '^ready' "$work/printer-sim.out" && break; sleep 0.05; done
grep -q '^ready' "$work/printer-sim.out" || fail "the simulated printer did not start: $(cat "$work/printer-sim.out")"
pty=$(sed -n 's/^pty //p' "$work/printer-sim.out")
[ -n "$pty" ] || fail "the simulated printer named no pseudo-terminal"

if [ "$held" = --held ]; then
  # flock holds the line while the run goes, without handing it to the run.
  flock --exclusive --nonblock --close "$pty" \
    "$run_sh" --no-build --clean --build-dir "$build_dir" --picture "$picture" --port "$pty" > "$work/run.out" 2>&1 &
  holder=$!
  status=0
  wait "$holder" || status=$?
  said=$(cat "$work/run.out")
  expected="run.sh: the port $pty is busy: process $holder (flock) holds it"
  [ "$status" -eq 1 ] || fail "the run ended with status $status, not 1: $said"
  [ "$said" = "$expected" ] || fail "the run said: $said
not: $expected"
  echo "$said"
  exit 0
fi

"$run_sh" --no-build --clean --build-dir "$build_dir" --picture "$picture" --port "$pty"

# A PNG's width and height are the big-endian words at bytes 16 and 20.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }'; }
for _ in $(seq 100); do [ -e "$work/tickets/ticket-000002.png" ] && break; sleep 0.05; done
count=$(find "$work/tickets" -name 'ticket-*.png' | wc -l)
[ "$count" -eq 2 ] || fail "the simulated printer printed $count tickets, not 2"
read -r picture_width picture_height < <(png_size "$picture")
read -r width height < <(png_size "$work/tickets/ticket-000001.png")
# The driver fits the picture to the head's width; the ticket ends with the
# picture's last row that is not pure white.
fitted=$(( (picture_height * 640 + picture_width / 2) / picture_width ))
echo "the driver's ticket: $width x $height dots; the picture fitted to the head: 640 x $fitted"
[ "$width" -eq 640 ] || fail "the driver's ticket is $width dots wide, not 640"
[ "$height" -le "$fitted" ] && [ "$height" -gt 0 ] || fail "the driver's ticket is $height rows long, not at most $fitted"
read -r width height < <(png_size "$work/tickets/ticket-000002.png")
echo "the image printing ticket: $width x $height dots"
