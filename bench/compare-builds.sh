#!/usr/bin/env bash
# The figures that tell whether a change made printing, starting or the batch
# preview slower, for several Release builds side by side in one run:
#
#   sheet    the instructions of a one-page claim print (patient 0001's
#            レセプト) from the sheet's print window in E_受療者票: everything
#            inside the button's handler, the first print of a started program
#            and the mean of the later ones
#   batch    the same from R_一括出力's 個別印刷 (patient 0001's レセプト)
#   start    the instructions of a program's start (E_受療者票 and ケルボラ by
#            default, START_PROGRAMS to change them): from the start to the
#            first window drawn and flushed, and to the program at rest (see
#            wait_rest: a text cursor's blinking does not keep it from rest),
#            each from a start of its own; either figure may take one of two
#            values in a build, as the window's first expose comes before the
#            start's load or after it (program_start_first and
#            program_start_rest say how to tell)
#   sheetload the instructions of E_受療者票's load of a patient's sheet in
#            mode 2 (修正), from Enter in 患者ID: the main part, the places and
#            every page's stage (patients 0001 and 0002, SHEET_PATIENTS to
#            change them), one started program for each
#   calendar the instructions of E_来院暦's load of a patient's month, from
#            Enter in 患者ID (patients 0001, a home-visit massage sheet with
#            places, and 0002, an acupuncture sheet; CALENDAR_PATIENTS to
#            change them), one started program for each
#   preview  R_一括出力's batch preview of 3,000 sheets (BM_BatchPreviewCpu):
#            the CPU time of the whole start and preview, the CPU time until
#            the first preview window paints and the peak resident memory;
#            each of PREVIEW_REPETITIONS (default 3) repetitions takes the
#            median of five starts of each build, the builds taking turns,
#            and the table shows the median of those: 15 starts of each build
#   keys     keys typed in E_受療者票 in mode 2, in a start of their own for
#            each figure: at rest, 「0001」, four BackSpaces and 「0001」 typed
#            into 患者ID at a person's pace, the instructions per key of its
#            whole route through Qt and the program: the native event
#            filters, Qt's reading of the X11 key, and its delivery from
#            Qt's queue (QWindowSystemInterface::sendWindowSystemEvents: the
#            handler of the window system's events the type-ahead installs,
#            the application's filters, the shortcut check, the box), not
#            the drawing the key asks for; during a load, KEYS_TYPED
#            (default 「1234567890」) typed straight on behind the Enter that
#            loads patient 0001, the instructions from the Enter to rest less
#            those of the same load without them, per key (the keys are held
#            during the load and delivered after it)
#   print    R_一括出力's 印刷開始 of 3,000 sheets, every group ticked, up to its
#            first paper prompt (answered キャンセル: nothing is printed),
#            BM_BatchPrintFirstPromptCpu: the CPU time from the start to the
#            prompt, the peak resident memory by then and the CPU time of the
#            whole run, taken as the part preview takes its figures
#   preview-instr (not in the default) the instructions of that start and
#            preview under callgrind, one run of each build (long)
#
# Instruction counts are taken by callgrind in the real programs on a private
# Xvfb display with openbox, each program started on a demo installation of
# its own made by its build's kerbora-setup with its tree's templates; they
# hardly move with the machine's load, so one run of each build tells a change
# apart. CPU time does move with the load: the load average is printed beside
# it. Giving one build under two labels shows the noise.
#
#   bench/compare-builds.sh -d DISPLAY_NUMBER [-o OUT] [-p PARTS] LABEL=BUILD_DIR [LABEL=BUILD_DIR ...]
#
# PARTS is a comma-separated list of the parts above (default
# sheet,batch,start,sheetload,calendar,keys,preview,print). OUT (default a new folder in the temporary
# folder) receives the callgrind dumps and logs of each run, the benchmark's
# output and table.txt, the table printed at the end. PRINTS (default 3) is
# the prints per started program.
#
# The table is printed however the run ends: a measurement that fails (a
# program that does not come to rest or show its window within READY_LIMIT s,
# default 600, a click that misses, a benchmark error, any command of the
# script that fails) leaves "-" in its cells and a line under the table
# saying why, and the run goes on with the next build and part. Ctrl-C or a
# TERM stops the run: the measurement under way and every process it started
# (its whole process group: programs, benchmark, preview runs) are ended and
# waited for before anything is removed, nothing new is started, and the
# table prints what was measured until then; a second Ctrl-C or TERM while
# that is done changes nothing of it. The exit code is 1 when anything
# failed, 130 after Ctrl-C and 143 after a TERM. However the run ends, its X
# server is waited for until its own shutdown has removed its socket and lock
# (scripts/xserver.sh); the files of an X server that was killed, by this
# script or another, are named as stale and removed at the next run on that
# display, not taken for a display in use.
#
# BUILD_DIR is a Release build with KB_BENCHMARKS=ON of any tree, with the
# targets kerbora-setup kerbora_sheet kerbora_batch kerbora_launcher
# batch_preview_run built (kerbora_calendar for the part calendar, and every
# program named in START_PROGRAMS: kb_programs builds them all), and
# batch_preview_bench in the first one (its benchmark measures the others'
# preview programs beside its own).
# Needs valgrind, Xvfb, openbox, xdotool, jq, bc and procps (pgrep, ps).
set -euo pipefail

