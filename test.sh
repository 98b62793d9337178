#!/usr/bin/env bash
# Builds the package and runs every test through CTest.
#   ./test.sh              normal build in build/
#   ./test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer build in build-sanitize/
#   ./test.sh --fuzz       clang build of the libFuzzer targets, each run for a bounded time
#   ./test.sh --ci         what CI runs: warnings are errors, then the normal, sanitizer and fuzz suites
set -euo pipefail
cd "$(dirname "$0")"

mode=normal
werror=OFF
for arg in "$@"; do
  case "$arg" in
    --sanitize) mode=sanitize ;;
    --fuzz) mode=fuzz ;;
    --ci) mode=ci; werror=ON ;;
    -h|--help) sed -n '2,6p' "$0"; exit 0 ;;
    *) echo "test.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

./scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)

run_suite() { # dir sanitize
  local dir=$1 sanitize=$2
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTWL_WERROR="$werror" -DTWL_SANITIZE="$sanitize" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure --timeout 300 -j "$jobs")
}

run_fuzz() {
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTWL_WERROR="$werror" -DTWL_FUZZ=ON >/dev/null
  cmake --build build-fuzz -j "$jobs" --target fuzz_all
  (cd build-fuzz && ctest --output-on-failure -L fuzz -j "$jobs")
}

case "$mode" in
  normal)   run_suite build OFF ;;
  sanitize) run_suite build-sanitize ON ;;
  fuzz)     run_fuzz ;;
  ci)       run_fuzz
            run_suite build-sanitize ON
            run_suite build OFF ;;
esac
