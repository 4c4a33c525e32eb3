#!/usr/bin/env bash
# Part of the test command: two minutes of the soak on the Linux build (scripts/soak.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/soak.sh "${MAROVESQUE_SOAK_SECONDS:-120}" build/linux
