#!/usr/bin/env bash
# Installs every package Orbelle needs to build, test and run, from Debian's
# archive. Does nothing when all of them are present.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl-dev  # Qt Charts' CMake package needs Qt6OpenGL's
  libcfitsio-dev libchealpix-dev libtbb-dev zlib1g-dev libbz2-dev
  libgtest-dev libgmock-dev
  libpng-dev  # the PNG encoder's test decodes its files with libpng as well as Qt
  python3-healpy python3-matplotlib  # bench_export's peer: healpy's mollview and savefig
  libhealpix-cxx-dev  # the projection bench's peer loop (Healpix_cxx's vec2pix)
  xvfb xauth libxcb1-dev  # the end-to-end test closes the app's window through the X server
  libxcb-xtest0-dev  # and clicks in it like a user
  locales  # the read-out tests build a decimal-comma locale from its sources
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
