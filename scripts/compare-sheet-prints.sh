#!/usr/bin/env bash
# Compares every print-window document of the demo patients (bench/sheet_print_record)
# between a base commit and the working tree: each PDF must be byte-identical
# but for its creation date, and each patient's report calls and message boxes
# the same. The base is exported into build-prints/base/; both are built with
# the recording tool only, in Release (build-rel/ of each, the layout the
# compiler cache shares) or, with BUILD_TYPE=Sanitize, in build-sanitize/.
# Usage: scripts/compare-sheet-prints.sh <base-commit> [yyyy-mm-dd ...]
# (default months 2024-09-01 and 2024-10-01).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=${1:?usage: $0 <base-commit> [yyyy-mm-dd ...]}
shift
months=("$@")
[ ${#months[@]} -gt 0 ] || months=(2024-09-01 2024-10-01)
work=$root/build-prints
jobs=${JOBS:-4}

rm -rf "$work/out-base" "$work/out-tree"
mkdir -p "$work/base"
git -C "$root" archive "$base" | tar -x -C "$work/base"
cp "$root/bench/sheet_print_record.cpp" "$root/bench/sheet_print_record.cmake" "$work/base/bench/"

type=${BUILD_TYPE:-Release}
if [ "$type" = Sanitize ]; then
    dir=build-sanitize
    flags=(-DCMAKE_CXX_FLAGS_SANITIZE="-O1 -g1" -DKB_SANITIZE=ON)
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
else
    dir=build-rel
    flags=()
fi
build() { # <source> <build dir>
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${flags[@]}" -DKB_BENCHMARKS=ON >/dev/null
    cmake --build "$2" --parallel "$jobs" --target sheet_print_record >/dev/null
}
build "$work/base" "$work/base/$dir"
build "$root" "$root/$dir"

export QT_QPA_PLATFORM=offscreen
# A fixed hash seed: the PDF writer's object order follows hash order.
export QT_HASH_SEED=0
"$work/base/$dir/bench/sheet_print_record" "$work/out-base" "${months[@]}"
"$root/$dir/bench/sheet_print_record" "$work/out-tree" "${months[@]}"

# A PDF without its creation and modification dates.
strip_dates() { sed -E 's#/(CreationDate|ModDate) ?\([^)]*\)##g' "$1"; }

files=0 differ=0
while IFS= read -r -d '' f; do
    rel=${f#"$work/out-base/"}
    other=$work/out-tree/$rel
    files=$((files + 1))
    if [ ! -f "$other" ]; then
        echo "missing in the tree: $rel"; differ=$((differ + 1)); continue
    fi
    case $rel in
        *.pdf) cmp -s <(strip_dates "$f") <(strip_dates "$other") || { echo "differs: $rel"; differ=$((differ + 1)); } ;;
        *) cmp -s "$f" "$other" || { echo "differs: $rel"; differ=$((differ + 1)); } ;;
    esac
done < <(find "$work/out-base" -type f -print0 | sort -z)
extra=$(comm -13 <(cd "$work/out-base" && find . -type f | sort) <(cd "$work/out-tree" && find . -type f | sort) | wc -l)
pdfs=$(find "$work/out-base" -name '*.pdf' | wc -l)
echo "$files files compared ($pdfs PDFs), $differ differ, $extra only in the tree"
[ "$differ" -eq 0 ] && [ "$extra" -eq 0 ]
