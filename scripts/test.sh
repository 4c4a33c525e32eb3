#!/usr/bin/env bash
# Clean configure, build (Linux and the Windows DLL) and run every test. Expects the packages
# of scripts/setup.sh. Extra stages (sanitizers, fuzzing, Windows under Wine) live in
# scripts/test_<stage>.sh and run after the main suite.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
start=$(date +%s)

stage() { printf '\n== %s (%ds)\n' "$1" $(( $(date +%s) - start )); }

stage "Linux build"
rm -rf build/linux
cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/linux -j "$jobs"

stage "Windows DLL (mingw-w64)"
bash scripts/build_windows.sh
bash scripts/check_dll.sh build/windows/Marovesque.dll

stage "Linux tests"
(cd build/linux && ctest --output-on-failure -j "$jobs" --timeout 600)

for extra in tsan asan fuzz soak wine; do
  if [ -f "scripts/test_$extra.sh" ]; then
    stage "$extra"
    bash "scripts/test_$extra.sh"
  fi
done

stage "all passed"
