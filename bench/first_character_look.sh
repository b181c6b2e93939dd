#!/usr/bin/env bash
# The instructions of a started program's first look for a character that no
# face draws (bench/first_character_look.cpp), counted by callgrind inside
# kb::firstUnprintableCharacter, and the resident memory before and after it,
# for each of two texts (a claim's, and the same with a name kanji that only
# the name fallback draws) and each build (any build type with
# KB_BENCHMARKS=ON and the target first_character_look built), on the
# offscreen platform:
#
#   bench/first_character_look.sh LABEL=BUILD_DIR [LABEL=BUILD_DIR ...]
#
# RUNS (default 3) is the runs of each build for the memory figures (medians).
# Needs valgrind.
set -euo pipefail
usage() {
  sed -n '/^#   bench\/first_character_look.sh/p' "$0" | sed 's/^#   //' >&2
  exit 2
}
[ $# -gt 0 ] || usage
source "$(dirname "$0")/labelled-builds.sh"
read_builds "$@"
runs=${RUNS:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/first-character-look.XXXXXX")
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen HOME=$work XDG_RUNTIME_DIR=$work
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
printf '%-18s %14s %10s %10s %10s  %s\n' build instructions rss_kb grown_kb peak_kb answer
for i in "${!builds[@]}"; do
  for text in basic kanji; do
    b=${builds[$i]} label="${labels[$i]} $text" at=$work/$i.$text
    valgrind --tool=callgrind --callgrind-out-file="$at.cg" \
      --toggle-collect='kb::firstUnprintableCharacter(*' "$b/bench/first_character_look" "$text" >"$at.out" 2>"$at.err"
    instructions=$(awk '/^(summary|totals):/ { print $2; exit }' "$at.cg")
    for ((r = 0; r < runs; r++)); do "$b/bench/first_character_look" "$text" 2>/dev/null >"$at.$r"; done
    field() { for ((r = 0; r < runs; r++)); do awk -v k="$1" '$1 == k { print $2 }' "$at.$r"; done | median; }
    before=$(field rss_before) after=$(field rss_after) peak=$(field peak)
    printf '%-18s %14s %10s %10s %10s  %s\n' "$label" "$instructions" "$after" "$((after - before))" "$peak" \
      "$(awk '$1 == "unprintable" { print $2 }' "$at.out")"
  done
done
