#!/usr/bin/env bash
# Soak: drives the module through plugMain for a given time (tools/soak/soak.cpp: looks cycled,
# every parameter swept with NaN, infinities and huge values, the setup file rewritten every
# half second, instances created and destroyed, sizes changing) and fails unless the module's
# own heap, live GL object names, threads and open files stay flat (docs/soak.md). Resident
# memory, the allocator's account and the GL driver's share are sampled and reported beside.
#   scripts/soak.sh [seconds, default 120] [build dir, default build/linux] [output dir]
# MAROVESQUE_SOAK_JUDGE_MEMORY=0 reports the module's heap without failing on it;
# MAROVESQUE_SOAK_ARGS adds driver options (run shapes: --churn 0, --instances 1, --rewrite 0,
# --sweep 0, --looks 0, --resize 0, --settle 0, --probe K; see tools/soak/soak.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
build=${2:-build/linux}
out=${3:-$build/soak}
# About 60 samples whatever the length, at least 4 s apart: each sample is settled (the
# instances replaced by fresh ones on a fixed setup), which takes a second or so.
sample=$(awk -v s="$seconds" 'BEGIN { v = s / 60; if (v < 4) v = 4; print v }')
cmake --build "$build" --target marovesque_soak -j "$(nproc)" >/dev/null
setups=()
[ -d ../shared/fixtures/setups ] && setups=(--setups ../shared/fixtures/setups)
# shellcheck disable=SC2086 # MAROVESQUE_SOAK_ARGS is a list of options
"$build/tools/soak/marovesque_soak" --seconds "$seconds" --sample "$sample" "${setups[@]}" --out "$out" \
  --trim 1 --judge-memory "${MAROVESQUE_SOAK_JUDGE_MEMORY:-1}" ${MAROVESQUE_SOAK_ARGS:-}
echo "soak: samples in $out/soak.csv, curves in $out/soak.svg"
