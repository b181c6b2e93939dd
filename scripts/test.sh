#!/usr/bin/env bash
# The test command: installs what is missing, builds and runs every test, then
# builds again with the sanitizers and runs every test there too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh"
cd "${BUILD_DIR:-$root/build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 300
bash "$root/scripts/test-sanitizers.sh"
