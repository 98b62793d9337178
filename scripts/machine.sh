# The steps that build a machine of the driver package in a root of its own:
# a simulated printer, the package installed by the setup program, a printer
# on a port, the spooler service, the printer's first status. Sourced by
# run.sh and bench/print-throughput.sh, so that both build their machines the
# same way.
#
# The caller has defined `fail MESSAGE`, which must not return, called
# machine_use_build_tree and exported TWL_MACHINE_ROOT. Every wait is bounded.

# machine_use_build_tree DIR: the programs of the build tree DIR, which must
# all be there; sets build_dir (made absolute), bin and setup.
machine_use_build_tree() {
  [ -d "$1" ] || fail "no build tree $1"
  build_dir=$(cd "$1" && pwd)
  bin=$build_dir/bin
  setup=$build_dir/setup/Twl-SetupWindow
  local program
  for program in "$bin/twl-spool" "$bin/spoolsv" "$bin/twl-print" "$bin/printer-sim" "$bin/twl-sample-client" "$setup"; do
    [ -x "$program" ] || fail "$program is missing: the build tree $build_dir is not complete"
  done
}

# What the spooler service said, for a failure on the road to the printer.
spooler_log() {
  local log=$TWL_MACHINE_ROOT/spoolsv.log
  [ -s "$log" ] && { echo "the spooler service's log ($log) ends:"; tail -n 5 "$log"; } >&2
  return 0
}

# machine_start_printer DIR MODEL EDITION [LOG]: a simulated printer serving
# DIR/printer.sock, its state in DIR/printer.state, its tickets in
# DIR/tickets, what it says in DIR/printer-sim.out, and (with LOG) every byte
# it receives appended to LOG. Sets machine_printer_pid; returns once the
# printer is ready (within 5 s).
machine_start_printer() {
  local dir=$1 model=$2 edition=$3 log=${4:-}
  mkdir -p "$dir"
  "$bin/printer-sim" --model "$model" --edition "$edition" --socket "$dir/printer.sock" --state "$dir/printer.state" \
    --output "$dir/tickets" ${log:+--log "$log"} > "$dir/printer-sim.out" 2>&1 &
  machine_printer_pid=$!
  for _ in $(seq 100); do grep -qs '^ready' "$dir/printer-sim.out" && return 0; sleep 0.05; done
  fail "the simulated printer did not start: $(cat "$dir/printer-sim.out")"
}

# machine_install_package MODEL OUT: the setup program installs the model's
# package (what it says goes to OUT).
machine_install_package() {
  "$setup" -s "-install$1" > "$2" 2>&1 || { cat "$2" >&2; fail "the setup program could not install the $1 package"; }
}

# machine_add_printer PRINTER DRIVER PORT SPEC: PORT leads to SPEC, and the
# printer of DRIVER prints on it.
machine_add_printer() {
  "$bin/twl-spool" port set "$3" "$4" || fail "the port $3 could not be set to $4"
  "$bin/twl-spool" printer add "$1" "$2" "$3" || fail "the printer \"$1\" could not be added"
}

machine_start_service() {
  "$bin/twl-spool" service start || { spooler_log; fail "the spooler service did not start"; }
}

# machine_first_status PRINTER WHERE: the print monitor opens the port as the
# service starts; a printer that does not answer its status inquiry now (within
# 10 s) will not print either. WHERE names the port for the message.
machine_first_status() {
  "$bin/twl-sample-client" status --timeout 10000 "$1" > /dev/null 2> "$TWL_MACHINE_ROOT/first-status.err" || {
    cat "$TWL_MACHINE_ROOT/first-status.err" >&2; spooler_log
    fail "the printer is not answering on $2"
  }
}

# machine_variable_paper_size PRINTER: as the printer's owner would turn it on:
# the driver's ticket ends where the picture ends instead of running the
# driver's whole 3 m form.
machine_variable_paper_size() {
  "$bin/twl-sample-client" variable-paper-size on "$1" > /dev/null \
    || fail "the printer's variable paper size could not be turned on"
}

# machine_stop_service: the spooler service of the machine, if it runs.
machine_stop_service() {
  "$bin/twl-spool" service stop >/dev/null 2>&1 || true
}

# stop_process PID: a process this shell started, asked to end and killed
# outright when it has not ended within 5 s.
stop_process() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 100); do
    # Ended: gone, or a child not yet waited for.
    case "$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1)" in ''|Z) break ;; esac
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
