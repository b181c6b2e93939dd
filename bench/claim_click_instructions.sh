#!/usr/bin/env bash
# Instructions of a one-page claim print from R_一括出力's 個別印刷, counted
# by callgrind in the real program on a private Xvfb display: everything that
# runs inside the button's handler (the work tables, the builders, the
# report's read and the preview window's construction), nothing before or
# after. Each build runs on a demo installation of its own; the program is
# started once per build and prints patient 0001's レセプト several times,
# so the first print of a started program and the later ones are told apart.
#
#   bench/claim_click_instructions.sh OUT DISPLAY_NUMBER LABEL=BUILD_DIR [LABEL=BUILD_DIR ...]
#
# BUILD_DIR is a Release build (with R_一括出力 and kerbora-setup in bin/) of
# a source tree whose */templates folders give the report templates; the
# tree is BUILD_DIR/.. . Set PRINTS (default 3) for the prints per run and
# RUNS (default 1) for the runs per build. OUT receives each run's callgrind
# dumps (OUT/LABEL-RUN/callgrind.out.*) and the table printed at the end:
# one row per build and run, the first print and the mean of the later ones
# in millions of instructions. Needs valgrind, Xvfb, openbox and xdotool.
set -euo pipefail
out=$1
display=$2
shift 2
prints=${PRINTS:-3}
runs=${RUNS:-1}
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

export DISPLAY=:$display
Xvfb "$DISPLAY" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
sleep 2
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1

# The window's buttons at their place on the 1366x768 screen: the program's
# main window opens at the top left, the preview at (10, 10).
claim_button=(594 320)
preview_close=(417 44)

# Waits until the program PID has made the print's copy ahead (a print folder
# with its Work.mdb in the run's own temporary folder TMP) and then has been
# at rest for three seconds on end: under load that takes far longer than on an
# idle machine, and a click before it would count the copy in the first
# print. Stops the script, saying why, when it does not happen in LIMIT s.
wait_ready() {
  local pid=$1 tmp=$2 limit=${READY_LIMIT:-600}
  local start=$SECONDS
  until compgen -G "$tmp/kerbora-print-*/Work.mdb" >/dev/null; do
    if ((SECONDS - start > limit)); then
      echo "no print copy made ahead in $tmp after ${limit} s; see the program's log" >&2
      exit 1
    fi
    sleep 0.5
  done
  local last=-1 now quiet=0
  while ((quiet < 6)); do
    if ((SECONDS - start > limit)); then
      echo "the program did not come to rest within ${limit} s of its start" >&2
      exit 1
    fi
    now=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo gone)
    if [ "$now" = gone ]; then
      echo "the program ended before its first print" >&2
      exit 1
    fi
    # A tick now and then (a timer of the program's) still counts as rest.
    if ((last >= 0 && now - last <= 1)); then quiet=$((quiet + 1)); else quiet=0; fi
    last=$now
    sleep 0.5
  done
}

# Waits until the program PID shows COUNT windows. Its windows are found by
# their process, not their title: xdotool matches titles in the X locale.
wait_windows() {
  local pid=$1 count=$2
  until [ "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)" -ge "$count" ]; do
    sleep 0.5
  done
}

# The total of one callgrind dump, in instructions.
total_of() {
  awk '/^(summary|totals):/ { print $2; exit }' "$1"
}

# run LABEL BUILD RUN: one started program, PRINTS prints, one dump each.
run() {
  local label=$1 build=$2 n=$3
  local src install="$work/install-$label" dumps="$out/$label-$n"
  src=$(cd "$build/.." && pwd)
  rm -rf "$install" "$dumps"
  mkdir -p "$work/reports-$label" "$dumps" "$work/tmp-$label-$n"
  local dir
  for dir in "$src"/*/templates; do cp -R "$dir"/. "$work/reports-$label"/; done
  "$build/bin/kerbora-setup" --no-register --demo --reports "$work/reports-$label" --programs "$build/bin" "$install" >/dev/null

  # Collection is on only inside the handler of a document button.
  (cd "$dumps" && TMPDIR="$work/tmp-$label-$n" KERBORA_APPLICATION_PATH="$install/" exec valgrind --tool=callgrind \
      --collect-atstart=no '--toggle-collect=kb::batch::MEIN_Frm::printDocument(kb::PatientDocument)' \
      --callgrind-out-file="$dumps/callgrind.out.%p" "$build/bin/R_一括出力" >"$dumps/program.log" 2>&1) &
  local app=$!
  pids+=($app)
  wait_windows "$app" 1
  # The window is drawn, and what the program makes ahead once it is drawn
  # is made, before the first click.
  wait_ready "$app" "$work/tmp-$label-$n"
  local i
  for ((i = 1; i <= prints; i++)); do
    xdotool mousemove "${claim_button[@]}" click 1
    wait_windows "$app" 2
    sleep 8
    # vgdb finds the program through the temporary folder it was started with.
    TMPDIR="$work/tmp-$label-$n" callgrind_control -d "print-$i" "$app" >/dev/null 2>&1
    xdotool mousemove "${preview_close[@]}" click 1
    until [ "$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l)" -le 1 ]; do sleep 0.5; done
    sleep 2
  done
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  # The subshell ran valgrind in its place: its dumps carry the same id, one
  # numbered file per print.
  local figures=()
  for ((i = 1; i <= prints; i++)); do
    if [ ! -f "$dumps/callgrind.out.$app.$i" ]; then
      echo "no dump of print $i: callgrind_control did not reach the program (see $dumps/program.log)" >&2
      exit 1
    fi
    figures+=("$(total_of "$dumps/callgrind.out.$app.$i")")
  done
  printf '%s\t%s' "$label" "$n"
  local later=0 count=0
  for ((i = 0; i < ${#figures[@]} && i < prints; i++)); do
    printf '\t%.2f' "$(echo "${figures[$i]} / 1000000" | bc -l)"
    if ((i > 0)); then later=$((later + figures[i])); count=$((count + 1)); fi
  done
  if ((count > 0)); then printf '\tlater mean %.2f' "$(echo "$later / $count / 1000000" | bc -l)"; fi
  printf '\n'
}

{
  printf 'build\trun\tprints (M instructions, first print first)\n'
  for ((r = 1; r <= runs; r++)); do
    for entry in "$@"; do
      run "${entry%%=*}" "$(cd "${entry#*=}" && pwd)" "$r"
    done
  done
} | tee "$out/table.tsv"
