#!/usr/bin/env bash
# Installs the dependencies, builds Orbelle with its tests and runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
werror=OFF
[ -n "${CI:-}" ] && werror=ON
# Tests on, whatever an earlier run of scripts/run.sh left in the build cache.
cmake -S . -B build -G Ninja -DORBELLE_BUILD_TESTS=ON -DORBELLE_WERROR=$werror
cmake --build build
ctest --test-dir build --output-on-failure --no-tests=error -j "$(nproc)"
