#!/usr/bin/env bash
# Part of the test command: each fuzz target for about a minute; fails on any crash.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/fuzz.sh "${MAROVESQUE_FUZZ_SECONDS:-60}"
