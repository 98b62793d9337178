#!/usr/bin/env bash
# Installs every build and run dependency of the package by Debian package name.
# Idempotent and quick when everything is present: apt is only asked when a package is missing.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config
  # the fast linker every build links with; a compiler cache for developers' own trees
  # (opt in with -DCMAKE_CXX_COMPILER_LAUNCHER=ccache; CI builds without it)
  lld ccache
  # tests, benchmarks, fuzzing (clang's libFuzzer runtime)
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # platform layer
  libsqlite3-dev libpng-dev
  # the install facility: certificate decoding and package digests
  libssl-dev
  # the XML document stand-in
  libpugixml-dev
  # picture decoding of the imaging facility (PNG above)
  libjpeg-dev libgif-dev libtiff-dev
  # dialog layer: the wxWidgets display backend, and a virtual display for its test
  libwxgtk3.2-dev libgtk-3-dev xvfb xauth fonts-dejavu-core fonts-dejavu-extra
  # (its test clicks through the display server's test extension)
  libxtst-dev
  # a real spreadsheet program opens the diagnostic report (headless Calc converts it to csv and
  # pdf); poppler turns a converted page into a picture to look at
  libreoffice-calc-nogui poppler-utils
  # the fault soak (scripts/fault-soak.sh) and its test
  python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
