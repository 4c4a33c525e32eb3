#!/usr/bin/env bash
# Soak: drives the module through plugMain for a given time (tools/soak/soak.cpp: looks cycled,
# every parameter swept with NaN, infinities and huge values, the setup file rewritten every
# half second, instances created and destroyed, sizes changing) and fails unless resident
# memory, live GL object names, threads and open files stay flat (docs/soak.md).
#   scripts/soak.sh [seconds, default 120] [build dir, default build/linux] [output dir]
# MAROVESQUE_SOAK_JUDGE_MEMORY=0 reports resident memory's growth without failing on it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
build=${2:-build/linux}
out=${3:-$build/soak}
# About 60 samples whatever the length, at least one every 2 s.
sample=$(awk -v s="$seconds" 'BEGIN { v = s / 60; if (v < 2) v = 2; print v }')
cmake --build "$build" --target marovesque_soak -j "$(nproc)" >/dev/null
setups=()
[ -d ../shared/fixtures/setups ] && setups=(--setups ../shared/fixtures/setups)
"$build/tools/soak/marovesque_soak" --seconds "$seconds" --sample "$sample" "${setups[@]}" --out "$out" \
  --judge-memory "${MAROVESQUE_SOAK_JUDGE_MEMORY:-1}"
echo "soak: samples in $out/soak.csv, curves in $out/soak.svg"
