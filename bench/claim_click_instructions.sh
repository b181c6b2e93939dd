#!/usr/bin/env bash
# Instructions of a one-page claim print from R_一括出力's 個別印刷, counted
# by callgrind in the real program on a private Xvfb display: everything that
# runs inside the button's handler (the work tables, the builders, the
# report's read and the preview window's construction), nothing before or
# after; the first print of a started program and the mean of the later ones.
# The part "batch" of bench/compare-builds.sh, which says what BUILD_DIR needs.
#
#   bench/claim_click_instructions.sh OUT DISPLAY_NUMBER LABEL=BUILD_DIR [LABEL=BUILD_DIR ...]
#
# PRINTS (default 3) is the prints per run, RUNS (default 1) the runs, each
# with its dumps and table in OUT/run-N.
set -euo pipefail
out=${1:?usage: $0 OUT DISPLAY_NUMBER LABEL=BUILD_DIR [LABEL=BUILD_DIR ...]}
display=${2:?usage: $0 OUT DISPLAY_NUMBER LABEL=BUILD_DIR [LABEL=BUILD_DIR ...]}
shift 2
for ((r = 1; r <= ${RUNS:-1}; r++)); do
  "$(dirname "$0")/compare-builds.sh" -d "$display" -o "$out/run-$r" -p batch "$@"
done
