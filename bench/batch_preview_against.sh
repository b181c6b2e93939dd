#!/usr/bin/env bash
# Builds another commit's batch preview program, so that BM_BatchPreviewCpu
# measures it side by side with this tree's in one run:
#   KB_PREVIEW_RUN_AGAINST=$(bench/batch_preview_against.sh 6373341) \
#     build/bench/batch_preview_bench --benchmark_filter=BM_BatchPreviewCpu
# The commit is exported into build-against/<commit>/ and given this tree's
# preview program (and the headless start it shares with the print loop, where
# the commit has none); it is built as Release with the compiler cache, as an
# ordinary build is. Prints the program's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
commit=${1:?usage: $0 <commit>}
src=$root/build-against/$commit
rm -rf "$src"
mkdir -p "$src"
git -C "$root" archive "$commit" | tar -x -C "$src"
cp "$root"/bench/batch_preview_run.cpp "$root"/bench/batch_preview_bench.cpp "$root"/bench/batch_preview_bench.cmake "$src/bench/"
if [ ! -f "$src/batch/tests/headlessstart.h" ]; then
    cp "$root"/batch/tests/headlessstart.h "$root"/batch/tests/headlessstart.cpp "$src/batch/tests/"
    cat >>"$src/batch/CMakeLists.txt" <<'CMAKE'
kb_add_library(kb_batch_headless
  SOURCES tests/headlessstart.cpp tests/headlessstart.h
  DEPS kb_batch kb_common kb_platform Qt6::Widgets
)
CMAKE
fi
cmake -S "$src" -B "$src/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
      -DKB_BENCHMARKS=ON >/dev/null
cmake --build "$src/build" --parallel "${JOBS:-4}" --target batch_preview_run >/dev/null
echo "$src/build/bench/batch_preview_run"
