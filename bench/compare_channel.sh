#!/usr/bin/env bash
# The channel's and the idle spooler service's numbers of one or more build
# trees, side by side from one run, each measure the median of RUNS runs:
#
#   channel_bench, channel_bench --port=USB001, twl_upload_bench and
#   spoolsv_idle_bench --printers=16, the trees taken in turn within each run
#   so that a busy moment of the machine falls on all of them alike.
#
# Usage: bench/compare_channel.sh [--runs N] [--keep DIR [--report-only]] BUILD_DIR [BUILD_DIR ...]
# Each BUILD_DIR needs the targets channel_bench, twl_upload_bench and
# spoolsv_idle_bench built. --keep DIR leaves every program's output there;
# with --report-only the table is made again from what DIR holds.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=3
keep=""
report_only=0
builds=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=${2:?--runs needs a number}; shift 2 ;;
    --keep) keep=${2:?--keep needs a directory}; shift 2 ;;
    --report-only) report_only=1; shift ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    *) builds+=("$1"); shift ;;
  esac
done
[ ${#builds[@]} -gt 0 ] || { echo "compare_channel.sh: name at least one build directory" >&2; exit 2; }
[ "$report_only" = 0 ] || [ -n "$keep" ] || { echo "compare_channel.sh: --report-only needs --keep DIR" >&2; exit 2; }
case "$runs" in ''|*[!0-9]*|0) echo "compare_channel.sh: --runs needs a whole number above 0" >&2; exit 2 ;; esac
for b in "${builds[@]}"; do
  [ "$report_only" = 0 ] || break
  for program in channel_bench twl_upload_bench spoolsv_idle_bench; do
    [ -x "$b/bin/$program" ] || { echo "compare_channel.sh: no $b/bin/$program" >&2; exit 1; }
  done
done

if [ -n "$keep" ]; then
  out=$keep
  mkdir -p "$out"
else
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi

# Google Benchmark's CSV: the header names the columns, user counters included.
# column_of FILE BENCHMARK COLUMN
column_of() {
  awk -F, -v name="\"$2\"" -v column="$3" '
    /^name,/ { for (i = 1; i <= NF; ++i) { gsub(/"/, "", $i); index_of[$i] = i } next }
    $1 == name { print $(index_of[column]); exit }' "$1"
}

for ((run = 1; run <= runs && !report_only; ++run)); do
  for ((i = 0; i < ${#builds[@]}; ++i)); do
    b=${builds[$i]}
    echo "run $run of $runs: $b" >&2
    "$b/bin/channel_bench" --benchmark_format=csv >"$out/com.$i.$run.csv" 2>/dev/null
    "$b/bin/channel_bench" --port=USB001 --benchmark_format=csv >"$out/usb.$i.$run.csv" 2>/dev/null
    "$b/bin/twl_upload_bench" --benchmark_format=csv >"$out/upload.$i.$run.csv" 2>/dev/null
    "$b/bin/spoolsv_idle_bench" --printers=16 >"$out/idle.$i.$run.txt" 2>&1
  done
done

# One line of numbers per build and run: the measures in the order of the table.
for ((i = 0; i < ${#builds[@]}; ++i)); do
  for ((run = 1; run <= runs; ++run)); do
    com=$out/com.$i.$run.csv usb=$out/usb.$i.$run.csv upload=$out/upload.$i.$run.csv idle=$out/idle.$i.$run.txt
    echo "$i" \
      "$(column_of "$com" ChannelRoundTrip/real_time median_us)" \
      "$(column_of "$com" DirectRoundTrip/real_time median_us)" \
      "$(column_of "$com" PipeRequest/real_time median_us)" \
      "$(column_of "$usb" ChannelRoundTrip/real_time median_us)" \
      "$(column_of "$usb" ChannelOpenClose/0/real_time median_us)" \
      "$(column_of "$com" ChannelOpenClose/0/real_time median_us)" \
      "$(column_of "$com" ChannelOpenClose/1/real_time median_us)" \
      "$(column_of "$com" ChannelWrite/1048576/real_time bytes_per_second)" \
      "$(column_of "$usb" ChannelWrite/1048576/real_time bytes_per_second)" \
      "$(column_of "$com" DirectWrite/1048576/real_time bytes_per_second)" \
      "$(column_of "$upload" BM_UploadThroughAccessLibrary/0/real_time real_time)" \
      "$(column_of "$upload" BM_UploadToSimulatedPrinter/0 real_time)" \
      "$(column_of "$upload" BM_UploadThroughAccessLibrary/1/real_time real_time)" \
      "$(column_of "$upload" BM_UploadToSimulatedPrinter/1 real_time)" \
      "$(awk '/^idle/ { print $2, $4, $9 }' "$idle")" \
      "$(awk '/^two tools/ { print $7, $9 }' "$idle")"
  done
done >"$out/numbers.txt"

awk -v builds="${builds[*]}" '
  function median(list,    n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { for (f = 2; f <= NF; ++f) values[$1, f] = values[$1, f] " " $f; count = $1 + 1 }
  END {
    split(builds, name, " ")
    for (b = 0; b < count; ++b) {
      for (f = 2; f <= 21; ++f) m[f] = median(values[b, f])
      printf "\n%s (median of the runs)\n", name[b + 1]
      printf "  status round trip, COM          %8.0f us   (straight socket %.0f us, pipe alone %.0f us)\n", m[2], m[3], m[4]
      printf "  round trip, USB001              %8.0f us\n", m[5]
      printf "  open+close with wake-up, USB001 %8.1f ms\n", m[6] / 1000
      printf "  open+close with wake-up, COM    %8.1f ms   (without: %.1f ms)\n", m[7] / 1000, m[8] / 1000
      printf "  1 MB channel write, COM / USB   %5.0f / %.0f MB/s   (socket %.0f MB/s)\n", m[9] / 1e6, m[10] / 1e6, m[11] / 1e6
      printf "  512 KB upload batched           %8.1f x   (%.0f ms vs %.1f ms)\n", m[12] / m[13], m[12], m[13]
      printf "  same, one packet a write        %8.1f x   (%.0f ms vs %.1f ms)\n", m[14] / m[15], m[14], m[15]
      printf "  spoolsv, 16 printers idle       %8.2f %% of a core, %.1f wake-ups/s, %d threads\n", m[17], m[16], m[18]
      printf "  same, two tools polling 250 ms  %8.2f %% of a core, %.1f wake-ups/s\n", m[20], m[19]
    }
  }' "$out/numbers.txt"
