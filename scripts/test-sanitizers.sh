#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer in a
# folder of its own (build-sanitize/, or SANITIZE_BUILD_DIR) and runs every test
# there: undefined behaviour is fatal and leaks fail a test. The fuzz targets
# are part of this build, and each replays its seed corpus once as a test. The
# benchmarks are compiled (so that they keep building) but not run. This is the
# one build of the test command: the plain optimised build finds nothing that
# this one does not, so the code is compiled once.
# The default compiler builds it, as it builds the project (clang refuses some
# of the Japanese identifiers gcc takes).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SANITIZE_BUILD_DIR:-$root/build-sanitize}

# -O1 keeps the instrumented build and its test run quick; -g1 is enough for
# the line numbers of a report.
cmake -S "$root" -B "$build" -G Ninja \
      -DCMAKE_BUILD_TYPE=Sanitize -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -g1" \
      -DKB_SANITIZE=ON -DKB_BENCHMARKS=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"

cd "$build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS="suppressions=$root/scripts/leak-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The timeout only ends a test that hangs: with every core busy (other builds,
# the trials) a shard takes four or five times its quiet time.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 1200
