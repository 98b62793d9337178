#!/usr/bin/env bash
# Runs a GoogleTest program on a private virtual X display that this script
# starts and ends itself:  run_with_xvfb.sh PROGRAM [GTEST-ARGUMENTS...]
#
# Fails (exit 1) when the arguments select no test of the program: a filter
# naming a renamed test would otherwise pass with "0 tests". Exits 77 (a skip
# for CTest) when no virtual display can be had, unless TWL_REQUIRE_DISPLAY is
# set to 1 (CI sets it): then a missing display is a failure.
set -u

no_display() { # message
  if [ "${TWL_REQUIRE_DISPLAY:-0}" = 1 ]; then
    echo "run_with_xvfb: $1; a display is required (TWL_REQUIRE_DISPLAY=1)"
    exit 1
  fi
  echo "run_with_xvfb: $1; skipped"
  exit 77
}

# Test names are listed indented under their suite's line.
if ! listing=$("$@" --gtest_list_tests); then
  echo "run_with_xvfb: listing the tests of $1 failed"
  exit 1
fi
if ! grep -q '^  ' <<<"$listing"; then
  echo "run_with_xvfb: no test of $1 is selected by: ${*:2}"
  exit 1
fi

if ! command -v Xvfb >/dev/null 2>&1; then
  no_display "Xvfb is not installed"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The server picks a free display number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  cat "$work/xvfb.log"
  kill "$xvfb_pid" 2>/dev/null
  no_display "the virtual display did not start"
fi
export DISPLAY=":$(head -n1 "$work/display")"
# No desktop session bus here: the toolkit keeps its settings in memory.
export GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
timeout 60 "$@"
status=$?
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
exit $status
