#!/usr/bin/env bash
# Set-up and tests in one: installs what is missing (as root), then builds and tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/test.sh
