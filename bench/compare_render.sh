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

now_ns() { date +%s%N; }

run_netpbm() { ppmtopgm "$picture" | pamditherbw -fs | pamtopnm > "$work/netpbm.pbm"; }
run_imagemagick() { $convert_cmd "$picture" -colorspace Gray -dither FloydSteinberg -monochrome "$work/magick.pbm"; }
run_ours() { "$tool" "$picture" "$work/page.prn"; }

# Milliseconds one run of a command takes, as a whole process.
time_ms() {
  local start end
  start=$(now_ns)
  "$@"
  end=$(now_ns)
  awk -v ns="$((end - start))" 'BEGIN { printf "%.2f", ns / 1e6 }'
}

# The smaller of two times.
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }'; }

# One run each first, so that every program is in the page cache. Then the
# three take turns, so that a busy moment of the machine meets all of them.
run_netpbm
run_imagemagick
run_ours
netpbm_ms="" magick_ms="" ours_ms=""
for ((i = 0; i < runs; i++)); do
  netpbm_ms=$(smaller "$(time_ms run_netpbm)" "$netpbm_ms")
  magick_ms=$(smaller "$(time_ms run_imagemagick)" "$magick_ms")
  ours_ms=$(smaller "$(time_ms run_ours)" "$ours_ms")
done

stream_bytes=$(stat -c %s "$work/page.prn")
echo "picture: 640 x 3000, photo-like (plasma fractal); best of $runs runs, whole processes"
printf '  %-12s %9s ms\n' netpbm "$netpbm_ms" ImageMagick "$magick_ms" ours "$ours_ms"
echo "  our stream: $stream_bytes bytes"
awk -v n="$netpbm_ms" -v m="$magick_ms" -v o="$ours_ms" 'BEGIN {
  printf "  ours is %.1fx faster than netpbm (target 5x) and %.1fx faster than ImageMagick (target 50x)\n", n / o, m / o
}'
