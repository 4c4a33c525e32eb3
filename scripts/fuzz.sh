#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang (AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for the given number of seconds. Fails on the first crash.
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
# Targets: xml_reader, screen_setup, xml_reader_diff (the reader's two attribute paths compared).
# MAROVESQUE_FUZZ_RUNS=N runs each target for N executions instead (the seconds are then only
# an upper bound; 0 means none). MAROVESQUE_FUZZ_TIMEOUT (default 10 s) is the longest one input
# may take; raise it when the fuzzer runs at low priority on a busy machine, where a starved
# process would otherwise report a timeout.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(xml_reader screen_setup xml_reader_diff)

out=build/fuzz
mkdir -p "$out/crashes"
cxx=${CXX_FUZZ:-clang++}
flags=(-std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -Isrc)
sources=(src/slices/xml_reader.cpp src/slices/screen_setup.cpp)

for t in "${targets[@]}"; do
  echo "fuzz: building $t"
  "$cxx" "${flags[@]}" "fuzz/${t}_fuzz.cpp" "${sources[@]}" -o "$out/${t}_fuzz"
  corpus="$out/corpus/$t"
  mkdir -p "$corpus"
  limit=(-max_total_time="$seconds")
  if [ -n "${MAROVESQUE_FUZZ_RUNS:-}" ]; then
    limit=(-runs="$MAROVESQUE_FUZZ_RUNS")
    [ "$seconds" != 0 ] && limit+=(-max_total_time="$seconds")
  fi
  echo "fuzz: running $t (${limit[*]})"
  # The fixtures seed the corpus; new inputs are written to the corpus folder only.
  "$out/${t}_fuzz" "$corpus" tests/fixtures/setups -dict=fuzz/xml.dict \
    "${limit[@]}" -max_len=65536 -timeout="${MAROVESQUE_FUZZ_TIMEOUT:-10}" -rss_limit_mb=2048 \
    -artifact_prefix="$out/crashes/${t}-" -print_final_stats=1 2>"$out/${t}.log" || {
    tail -n 40 "$out/${t}.log"
    echo "fuzz: $t found a crash (see $out/crashes/)" >&2
    exit 1
  }
  grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$out/${t}.log" | tail -n 2 || true
done
echo "fuzz: no crash"