usage() {
  sed -n '/^#   bench\/compare-builds.sh/p' "$0" | sed 's/^#   //' >&2
  exit 2
}

display=
out=
parts=sheet,batch,start,sheetload,calendar,keys,preview,print
while getopts 'd:o:p:' opt; do
  case $opt in
  d) display=$OPTARG ;;
  o) out=$OPTARG ;;
  p) parts=$OPTARG ;;
  *) usage ;;
  esac
done
shift $((OPTIND - 1))
if [ -z "$display" ] || [ $# -eq 0 ]; then usage; fi
prints=${PRINTS:-3}
start_programs=${START_PROGRAMS:-E_受療者票 ケルボラ}
calendar_patients=${CALENDAR_PATIENTS:-0001 0002}
sheet_patients=${SHEET_PATIENTS:-0001 0002}
# The handlers inside which a print's instructions are counted.
sheet_handler=${SHEET_CLAIM_HANDLER:-'kb::sheet::PrintFrm::Cmd_レセプト_Click()'}
batch_handler=${BATCH_CLAIM_HANDLER:-'kb::batch::MEIN_Frm::printDocument(kb::PatientDocument)'}
calendar_handler=${CALENDAR_LOAD_HANDLER:-'kb::calendar::CalendarWindow::患者ID_KeyDown(int)'}
sheet_load_handler=${SHEET_LOAD_HANDLER:-'kb::sheet::MeinFrm::loadSheet()'}

has_part() { [[ ",$parts," == *",$1,"* ]]; }

source "$(dirname "$0")/labelled-builds.sh"
read_builds "$@"
needed=(kerbora-setup E_受療者票 R_一括出力 ケルボラ)
! has_part start || needed+=($start_programs)
! has_part calendar || needed+=(E_来院暦)
for b in "${builds[@]}"; do
  for program in "${needed[@]}"; do
    [ -x "$b/bin/$program" ] || { echo "$b/bin/$program is missing: build it first" >&2; exit 1; }
  done
  [ -x "$b/bench/batch_preview_run" ] || ! { has_part preview || has_part print; } || { echo "$b/bench/batch_preview_run is missing" >&2; exit 1; }
done

if [ -z "$out" ]; then out=$(mktemp -d "${TMPDIR:-/tmp}/compare-builds.XXXXXX"); fi
mkdir -p "$out"
out=$(cd "$out" && pwd)

# Every program runs with a home, a runtime folder and a temporary folder of
# this run's own, so that it meets no other program of the user's.
work=$(mktemp -d "${TMPDIR:-/tmp}/compare-builds-work.XXXXXX")
mkdir -m 700 "$work/home" "$work/run"
export HOME=$work/home XDG_RUNTIME_DIR=$work/run
source "$(dirname "$0")/../scripts/xserver.sh"
pids=()
# Ends the processes this shell started (pids), asked first; the X server is
# x_stop's, which waits for its shutdown.
stop_started() {
  local pid asked=
  ((${#pids[@]})) || return 0
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && asked=1; done
  [ -z "$asked" ] || sleep 1
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
}

# Each measurement runs in a shell of its own (measure, below), so its cells
# and the reason it failed reach the table through files.
cells_file=$out/cells.tsv
failures_file=$out/failures.txt
: >"$cells_file"
: >"$failures_file"
# note ROW LABEL VALUE: a cell of the table.
note() { printf '%s\t%s\t%s\n' "$1" "$2" "$3" >>"$cells_file"; }
# fail MESSAGE: ends the measurement under way, saying why on the error output
# and under the table.
fail() {
  echo "$1" >&2
  printf '%s\n' "$1" >"$out/failed.txt"
  exit 1
}
declare -A row_title
load() { cut -d' ' -f1-3 /proc/loadavg; }

# A demo installation of the build's own in a new folder; prints its path.
install_demo() {
  local build=$1 name=$2 src dir
  src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
  [ -n "$src" ] || src=$build/..
  if [ ! -d "$work/reports-$name" ]; then
    mkdir -p "$work/reports-$name"
    for dir in "$src"/*/templates; do cp -R "$dir"/. "$work/reports-$name"/; done
  fi
  rm -rf "$work/install-$name"
  "$build/bin/kerbora-setup" --no-register --demo --reports "$work/reports-$name" --programs "$build/bin" \
    "$work/install-$name" >/dev/null || return 1
  echo "$work/install-$name"
}

# The display, once for the run: a display in use stops the run, saying so;
# the files a killed server left on it are removed, saying so.
display_started=
start_display() {
  [ -z "$display_started" ] || return 0
  x_start "$display" -screen 0 1366x768x24 -nolisten tcp || exit 1
  openbox >/dev/null 2>&1 &
  pids+=("$!")
  disown
  sleep 1
  display_started=1
}

# The nanoseconds the threads of program PID have run or waited to run so far,
# as the kernel counts them (a thread that has ended no longer counts).
runnable_ns() {
  local file ran waited sum=0
  for file in /proc/"$1"/task/*/schedstat; do
    read -r ran waited _ 2>/dev/null <"$file" || continue
    sum=$((sum + ran + waited))
  done
  echo "$sum"
}

# The wall clock in microseconds.
micros() {
  local now=${EPOCHREALTIME/[.,]/}
  echo "$((10#$now))"
}

# Waits until the program PID has been at rest for REST_SECONDS (default 4)
# on end: looks about a second apart each finding that its threads ran or
# waited for a processor for less than REST_SHARE % (default 50) of the time
# since the one before. A program at work wants a processor all the time,
# whether it gets one (a quiet machine) or waits for it (a busy one), so the
# share does not fall with the load as the work it gets done does: under
# callgrind a program starved by a load of 40 runs fewer basic blocks a
# second than a text cursor's blinking. A program at rest sleeps between its
# timers: the blinking, even on a busy machine, wants well under half of each
# second. That holds only while callgrind writes no dump at each flush (a
# dump at each blink costs it a fifth of a core, which a busy machine makes
# half a second): nothing waits for rest where it does. Each look goes to
# $rest_log. Fails, saying why, when that does not happen within
# READY_LIMIT s or the program ends.
rest_log=/dev/null
wait_rest() {
  local pid=$1 limit=${READY_LIMIT:-600} start=$SECONDS
  local seconds=${REST_SECONDS:-4} most=${REST_SHARE:-50}
  # quiet: the microseconds the program has been at rest, on end.
  local last='' last_at=0 now now_at span share=none quiet=0
  while ((quiet < seconds * 1000000)); do
    if ((SECONDS - start > limit)); then
      fail "the program did not come to rest within ${limit} s (its threads under ${most} % of each second for $seconds s; the last look ${share} %, load $(load)); see $rest_log"
    fi
    kill -0 "$pid" 2>/dev/null || fail "the program ended before it was measured"
    now=$(runnable_ns "$pid")
    now_at=$(micros)
    span=$((now_at - last_at))
    if [ -n "$last" ] && ((span > 0 && now >= last)); then
      # nanoseconds over microseconds, in percent
      share=$(((now - last) / (10 * span)))
      if ((share < most)); then quiet=$((quiet + span)); else quiet=0; fi
      printf '%s\t%d %%\tquiet %d ms\tload %s\n' "$(date +%T.%N)" "$share" "$((quiet / 1000))" "$(load)" >>"$rest_log"
    fi
    last=$now
    last_at=$now_at
    sleep 1
  done
}

# Waits until the program PID has made a print's copy ahead (a print folder
# with its Work.mdb in its temporary folder TMP) and then come to rest: a
# click before it would count the copy in the first print.
wait_print_copy() {
  local pid=$1 tmp=$2 limit=${READY_LIMIT:-600} start=$SECONDS
  until compgen -G "$tmp/kerbora-print-*/Work.mdb" >/dev/null; do
    if ((SECONDS - start > limit)); then
      fail "no print copy made ahead in $tmp after ${limit} s; see the program's log"
    fi
    sleep 0.5
  done
  wait_rest "$pid"
}

# The program's visible windows, found by its process, not their titles:
# xdotool matches titles in the X locale.
# A click that misses (a button moved in a build) stops the script, saying so.
# (xdotool fails where it finds none.)
window_count() { x_shown_windows --pid "$1" | wc -l; }
# wait_windows PID least|most COUNT
wait_windows() {
  local pid=$1 how=$2 count=$3 limit=${READY_LIMIT:-600} start=$SECONDS shown
  while true; do
    shown=$(window_count "$pid")
    if [ "$how" = least ]; then ((shown < count)) || break; else ((shown > count)) || break; fi
    if ((SECONDS - start > limit)); then
      fail "the program did not show the window awaited within ${limit} s; see $out"
    fi
    sleep 0.5
  done
}
wait_windows_at_least() { wait_windows "$1" least "$2"; }
wait_windows_at_most() { wait_windows "$1" most "$2"; }

# The total of one callgrind dump, in instructions.
total_of() { awk '/^(summary|totals):/ { print $2; exit }' "$1"; }
millions() { printf '%.2f' "$(echo "$1 / 1000000" | bc -l)"; }

# Ends a program this script started, as a person would not: it is measured.
stop_program() {
  local pid=$1 i
  kill "$pid" 2>/dev/null || true
  for ((i = 0; i < 20; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.25
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# Asks callgrind in program PID (started with temporary folder TMP) for a
# dump named WHAT, and waits until its file DUMP is written.
dump_now() {
  local pid=$1 tmp=$2 what=$3 dump=$4
  # vgdb finds the program through the temporary folder it was started with.
  TMPDIR=$tmp callgrind_control -d "$what" "$pid" >/dev/null 2>&1 || true
  wait_dump "$pid" "$dump" "callgrind_control did not reach the program"
}

# Waits until callgrind in program PID has written its dump DUMP whole; fails
# saying WHY when it has not within READY_LIMIT s.
wait_dump() {
  local pid=$1 dump=$2 why=$3 limit=${READY_LIMIT:-600} start=$SECONDS
  until [ -s "$dump" ] && grep -q '^totals:' "$dump"; do
    kill -0 "$pid" 2>/dev/null || fail "the program ended before its dump $dump; see $(dirname "$dump")/program.log"
    ((SECONDS - start <= limit)) || fail "no dump $dump within ${limit} s: $why"
    sleep 0.5
  done
}

# start_under_callgrind BUILD PROGRAM DUMPS [NAME=VALUE ...] -- [OPTION ...]:
# starts PROGRAM of BUILD under callgrind with the options given, on a new
# demo installation, in the run's folder DUMPS, with the environment's
# assignments given; sets app (its pid) and app_tmp.
app=''
app_tmp=''
start_under_callgrind() {
  local build=$1 program=$2 dumps=$3
  shift 3
  local extra_env=()
  while [ "$1" != -- ]; do
    extra_env+=("$1")
    shift
  done
  shift
  local install
  install=$(install_demo "$build" "$(basename "$dumps")") || fail "kerbora-setup of $build could not make a demo installation"
  app_tmp=$work/tmp-$(basename "$dumps")
  rm -rf "$dumps" "$app_tmp"
  mkdir -p "$dumps" "$app_tmp"
  rest_log=$dumps/rest.log
  (cd "$dumps" && exec env "${extra_env[@]}" TMPDIR="$app_tmp" KERBORA_APPLICATION_PATH="$install/" \
    valgrind --tool=callgrind "$@" --callgrind-out-file="$dumps/callgrind.out.%p" "$build/bin/$program" \
    >"$dumps/program.log" 2>&1) &
  # The subshell runs valgrind in its place: the program has its id.
  app=$!
  pids+=("$app")
}

# click_prints ROW LABEL DUMPS BUTTON_X BUTTON_Y: PRINTS prints of the started
# program $app, each by a click on the button and ended by closing its preview
# once the program is at rest, with one dump each; notes the first print and
# the mean of the later ones (millions of instructions).
click_prints() {
  local row=$1 label=$2 dumps=$3 x=$4 y=$5 i
  local figures=()
  for ((i = 1; i <= prints; i++)); do
    xdotool mousemove "$x" "$y" click 1
    wait_windows_at_least "$app" 2
    wait_rest "$app"
    dump_now "$app" "$app_tmp" "print-$i" "$dumps/callgrind.out.$app.$i"
    figures+=("$(total_of "$dumps/callgrind.out.$app.$i")")
    # The preview's 閉じる, the preview opening at the top left.
    xdotool mousemove 417 44 click 1
    wait_windows_at_most "$app" 1
    wait_rest "$app"
  done
  stop_program "$app"
  if [ "${figures[0]}" = 0 ]; then
    fail "nothing counted in the print's handler; is the handler named as in its build? (see $dumps)"
  fi
  note "$row.first" "$label" "$(millions "${figures[0]}")"
  local later=0
  for ((i = 1; i < ${#figures[@]}; i++)); do later=$((later + figures[i])); done
  ((${#figures[@]} < 2)) || note "$row.later" "$label" "$(millions "$((later / (${#figures[@]} - 1)))")"
}

# The sheet's print window: the sheet of patient 0001 is opened in 2：修正 by
# the program's scripted input, its print window by 印刷 without saving.
sheet_claim() {
  local label=$1 build=$2 dumps=$out/sheet-$1
  start_under_callgrind "$build" E_受療者票 "$dumps" KERBORA_SCRIPTED_INPUT='処理区分=2|患者ID=0001|Cmd_印刷' -- \
    --collect-atstart=no "--toggle-collect=$sheet_handler"
  # The question whether to save before printing: いいえ(N).
  wait_windows_at_least "$app" 2
  wait_rest "$app"
  xdotool key n
  wait_print_copy "$app" "$app_tmp"
  # レセプト, at its place in the print window at the top left of the screen.
  click_prints sheet "$label" "$dumps" 105 299
}

# R_一括出力's 個別印刷 of the patient it shows first, 0001.
batch_claim() {
  local label=$1 build=$2 dumps=$out/batch-$1
  start_under_callgrind "$build" R_一括出力 "$dumps" -- --collect-atstart=no "--toggle-collect=$batch_handler"
  wait_windows_at_least "$app" 1
  # The window is drawn, and what the program makes ahead once it is drawn
  # is made, before the first click.
  wait_print_copy "$app" "$app_tmp"
  click_prints batch "$label" "$dumps" 594 320
}

# A program's start to its first window on the screen: a dump after each
# flush of a window's drawing, so that the first holds the start until the
# first window is drawn and flushed, and the program ended at that dump. Each
# thread has its dumps of its own: the figure is the main thread's, as a
# thread started ahead (the launcher's month key) gets further or not by then
# as callgrind runs them. A program that loads in a step queued behind its
# window's show flushes its first drawing before that step or after it, as
# the X server's expose comes, so its figure takes one of two values (M_単価表（手技）
# 727 or 119, say): a difference between builds of that size is that, and the
# figure to rest tells them apart, unless the start shows its progress (see
# program_start_rest).
program_start_first() {
  local label=$1 build=$2 program=$3 dumps=$out/start-first-$3-$1
  start_under_callgrind "$build" "$program" "$dumps" -- --separate-threads=yes \
    '--dump-after=QWidgetRepaintManager::flush()'
  wait_dump "$app" "$dumps/callgrind.out.$app.1-01" "the program flushed no window's drawing; see $dumps"
  local first
  first=$(total_of "$dumps/callgrind.out.$app.1-01")
  stop_program "$app"
  note "start.$program.first" "$label" "$(millions "$first")"
}

# A program's start to rest, all its threads (and a text cursor's blinking
# until then), in a start of its own: one dump once it is at rest. A start
# that shows its progress in the status bar (setProgress, which repaints the
# bar at once) draws each text only where the window's first expose came
# before the texts: the window is shown and takes its events once before the
# load, and whether the expose is there by then is the X server's and the
# window manager's timing, in either build. Drawn, the texts cost their
# glyphs (FreeType) and a fallback font for them (fontconfig): M_主治者 comes
# to rest at about 730 M with its five repaints drawn (9.1 M of them), and at
# 721 M without, both builds alike. The row under the figure to rest says
# which: the instructions inside kb::setProgress in the main thread (M_主治者:
# about 9.1 M drawn, 0.01 M not).
program_start_rest() {
  local label=$1 build=$2 program=$3 dumps=$out/start-rest-$3-$1
  start_under_callgrind "$build" "$program" "$dumps" -- --separate-threads=yes
  wait_windows_at_least "$app" 1
  wait_rest "$app"
  dump_now "$app" "$app_tmp" rest "$dumps/callgrind.out.$app.1-01"
  # The other threads' files of the dump follow the main thread's.
  sleep 1
  local total=0 f
  for f in "$dumps/callgrind.out.$app".1-*; do total=$((total + $(total_of "$f"))); done
  stop_program "$app"
  note "start.$program.rest" "$label" "$(millions "$total")"
  local progress
  progress=$(callgrind_annotate --inclusive=yes --threshold=100 "$dumps/callgrind.out.$app.1-01" |
    awk '!seen && /:kb::setProgress\(/ { gsub(",", "", $1); print $1; seen = 1 }')
  note "start.$program.progress" "$label" "$(millions "${progress:-0}")"
}

# E_来院暦's load of PATIENT's month: the patient's ID typed into 患者ID and
# Enter pressed there once the started program is at rest (its window drawn:
# the load lets the window paint, and would count a first drawing still due),
# everything inside the key's handler counted; one dump once the program has
# come to rest after the load. The keys go to the program's window by its id
# (it has one window, whose focus is in 患者ID at start). A box the load shows
# (a patient not found) fails the measurement.
calendar_load() {
  local label=$1 build=$2 patient=$3 dumps=$out/calendar-$3-$1
  start_under_callgrind "$build" E_来院暦 "$dumps" -- --collect-atstart=no "--toggle-collect=$calendar_handler"
  wait_windows_at_least "$app" 1
  wait_rest "$app"
  type_into_window "$patient"
  count_load "calendar.$patient" "$label" "$patient" "$dumps" 患者ID
}

# E_受療者票's load of PATIENT's sheet: 「2」 and Enter typed into 処理区分 (which
# has the focus at start) once the started program is at rest, then, at rest
# again, the patient's ID into 患者ID and Enter; everything inside the load
# counted, one dump once the program has come to rest after it. As in
# calendar_load, a box the load shows fails the measurement.
sheet_load() {
  local label=$1 build=$2 patient=$3 dumps=$out/sheetload-$3-$1
  start_under_callgrind "$build" E_受療者票 "$dumps" -- --collect-atstart=no "--toggle-collect=$sheet_load_handler"
  wait_windows_at_least "$app" 1
  wait_rest "$app"
  type_into_window 2
  wait_rest "$app"
  type_into_window "$patient"
  count_load "sheetload.$patient" "$label" "$patient" "$dumps" "処理区分 or 患者ID"
}

# type_into_window TEXT: TEXT and Enter, to the started program's window by
# its id.
type_into_window() {
  local window
  window=$(x_shown_windows --pid "$app" | head -n 1)
  xdotool type --window "$window" "$1"
  xdotool key --window "$window" Return
}

# count_load ROW LABEL PATIENT DUMPS BOXES: once the load typed into BOXES
# has come to rest, with the program's own window alone on the screen, the
# instructions counted in it, noted in ROW.
count_load() {
  local row=$1 label=$2 patient=$3 dumps=$4 boxes=$5 windows figure
  wait_rest "$app"
  windows=$(window_count "$app")
  ((windows == 1)) || fail "after the load of $patient the program shows $windows windows, not its own alone (a box?); see $dumps"
  dump_now "$app" "$app_tmp" load "$dumps/callgrind.out.$app.1"
  figure=$(total_of "$dumps/callgrind.out.$app.1")
  stop_program "$app"
  # A key that missed the box leaves the load uncounted.
  if [ "$figure" = 0 ]; then
    fail "nothing counted in the load: the keys missed $boxes, or the load is named otherwise in its build (see $dumps)"
  fi
  note "$row" "$label" "$(millions "$figure")"
}

# The inclusive instructions of the functions of the dump DUMP whose names
# begin with one of PREFIXES (an outer call alone where one calls itself).
inclusive_of() {
  local dump=$1
  shift
  callgrind_annotate --inclusive=yes --threshold=100 "$dump" | awk -v prefixes="$*" '
    BEGIN { n = split(prefixes, p, " "); quote = sprintf("%c", 39) }
    /^ *[0-9,]+ +\(/ {
      name = $0; sub(/^[^:]*:/, "", name)
      for (i = 1; i <= n; i++) {
        if (index(name, p[i]) == 1 && index(name, quote) == 0) { v = $1; gsub(",", "", v); sum += v; break }
      }
    }
    END { print sum + 0 }'
}

# keys_typed LABEL BUILD rest|load|loadalone: E_受療者票 in mode 2 under
# callgrind, its counters set to zero at rest before the keys measured (see
# the part keys); one dump once it has come to rest after them.
keys_typed() {
  local label=$1 build=$2 how=$3 dumps=$out/keys-$3-$1 window figure typed=${KEYS_TYPED:-1234567890}
  start_under_callgrind "$build" E_受療者票 "$dumps" --
  wait_windows_at_least "$app" 1
  wait_rest "$app"
  type_into_window 2
  wait_rest "$app"
  window=$(x_shown_windows --pid "$app" | head -n 1)
  TMPDIR=$app_tmp callgrind_control -z "$app" >/dev/null 2>&1 || fail "callgrind_control did not reach the program"
  if [ "$how" = rest ]; then
    xdotool type --window "$window" --delay 150 0001
    xdotool key --window "$window" --delay 150 BackSpace BackSpace BackSpace BackSpace
    xdotool type --window "$window" --delay 150 0001
  else
    xdotool type --window "$window" --delay 150 0001
    wait_rest "$app"
    TMPDIR=$app_tmp callgrind_control -z "$app" >/dev/null 2>&1 || fail "callgrind_control did not reach the program"
    if [ "$how" = load ]; then
      xdotool key --window "$window" Return type --window "$window" --delay 12 "$typed"
    else
      xdotool key --window "$window" Return
    fi
  fi
  wait_rest "$app"
  (($(window_count "$app") == 1)) || fail "after the keys the program shows another window (a box?); see $dumps"
  dump_now "$app" "$app_tmp" keys "$dumps/callgrind.out.$app.1"
  stop_program "$app"
  if [ "$how" = rest ]; then
    # From Qt's queue, not from QGuiApplicationPrivate::processKeyEvent: the
    # handler of the window system's events sees the key before that.
    figure=$(inclusive_of "$dumps/callgrind.out.$app.1" 'QWindowSystemInterface::sendWindowSystemEvents(' \
      'QAbstractEventDispatcher::filterNativeEvent(' 'QXcbKeyboard::handleKeyPressEvent(' 'QXcbKeyboard::handleKeyReleaseEvent(')
    note keys.rest "$label" "$(printf '%.1f' "$(echo "$figure / 12 / 1000" | bc -l)")"
  else
    total_of "$dumps/callgrind.out.$app.1" >"$dumps/total"
  fi
}

# keys_during_load LABEL: the keys' share of the load measured with and without them.
keys_during_load() {
  local label=$1 with without typed=${KEYS_TYPED:-1234567890}
  with=$(cat "$out/keys-load-$label/total") && without=$(cat "$out/keys-loadalone-$label/total") ||
    fail "the load with or without the keys was not measured"
  note keys.load "$label" "$(printf '%.1f' "$(echo "($with - $without) / ${#typed} / 1000" | bc -l)")"
  note keys.loadtotal "$label" "$(millions "$with")"
  note keys.loadalone "$label" "$(millions "$without")"
}

# BM_BatchPreviewCpu (or BM_BatchPreviewInstructions) of the first build's
# benchmark, with every other build's preview program beside its own.
preview() {
  local bench=$1 repetitions=$2 json=$out/$1.json against=() i
  for ((i = 1; i < ${#builds[@]}; i++)); do against+=("${builds[$i]}/bench/batch_preview_run"); done
  local joined
  joined=$(IFS=:; echo "${against[*]}")
  mkdir -p "$work/tmp-$bench"
  TMPDIR=$work/tmp-$bench QT_QPA_PLATFORM=offscreen KB_PREVIEW_RUN_AGAINST=$joined \
    "${builds[0]}/bench/batch_preview_bench" "--benchmark_filter=^$bench/" --benchmark_format=json \
    "--benchmark_repetitions=$repetitions" >"$json" 2>"$out/$bench.log"
  local errors
  errors=$(jq -r '.benchmarks[] | select(.error_occurred) | .error_message' "$json")
  [ -z "$errors" ] || fail "$bench: $errors"
  # The median over the repetitions, or the one run.
  local pick='.benchmarks | map(select(.aggregate_name == "median")) + [.[0]] | .[0]'
  local counter prefix
  for ((i = 0; i < ${#builds[@]}; i++)); do
    prefix=$( ((i == 0)) || echo "vs$i.")
    if [ "$bench" = BM_BatchPreviewCpu ] || [ "$bench" = BM_BatchPrintFirstPromptCpu ]; then
      local row=preview counters='cpuS firstCpuS peakMB'
      [ "$bench" = BM_BatchPreviewCpu ] || { row=print; counters='promptCpuS peakMB cpuS'; }
      for counter in $counters; do
        note "$row.$counter" "${labels[$i]}" "$(jq -r --arg c "$prefix$counter" "$pick | .[\$c]" "$json" | xargs printf '%.2f')"
      done
    else
      note "preview.Minstr" "${labels[$i]}" "$(jq -r --arg c "${prefix}Minstr" "$pick | .[\$c]" "$json" | xargs printf '%.2f')"
    fi
  done
}

row_title=(
  [sheet.first]="sheet's print window, claim, first print (M instr)"
  [sheet.later]="sheet's print window, claim, later prints (M instr)"
  [batch.first]="個別印刷, claim, first print (M instr)"
  [batch.later]="個別印刷, claim, later prints (M instr)"
  [preview.cpuS]="batch preview 3,000 sheets, CPU (s, median)"
  [preview.firstCpuS]="batch preview 3,000 sheets, CPU to first window (s, median)"
  [preview.peakMB]="batch preview 3,000 sheets, peak RSS (MB, median)"
  [print.promptCpuS]="印刷開始 3,000 sheets, CPU from the start to the first paper prompt (s, median)"
  [print.peakMB]="印刷開始 3,000 sheets, peak RSS at the first paper prompt (MB, median)"
  [print.cpuS]="印刷開始 3,000 sheets, CPU of the whole run, cancelled at the first prompt (s, median)"
  [keys.rest]="E_受療者票, a key typed at rest into 患者ID (thousand instr per key)"
  [keys.load]="E_受療者票, a key typed during the load of 0001 (thousand instr per key)"
  [keys.loadtotal]="E_受療者票, the load of 0001 with the keys typed during it, Enter to rest (M instr)"
  [keys.loadalone]="E_受療者票, the load of 0001 alone, Enter to rest (M instr)"
  [preview.Minstr]="batch preview 3,000 sheets (M instr)"
)
for program in $start_programs; do
  row_title[start.$program.first]="$program start to first window flushed (M instr)"
  row_title[start.$program.rest]="$program start to rest (M instr)"
  row_title[start.$program.progress]="$program start to rest, of it the status bar's progress drawn (M instr)"
done
for patient in $sheet_patients; do
  row_title[sheetload.$patient]="E_受療者票, load of patient $patient (M instr)"
done
for patient in $calendar_patients; do
  row_title[calendar.$patient]="E_来院暦, load of patient $patient (M instr)"
done

# Whether any process of the process group is alive (one ended but not yet
# waited for does not count).
group_alive() {
  local members
  members=$(pgrep -d, -g "$1" 2>/dev/null) || return 1
  ps -o stat= -p "$members" 2>/dev/null | grep -qv '^Z'
}

# Ends every process of the process group, asked first, and waits until none
# is left: what a measurement started must be gone before its folders are.
end_group() {
  local group=$1 i
  kill -TERM -- "-$group" 2>/dev/null || return 0
  for ((i = 0; i < 40; i++)); do
    group_alive "$group" || return 0
    sleep 0.25
  done
  kill -KILL -- "-$group" 2>/dev/null || true
  for ((i = 0; i < 40; i++)); do
    group_alive "$group" || return 0
    sleep 0.25
  done
}

# A command that failed under set -e, where fail did not say why: its line
# and words go under the table (the first, the innermost where a function or
# a command substitution failed).
failed_command() {
  local status=$1 line=$2 command=$3
  [ -e "$out/failed.txt" ] && return 0
  printf 'line %s of %s failed with exit code %s: %s\n' "$line" "$0" "$status" "$command" | tee "$out/failed.txt" >&2
}

# measure PART LABEL COMMAND...: one measurement in a shell of its own, whose
# failure (fail, or any command that fails under set -e) ends it alone: the
# programs it started are ended and the reason goes under the table. The
# shell leads a process group of its own, which everything it starts joins,
# so that a stopped run ends all of it at once.
measuring=
measure() {
  local part=$1 label=$2
  shift 2
  rm -f "$out/failed.txt"
  set -m
  (
    pids=()
    set -E
    trap 'failed_command "$?" "$LINENO" "$BASH_COMMAND"' ERR
    trap stop_started EXIT
    "$@"
  ) </dev/null &
  measuring=$!
  set +m
  measuring_what="$part, $label"
  local status=0
  wait "$measuring" || status=$?
  measuring=
  if ((status != 0)); then
    printf '%s, %s: %s\n' "$part" "$label" "$(cat "$out/failed.txt" 2>/dev/null || echo "stopped with exit code $status")" \
      >>"$failures_file"
  fi
  rm -f "$out/failed.txt"
}

loads=()
began=$SECONDS
# The table, from the cells noted so far: printed however the run ends.
print_table() {
  local -a rows=()
  local -A figure=()
  local row label value
  while IFS=$'\t' read -r row label value; do
    [[ " ${rows[*]} " == *" $row "* ]] || rows+=("$row")
    figure["$row|$label"]=$value
  done <"$cells_file"
  {
    # The figures first, so that the columns stand whatever the width of the titles.
    for label in "${labels[@]}"; do printf '%12s  ' "$label"; done
    printf 'figure\n'
    for row in "${rows[@]}"; do
      for label in "${labels[@]}"; do printf '%12s  ' "${figure[$row|$label]:--}"; done
      printf '%s\n' "${row_title[$row]:-$row}"
    done
    if [ -s "$failures_file" ]; then
      printf '\nnot measured:\n'
      sed 's/^/  /' "$failures_file"
    fi
    printf '\n'
    printf 'load average (1, 5, 15 min) on %s cores:\n' "$(nproc)"
    ((${#loads[@]} == 0)) || printf '  %s\n' "${loads[@]}"
    printf 'took %d s; dumps and logs in %s\n' "$((SECONDS - began))" "$out"
  } | tee "$out/table.txt"
}
# The first Ctrl-C or TERM stops the run; any later one, while the run ends,
# is let go: the end goes on to remove the work folder and print the table.
# Commands started from then on ignore them too (the terminal sends a Ctrl-C
# to them as well), so that none is cut short.
stopping=
stop_run() {
  [ -z "$stopping" ] || return 0
  stopping=1
  exit "$1"
}
finish() {
  local status=$?
  stopping=1
  trap '' INT TERM
  trap - EXIT
  # A run stopped in the middle of a measurement ends it and everything it
  # started, and waits for them, before the table and the removal of the
  # work folder.
  if [ -n "${measuring:-}" ]; then
    end_group "$measuring"
    wait "$measuring" 2>/dev/null || true
    printf '%s: stopped before its end\n' "$measuring_what" >>"$failures_file"
  fi
  if ((${#loads[@]})) && [[ ${loads[-1]} != *"at its end" ]]; then loads[-1]+=", $(load) when the run stopped"; fi
  print_table || true
  stop_started
  x_stop
  rm -rf "$work"
  if ((status == 0)) && [ -s "$failures_file" ]; then status=1; fi
  exit "$status"
}
trap finish EXIT
trap 'stop_run 130' INT
trap 'stop_run 143' TERM

for part in ${parts//,/ }; do
  loads+=("$part: load $(load) at its start")
  case $part in
  sheet | batch | start | sheetload | calendar | keys)
    start_display
    for ((i = 0; i < ${#builds[@]}; i++)); do
      case $part in
      sheet) measure sheet "${labels[$i]}" sheet_claim "${labels[$i]}" "${builds[$i]}" ;;
      batch) measure batch "${labels[$i]}" batch_claim "${labels[$i]}" "${builds[$i]}" ;;
      start)
        for program in $start_programs; do
          measure "start $program, first window" "${labels[$i]}" program_start_first "${labels[$i]}" "${builds[$i]}" "$program"
          measure "start $program, rest" "${labels[$i]}" program_start_rest "${labels[$i]}" "${builds[$i]}" "$program"
        done
        ;;
      sheetload)
        for patient in $sheet_patients; do
          measure "sheet load $patient" "${labels[$i]}" sheet_load "${labels[$i]}" "${builds[$i]}" "$patient"
        done
        ;;
      keys)
        measure "keys at rest" "${labels[$i]}" keys_typed "${labels[$i]}" "${builds[$i]}" rest
        measure "keys during a load" "${labels[$i]}" keys_typed "${labels[$i]}" "${builds[$i]}" load
        measure "a load without keys" "${labels[$i]}" keys_typed "${labels[$i]}" "${builds[$i]}" loadalone
        measure "keys during a load" "${labels[$i]}" keys_during_load "${labels[$i]}"
        ;;
      calendar)
        for patient in $calendar_patients; do
          measure "calendar $patient" "${labels[$i]}" calendar_load "${labels[$i]}" "${builds[$i]}" "$patient"
        done
        ;;
      esac
    done
    ;;
  preview) measure preview all preview BM_BatchPreviewCpu "${PREVIEW_REPETITIONS:-3}" ;;
  print) measure print all preview BM_BatchPrintFirstPromptCpu "${PREVIEW_REPETITIONS:-3}" ;;
  preview-instr) measure preview-instr all preview BM_BatchPreviewInstructions 1 ;;
  *) echo "no part $part" >&2; exit 2 ;;
  esac
  loads[-1]+=", $(load) at its end"
done
