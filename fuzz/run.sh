#!/usr/bin/env bash
# Builds the FITS reader's fuzz target with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs it, from the seed maps, for
# SECONDS (default: an hour). The corpus grows in build-fuzz/corpus; a crashing
# input is saved as build-fuzz/crash-*.
# usage: bash fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-3600}
cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORBELLE_BUILD_FUZZ=ON
cmake --build build-fuzz -j 8 --target fuzz_hpx_file
mkdir -p build-fuzz/corpus
exec build-fuzz/fuzz/fuzz_hpx_file -max_total_time="$seconds" -timeout=10 -dict=fuzz/fits.dict \
  -artifact_prefix=build-fuzz/ build-fuzz/corpus build-fuzz/fuzz/seeds
