#!/usr/bin/env bash
# The run script with a first-edition printer kept for trying the tools by
# hand: ./run.sh --keep --edition first prints the first-edition tools, the
# printer it left running is of the first edition, and --stop ends it.
#   run_sh_keep_first_edition.sh RUN_SH BUILD_DIR
set -euo pipefail
run_sh=$1
build_dir=$2

out=$(mktemp "${TMPDIR:-/tmp}/trevalo-keep-XXXXXX")
root=""
cleanup() {
  if [ -n "$root" ]; then
    [ ! -f "$root/kept" ] || "$run_sh" --stop "$root" >/dev/null 2>&1 || true
    rm -rf -- "$root"
  fi
  rm -f -- "$out"
}
trap cleanup EXIT
fail() { echo "run_sh_keep_first_edition: $*" >&2; cat "$out" >&2; exit 1; }

"$run_sh" --no-build --keep --edition first --build-dir "$build_dir" > "$out" 2>&1 || fail "the run failed"
root=$(sed -n 's|^  \./run\.sh --stop ||p' "$out")
[ -n "$root" ] && [ -f "$root/kept" ] || fail "the run named no kept root"
grep -q '^simulated printer M37 (first edition)' "$out" || fail "no first-edition printer started"
grep -q '/Twl-ConfigurationTool &$' "$out" || fail "the first-edition configuration tool is not offered"
grep -q '/Twl-DiagnosticTool &$' "$out" || fail "the first-edition diagnostic tool is not offered"
if grep -q 'Tzl-' "$out"; then fail "a QZ tool is offered for a first-edition printer"; fi
status=$("$build_dir/bin/printer-sim" --send "$root/printer.sock.ctl" status) || fail "the kept printer does not answer"
case " $status " in *" edition=first "*) ;; *) fail "the kept printer is not of the first edition: $status" ;; esac
"$run_sh" --stop "$root" > /dev/null || fail "--stop did not end the kept machine"
if "$build_dir/bin/printer-sim" --send "$root/printer.sock.ctl" status > /dev/null 2>&1; then
  fail "the printer still answers after --stop"
fi
echo "kept a first-edition printer and stopped it"
