#!/usr/bin/env bash
# Part of the test command: the slice source's thread tests under ThreadSanitizer, in a small
# build of their own (only test_slices and what it links).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build/tsan
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMAROVESQUE_BENCH=OFF "-DMAROVESQUE_TEST_DIRS=slices" \
  "-DCMAKE_CXX_FLAGS=-fsanitize=thread -O1 -g" "-DCMAKE_C_FLAGS=-fsanitize=thread -O1 -g" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread" "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread" \
  "-DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=thread" >/dev/null
cmake --build "$dir" -j "$(nproc)" --target test_slices
# halt_on_error: any data race fails the run, not only the tests' own checks.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$dir/tests/test_slices"
