#!/usr/bin/env bash
# Builds the package and runs every test through CTest.
#   ./test.sh              normal build in build/ and the whole suite
#   ./test.sh --sanitize   clang build in build-sanitize/ with AddressSanitizer, UndefinedBehaviorSanitizer
#                          and the libFuzzer targets: the whole suite, then each fuzz target for 10 s
#   ./test.sh --fuzz       the same build; each fuzz target runs for TWL_FUZZ_SECONDS (default 30)
#   ./test.sh --ci         what CI runs: warnings are errors, the sanitizer build (suite and short fuzz
#                          runs), then the normal build without debug information and its suite
set -euo pipefail
cd "$(dirname "$0")"

mode=normal
werror=OFF
for arg in "$@"; do
  case "$arg" in
    --sanitize) mode=sanitize ;;
    --fuzz) mode=fuzz ;;
    --ci) mode=ci; werror=ON ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    *) echo "test.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

./scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)

# Each phase says how long it took, so a slow CI run shows where its time went.
phase() { # name command...
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "test.sh: $name took $((SECONDS - start)) s"
}

# optimisation: the flags of the RelWithDebInfo build type (CI leaves out the
# debug information, which costs a third of the compile time).
run_suite() { # dir optimisation
  local dir=$1 flags=$2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
        -DTWL_WERROR="$werror" -DTWL_SANITIZE=OFF >/dev/null
  phase "normal build" cmake --build "$dir" -j "$jobs"
  phase "normal suite" ctest --test-dir "$dir" --output-on-failure --timeout 300 -j "$jobs"
}

# One clang build serves the suite under the sanitizers and the fuzz targets:
# everything is instrumented for both, only the fuzz programs link libFuzzer.
# -O1 with line tables keeps the sanitizers' reports readable at a fraction of
# the compile time of -O2 with full debug information.
run_sanitize() { # fuzz-seconds
  local seconds=$1 flags="-O1 -gline-tables-only -DNDEBUG"
  CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
        -DTWL_WERROR="$werror" -DTWL_FUZZ=ON -DTWL_FUZZ_SECONDS="$seconds" >/dev/null
  phase "sanitizer build" cmake --build build-sanitize -j "$jobs"
  if [ "$mode" != fuzz ]; then
    # The office tests hand a report to a spreadsheet program: slow, and the
    # report's own code runs under the sanitizers in the report's other tests.
    phase "sanitizer suite" ctest --test-dir build-sanitize --output-on-failure --timeout 300 -j "$jobs" -LE 'fuzz|office'
  fi
  phase "fuzz targets" ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -L fuzz
}

case "$mode" in
  normal)   run_suite build "-O2 -g -DNDEBUG" ;;
  sanitize) run_sanitize 10 ;;
  fuzz)     run_sanitize "${TWL_FUZZ_SECONDS:-30}" ;;
  ci)       # The screenshot tests fail, rather than skip, where no virtual display starts.
            export TWL_REQUIRE_DISPLAY=1
            run_sanitize 10
            run_suite build "-O2 -DNDEBUG" ;;
esac
