#!/usr/bin/env bash
# Side-by-side comparison of turning one photo-like 80 mm ticket page
# (640 x 3000 pixels) into one-bit dots, each tool run as a whole process:
#
#   netpbm        ppmtopgm IN | pamditherbw -fs | pamtopnm > OUT.pbm
#   ImageMagick   convert IN -colorspace Gray -dither FloydSteinberg -monochrome OUT.pbm
#   ours          render_page_tool IN OUT.prn   (grey, correction rendering,
#                 packed dot lines and the page's framing: the complete stream)
#
# Usage: bench/compare_render.sh [BUILD_DIR] [RUNS]     (defaults: build, 7)
# Installs ImageMagick and netpbm with apt-get when they are missing, makes
# the picture, times every command RUNS times and reports the best time of
# each and the ratios against ours.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
runs=${2:-7}

install_missing() {
  local missing=()
  for p in imagemagick netpbm; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  echo "compare_render: installing ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The distribution's ImageMagick program itself, not whatever else a PATH
# may put first under the same name.
imagemagick_convert() {
  for candidate in /usr/bin/magick /usr/bin/convert-im6.q16 /usr/bin/convert; do
    if [ -x "$candidate" ]; then
      if [ "$(basename "$candidate")" = magick ]; then echo "$candidate convert"; else echo "$candidate"; fi
      return
    fi
  done
  echo "compare_render: ImageMagick's convert not found" >&2
  exit 1
}

install_missing
convert_cmd=$(imagemagick_convert)

tool="$build/bin/render_page_tool"
if [ ! -x "$tool" ]; then
  cmake --build "$build" --target render_page_tool
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
picture="$work/page.ppm"
# A plasma fractal: smooth colour areas with fine detail, like a photo.
$convert_cmd -size 640x3000 -seed 7 plasma:fractal -depth 8 "ppm:$picture"


run_netpbm() { ppmtopgm "$picture" | pamditherbw -fs | pamtopnm > "$work/netpbm.pbm"; }
run_imagemagick() { $convert_cmd "$picture" -colorspace Gray -dither FloydSteinberg -monochrome "$work/magick.pbm"; }
run_ours() { "$tool" "$picture" "$work/page.prn"; }

# Milliseconds one run of a command takes, as a whole process; the clock is
# the shell's own (bash 5), so that reading it starts no process.
time_ms() {
  local start=${EPOCHREALTIME/[.,]/}
  "$@"
  local end=${EPOCHREALTIME/[.,]/}
  awk -v us="$((end - start))" 'BEGIN { printf "%.2f", us / 1e3 }'
}

# The best and the median of a list of times.
best() { printf '%s\n' "$@" | sort -g | head -n 1; }
median() { printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }

# One run each first, so that every program is in the page cache. Then the
# three take turns, so that a busy moment of the machine meets all of them.
run_netpbm
run_imagemagick
run_ours
netpbm_times=() magick_times=() ours_times=()
for ((i = 0; i < runs; i++)); do
  netpbm_times+=("$(time_ms run_netpbm)")
  magick_times+=("$(time_ms run_imagemagick)")
  ours_times+=("$(time_ms run_ours)")
done

stream_bytes=$(stat -c %s "$work/page.prn")
echo "picture: 640 x 3000, photo-like (plasma fractal); $runs runs each, whole processes, in turns"
printf '  %-12s %10s %10s\n' "" "best ms" "median ms"
for tool_name in netpbm ImageMagick ours; do
  case $tool_name in
    netpbm) times=("${netpbm_times[@]}") ;;
    ImageMagick) times=("${magick_times[@]}") ;;
    ours) times=("${ours_times[@]}") ;;
  esac
  printf '  %-12s %10.2f %10.2f\n' "$tool_name" "$(best "${times[@]}")" "$(median "${times[@]}")"
done
echo "  our stream: $stream_bytes bytes"
awk -v nb="$(best "${netpbm_times[@]}")" -v nm="$(median "${netpbm_times[@]}")" \
    -v mb="$(best "${magick_times[@]}")" -v mm="$(median "${magick_times[@]}")" \
    -v ob="$(best "${ours_times[@]}")" -v om="$(median "${ours_times[@]}")" 'BEGIN {
  printf "  ours against netpbm:      %.1fx (best), %.1fx (median); target 5x\n", nb / ob, nm / om
  printf "  ours against ImageMagick: %.1fx (best), %.1fx (median); target 50x\n", mb / ob, mm / om
}'
