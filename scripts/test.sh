#!/usr/bin/env bash
# The test command: installs what is missing, then builds the project once with
# the sanitizers (benchmarks compiled too, not run) and runs every test in that
# build. See scripts/test-sanitizers.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
bash "$root/scripts/test-sanitizers.sh"
