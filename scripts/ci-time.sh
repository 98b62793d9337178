#!/usr/bin/env bash
# Measures what CI costs on a 2-core machine: clones the committed tree afresh (no build
# folders, no compiler cache), runs .ci/run on two processors only, and prints the time of
# each phase and of the whole run. CI must stay well inside its 90 minutes.
#   scripts/ci-time.sh [REVISION] [CPUS]     default: HEAD on processors 0,1
# Other work on the same machine slows the measurement: run it on an idle machine, or move
# everything else off the chosen processors first (taskset -a -p -c OTHERS PID).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
revision=${1:-HEAD}
cpus=${2:-0,1}

work=$(mktemp -d "${TMPDIR:-/tmp}/twl-ci-time.XXXXXX")
trap 'rm -rf "$work"' EXIT
git clone -q --no-hardlinks "$repo" "$work/tree"
git -C "$work/tree" checkout -q "$revision"

log="$work/ci.log"
start=$SECONDS
status=0
CCACHE_DISABLE=1 taskset -c "$cpus" bash "$work/tree/.ci/run" >"$log" 2>&1 || status=$?
total=$((SECONDS - start))

grep '^test.sh: .* took' "$log" || true
echo "ci-time: $(git -C "$work/tree" rev-parse --short HEAD) on processors $cpus:" \
     "$((total / 60)) min $((total % 60)) s, exit status $status"
if [ "$status" -ne 0 ]; then
  cp "$log" "${TMPDIR:-/tmp}/twl-ci-time-failed.log"
  echo "ci-time: the log of the failed run is ${TMPDIR:-/tmp}/twl-ci-time-failed.log"
fi
exit "$status"
