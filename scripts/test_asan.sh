#!/usr/bin/env bash
# Part of the test command: the Linux suite under AddressSanitizer and UndefinedBehaviorSanitizer.
# The whole build (module, test hosts, tools) carries the same flags, so the module is loaded
# into a sanitized process and no LD_PRELOAD is needed.
#   scripts/test_asan.sh          CI's share: the non-GL suites and a chosen GL subset
#   scripts/test_asan.sh --full   every test (llvmpipe under the sanitizers: tens of minutes)
# -O1 keeps the sanitizers' stacks readable at a third of the Debug build's run time.
set -euo pipefail
cd "$(dirname "$0")/.."
full=0
[ "${1:-}" = "--full" ] && full=1
dir=build/asan
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -O1 -g"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMAROVESQUE_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
  "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined" \
  "-DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
cmake --build "$dir" -j "$(nproc)"

# Leaks inside Mesa and LLVM (the driver's own caches) are suppressed by library, with the
# reasons in the file; nothing of ours is.
export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
if [ "$full" = 1 ]; then
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)" --timeout 3000)
else
  # Every suite except the shading-heavy GL ones (their per-pixel checks over many programs
  # cost minutes each under the sanitizers); the GL suites through the host interface (frame
  # driver, lifecycle, render passes, GL objects, programs) stay in.
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)" --timeout 900 \
    -E '^(LineShading|Variants|FillShading|Ownership|LineBands|LookFrames|DemoStage)\.')
fi
