#!/usr/bin/env bash
# Part of the test command: the Linux suite under AddressSanitizer and UndefinedBehaviorSanitizer.
# The whole build (module, test hosts, tools) carries the same flags, so the module is loaded
# into a sanitized process and no LD_PRELOAD is needed.
# CI runs every test: in one sitting on the shared 2-core machine the sanitized build took
# about 18 minutes of wall time while other builds ran, and all 208 tests 2.2 minutes (the
# shading-heavy GL suites 42 s of it). `--no-gl-heavy` leaves those suites out.
# -O1 keeps the sanitizers' stacks readable and the run short; Debug otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
heavy=1
[ "${1:-}" = "--no-gl-heavy" ] && heavy=0
dir=build/asan
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -O1 -g"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMAROVESQUE_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
  "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined" \
  "-DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
cmake --build "$dir" -j "$(nproc)"

# Leaks inside the GL driver are suppressed by library, with the reasons in the file; nothing
# of ours is. The modules stay mapped after dlclose (hostlib: MAROVESQUE_KEEP_MODULES), so that
# a report at exit can name their functions. This also keeps the slice source's process-wide
# service reachable: it is deliberately never destroyed (a watcher stuck in a system call may
# still use it), so each unload of the module leaves it behind (about 0.5 KB); see
# docs/hardening.md.
export MAROVESQUE_KEEP_MODULES=1
export LSAN_OPTIONS="suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0"
# intercept_tls_get_addr=0: LeakSanitizer's scan at exit walks the dynamic TLS blocks that
# ASan records from __tls_get_addr, and with Mesa's modules loaded it met a block with a
# garbage range (logged as "DTLS 10 at 0x...db1-0x0018...") and crashed in its own tracer
# ("Tracer caught signal 11"), failing a run that had found nothing: every look with a glow
# drawn apart, from the check tool, but not with Mesa's shader cache off or with llvmpipe on
# one thread. Without the interception the dynamic TLS blocks are not scanned; ASan's checks
# are unchanged, and no leak report appeared.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
if [ "$heavy" = 1 ]; then
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)" --timeout 3000)
else
  (cd "$dir" && ctest --output-on-failure -j "$(nproc)" --timeout 900 \
    -E '^(LineShading|Variants|FillShading|Ownership|LineBands|LookFrames|DemoStage)\.')
fi
