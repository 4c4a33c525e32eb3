#!/usr/bin/env bash
# Cross-builds the Windows x64 DLL (and, with --tests, the Windows test programs) into
# build/windows with Debian's mingw-w64 (no benchmarks: Google Benchmark is Linux-only here).
# scripts/test_wine.sh builds and runs the Windows tests in build/wintest.
set -euo pipefail
cd "$(dirname "$0")/.."
tests=OFF
[ "${1:-}" = "--tests" ] && tests=ON
rm -rf build/windows
cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DMAROVESQUE_TESTS=$tests \
  -DMAROVESQUE_BENCH=OFF >/dev/null
cmake --build build/windows -j "$(nproc)"
