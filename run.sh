#!/usr/bin/env bash
# The main job: build if needed, make a private machine root, start a simulated
# M37 printer and the spooler service, install the driver package, print the
# sample picture through the driver and show the printed ticket and the status.
#   ./run.sh                     on the simulated printer
#   ./run.sh --port /dev/ttyUSB0 on a real printer behind that port
set -euo pipefail
cd "$(dirname "$0")"

port=""
while [ $# -gt 0 ]; do
  case "$1" in
    --port) port=${2:?--port needs a device}; shift 2 ;;
    --port=*) port=${1#--port=}; shift ;;
    -h|--help) sed -n '2,7p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

./scripts/install-deps.sh
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

root=$(mktemp -d "${TMPDIR:-/tmp}/trevalo-run-XXXXXX")
export TWL_MACHINE_ROOT="$root"
echo "machine root: $root"

missing=()
for program in printer-sim spoolsv; do
  [ -x "build/bin/$program" ] || missing+=("$program")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "built so far: $(ls build/lib | tr '\n' ' ')"
  echo "not built yet: ${missing[*]}"
  echo "this build cannot print yet: the spooler service, the simulated printer and the print road come later."
  [ -n "$port" ] && echo "(the port $port was not touched)"
  exit 0
fi
