#!/usr/bin/env bash
# The virtual-display runner's exits where a screenshot test must not pass:
# a selection of no test fails, a missing Xvfb skips (77) or, where a display
# is required (CI), fails.
#   run_with_xvfb_test.sh RUNNER GTEST-PROGRAM
set -u
runner=$1 program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A PATH with the tools the runner uses, but no Xvfb.
mkdir "$work/bin"
for tool in bash grep mktemp seq sleep cat head rm timeout; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done

failures=0
expect() { # wanted-status description command...
  local wanted=$1 what=$2
  shift 2
  "$@" >"$work/out" 2>&1
  local status=$?
  if [ "$status" != "$wanted" ]; then
    echo "FAIL: $what: exit $status, wanted $wanted"
    cat "$work/out"
    failures=$((failures + 1))
  fi
}

expect 1 "a filter that selects no test" \
  "$runner" "$program" --gtest_filter=NoSuchSuite.NoSuchTest
expect 77 "no Xvfb" \
  env PATH="$work/bin" TWL_REQUIRE_DISPLAY=0 "$runner" "$program"
expect 1 "no Xvfb where a display is required" \
  env PATH="$work/bin" TWL_REQUIRE_DISPLAY=1 "$runner" "$program"
exit $((failures > 0))
