#!/usr/bin/env bash
# Part of the test command: two minutes of the soak on the Linux build (scripts/soak.sh). It
# fails when the module's own heap, GL names, threads or open files grow between settled
# samples, or when the module raises a GL error. Resident memory is reported, not judged: the
# GL driver (llvmpipe) keeps memory for the context as new programs are drawn, which only the
# context's end gives back (docs/soak.md).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/soak.sh "${MAROVESQUE_SOAK_SECONDS:-120}" build/linux
