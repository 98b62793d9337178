#!/usr/bin/env bash
# The fault soak: prints for a while through the driver and by image printing
# while the simulated printer suffers faults, then tells what became of every
# ticket (whole, lost, glued, printed twice) and whether the system is back
# to normal. A tool to run by hand, not a test.
#
#   scripts/fault-soak.sh [--minutes M] [--road socket|tcp|serial]
#                         [--link-bytes-per-s N] [--kill-spooler]
#                         [--long-faults] [--build-dir DIR] [--seed S]
#                         [--clean]
#
# The work is done by scripts/fault_soak.py (see its --help); this is its
# name among the other scripts.
set -euo pipefail
command -v python3 >/dev/null || { echo "fault-soak.sh: python3 is needed" >&2; exit 1; }
exec python3 "$(dirname "$0")/fault_soak.py" "$@"
