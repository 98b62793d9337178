#!/usr/bin/env bash
# Runs a program on a private virtual X display that this script starts and
# ends itself. Exits 77 (a skip for CTest) when no virtual display can be had.
set -u
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "run_with_xvfb: Xvfb is not installed; skipped"
  exit 77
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
  echo "run_with_xvfb: the virtual display did not start; skipped"
  cat "$work/xvfb.log"
  kill "$xvfb_pid" 2>/dev/null
  exit 77
fi
export DISPLAY=":$(head -n1 "$work/display")"
export GDK_BACKEND=x11 NO_AT_BRIDGE=1
timeout 60 "$@"
status=$?
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
exit $status
