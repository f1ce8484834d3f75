#!/usr/bin/env bash
# Installs the dependencies, builds Orbelle and opens it with the sample map
# (an nside-256 synthetic sky made by the generator in tools/). Extra arguments
# are files to open instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DORBELLE_BUILD_TESTS=OFF
cmake --build build --target orbelle orbelle-sample-maps
if [ $# -eq 0 ]; then
  set -- build/samples/sample-nside256.fits
fi
exec build/app/orbelle "$@"
