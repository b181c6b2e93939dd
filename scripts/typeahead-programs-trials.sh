#!/usr/bin/env bash
# Trials of typing ahead in the built programs, on a real X server with a
# window manager and with every core busy: what a person types or clicks
# during a step must act exactly as the same input given right after it.
#
#   scripts/typeahead-programs-trials.sh [-n N] [-d DISPLAY_NUMBER] [-b BIN] [-q] [SCENARIO...]
#
# BIN is a build's bin folder (default build-release/bin, else
# build-sanitize/bin); N the tries of each scenario (10); DISPLAY_NUMBER the
# private Xvfb display (81); -q runs without the load. SCENARIO is one of
# a-calendar a-institution a-batch a-doctors a-tally a-launcher b-rollover
# b-rollover-return b-rollover-click b-restore b-restore-return
# b-restore-click c-tally c-batch d-print-box d-start-box e-close-behind-keys
# e-close-alone (all by default). Each prints "SCENARIO: k of N" with the
# load average and, for a try that failed, what it saw; the script exits 1
# when any try failed. Needs Xvfb, openbox, xdotool and ImageMagick.
#
# The keys are the X server's, typed with xdotool a few milliseconds apart;
# the load is one busy loop per core. Whatever way the script ends, its
# programs, load loops, window manager and X server are ended and its
# temporary folder removed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tries=10
display=81
bin=
load=1
while getopts n:d:b:q option; do
  case $option in
    n) tries=$OPTARG ;;
    d) display=$OPTARG ;;
    b) bin=$OPTARG ;;
    q) load= ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ -z "$bin" ]; then
  for b in "$root/build-release/bin" "$root/build-sanitize/bin"; do
    if [ -x "$b/ケルボラ" ]; then bin=$b; break; fi
  done
fi
[ -n "$bin" ] && [ -x "$bin/ケルボラ" ] || { echo "no built programs: give -b BIN" >&2; exit 2; }
bin=$(cd "$bin" && pwd)
all=(a-calendar a-institution a-batch a-doctors a-tally a-launcher b-rollover b-rollover-return b-rollover-click
  b-restore b-restore-return b-restore-click c-tally c-batch d-print-box d-start-box e-close-behind-keys e-close-alone)
scenarios=("$@")
[ ${#scenarios[@]} -gt 0 ] || scenarios=("${all[@]}")
for tool in Xvfb openbox xdotool import compare; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done

source "$root/scripts/templates.sh"
source "$root/scripts/xserver.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/typeahead-trials.XXXXXX")
pids=()      # the programs started here
loaders=()   # the busy loops
manager=     # openbox
cleanup() {
  trap '' HUP INT TERM
  local pid
  for pid in "${loaders[@]}" "${pids[@]}"; do
    kill -CONT "$pid" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
  done
  if [ -n "$manager" ]; then kill "$manager" 2>/dev/null || true; fi
  x_stop
  case $work in
    "${TMPDIR:-/tmp}"/typeahead-trials.*) rm -rf -- "$work" ;;
  esac
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
limit=180 # s: the longest a state is waited for, under the sanitizers on a busy machine

start_load() {
  [ -n "$load" ] || return 0
  local i
  for ((i = 0; i < $(nproc); ++i)); do
    (while :; do :; done) &
    loaders+=("$!")
  done
}

stop_load() {
  local pid
  for pid in "${loaders[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${loaders[@]}"; do wait "$pid" 2>/dev/null || true; done
  loaders=()
}

# install NAME [MONTH-FOLDER-GONE]: a demo installation in $work/NAME, the
# roll-over and the restore replaced by scripts that leave a mark.
# With MONTH-FOLDER-GONE, the latest month's folder (the last of Data/) is
# removed once, as the installation is made. Fails where it cannot be made.
install() {
  local target=$work/$1
  if [ ! -d "$target" ]; then
    "$bin/kerbora-setup" --no-register --demo --reports "$work/reports" --programs "$bin" "$target" >/dev/null \
      || return 1
    local name
    for name in Z_期末繰越 X_システム復元; do
      printf '#!/bin/sh\ntouch "%s/%s.started"\n' "$target" "$name" >"$target/Exe/$name"
      chmod +x "$target/Exe/$name"
    done
    if [ -n "${2:-}" ]; then
      local month
      month=$(find "$target/Data" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort | tail -1)
      [ -n "$month" ] || return 1
      rm -rf -- "${target:?}/Data/$month"
    fi
  fi
  installation=$target
}

# run PROGRAM [scripted]: starts a program of the installation on the desktop,
# its standard error in $log; its process in $pid. With "scripted" its boxes
# are answered as their default button would be and named on its error output.
run() {
  local program=$1 scripted=${2:-}
  log=$work/$program.$RANDOM.log
  rm -rf "${work:?}/home" "${work:?}/run"
  mkdir -p "$work/home" "$work/run" "$work/tmp"
  chmod 700 "$work/home" "$work/run"
  env HOME="$work/home" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp" CUPS_SERVER="$work/no-printer" \
    KERBORA_APPLICATION_PATH="$installation/" ${scripted:+KERBORA_SCRIPTED_MESSAGES=1} \
    "$bin/$program" 2>"$log" >/dev/null &
  pid=$!
  pids+=("$pid")
}

# end PID: ends the program if it still runs.
end() {
  kill -CONT "$1" 2>/dev/null || true
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# running PID
running() {
  local state
  state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

# shown TITLE: the shown window of that title, once there (fails after the limit).
shown() {
  local start=$SECONDS w
  while ((SECONDS - start < limit)); do
    w=$(x_shown_windows --name "^$1\$" | head -1 || true)
    if [ -n "$w" ]; then echo "$w"; return 0; fi
    sleep 0.02
  done
  return 1
}

# active WINDOW: waits until the window has the focus, as a new window gets it.
active() {
  local start=$SECONDS
  while ((SECONDS - start < limit)); do
    [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$1" ] && return 0
    sleep 0.01
  done
  return 1
}

# cputicks PID: the time the process has run so far.
cputicks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo gone; }

# at_rest PID: waits until the program has run for no tick over three looks
# on end, half a second apart (or has ended).
at_rest() {
  local still=0 before now start=$SECONDS
  before=$(cputicks "$1")
  while ((still < 3)); do
    ((SECONDS - start < limit)) || return 1
    sleep 0.5
    now=$(cputicks "$1")
    [ "$now" != gone ] || return 0
    if [ "$now" = "$before" ]; then still=$((still + 1)); else still=0; fi
    before=$now
  done
}

# said LOG TEXT: waits until the log has a line that begins with TEXT.
said() {
  local start=$SECONDS
  until grep -q -- "^$2" "$1" 2>/dev/null; do
    ((SECONDS - start < limit)) || return 1
    sleep 0.05
  done
}

count() { grep -c -- "^$2" "$1" 2>/dev/null || true; }

# keys KEY...: typed at the window that has the focus, a few ms apart.
keys() { xdotool key --delay 5 "$@"; }

# keys_at_rest PID KEY...: one by one, each once the program is at rest.
keys_at_rest() {
  local p=$1 k
  shift
  for k in "$@"; do
    xdotool key "$k"
    at_rest "$p"
  done
}

# shots WINDOW PREFIX: three pictures of the window, 0.4 s apart (a caret blinks).
shots() {
  local i
  for i in 1 2 3; do
    import -window "$1" "$2.$i.png" 2>/dev/null
    sleep 0.4
  done
}

# same_screen A B: whether a picture of A matches one of B, pixel for pixel.
same_screen() {
  local a b pixels
  for a in 1 2 3; do
    for b in 1 2 3; do
      pixels=$(compare -metric AE "$1.$a.png" "$2.$b.png" /dev/null 2>&1 || true)
      [ "${pixels%% *}" = 0 ] && return 0
    done
  done
  return 1
}

# click_in WINDOW X Y [COUNT]: COUNT clicks (a double click with 2) at X,Y
# of the window. The pointer is moved there first unless it stands there
# already (as the last try left it): xdotool's mousemove --sync to where the
# pointer is waits for a move that never comes, seconds on end.
click_in() {
  local x y
  x=$(xwininfo -id "$1" | awk '/Absolute upper-left X/ { print $4 }')
  y=$(xwininfo -id "$1" | awk '/Absolute upper-left Y/ { print $4 }')
  x=$((x + $2))
  y=$((y + $3))
  if [ "$(xdotool getmouselocation | awk '{ print $1, $2 }')" != "x:$x y:$y" ]; then
    xdotool mousemove --sync "$x" "$y"
  fi
  xdotool click --repeat "${4:-1}" --delay 40 1
}

failure=   # what a failed try saw

# --- (a) keys typed as soon as the window shows --------------------------

# The keys of each program, from where its window starts.
declare -A program_of title_of keys_of
program_of[a-calendar]=E_来院暦; title_of[a-calendar]=来院暦
keys_of[a-calendar]="0 0 0 1 Return space Tab 2 Tab Tab Tab space Tab 1"
program_of[a-institution]=M_施設届出; title_of[a-institution]=施設届出
keys_of[a-institution]="2 Return 1 Return 1 2 3 4 5 6 7"
program_of[a-batch]=R_一括出力; title_of[a-batch]="出力（一括・単票）"
keys_of[a-batch]="0 0 0 3 Return Tab Tab"
program_of[a-doctors]=M_主治者; title_of[a-doctors]=同意医師
keys_of[a-doctors]="2 Return 1 Return a b c"
program_of[a-tally]=R_月計帳; title_of[a-tally]=集計表
keys_of[a-tally]="Tab Tab Tab Tab Tab Down Down Tab"
program_of[a-launcher]=ケルボラ; title_of[a-launcher]=ケルボラ
keys_of[a-launcher]="Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab"

declare -A baseline_of
# The window after the keys typed one by one at rest.
baseline() {
  local s=$1
  [ -z "${baseline_of[$s]:-}" ] || return 0
  install main
  run "${program_of[$s]}" scripted
  local w
  w=$(shown "${title_of[$s]}")
  at_rest "$pid"
  xdotool windowactivate --sync "$w" >/dev/null 2>&1 || true
  active "$w"
  shots "$w" "$work/$s.untouched"
  # shellcheck disable=SC2086
  keys_at_rest "$pid" ${keys_of[$s]}
  shots "$w" "$work/$s.rest"
  end "$pid"
  if same_screen "$work/$s.untouched" "$work/$s.rest"; then
    echo "$s: the keys at rest changed nothing on the screen" >&2
  fi
  baseline_of[$s]=$work/$s.rest
}

try_a() {
  local s=$1 w
  install main
  run "${program_of[$s]}" scripted
  w=$(shown "${title_of[$s]}") || { failure="no window"; return 1; }
  active "$w" || { failure="the window never had the focus"; return 1; }
  # shellcheck disable=SC2086
  keys ${keys_of[$s]}
  at_rest "$pid"
  shots "$w" "$work/$s.try"
  end "$pid"
  if ! same_screen "$work/$s.try" "${baseline_of[$s]}"; then
    cp "$work/$s.try.1.png" "$work/../$s.failed.$$.png" 2>/dev/null || true
    failure="the screen differs from the keys at rest (kept as ${TMPDIR:-/tmp}/$s.failed.$$.png)"
    return 1
  fi
}

# --- (b) the hand-overs' command repeated during their wait ---------------

# The launcher beside R_印字位置, stopped once shown: the hand-over waits for it.
launcher_beside_a_stopped_program() {
  install main
  run R_印字位置
  stopped=$pid
  shown 印字位置 >/dev/null
  at_rest "$stopped"
  kill -STOP "$stopped"
  run ケルボラ scripted
  menu=$(shown ケルボラ)
  at_rest "$pid"
  xdotool windowactivate --sync "$menu" >/dev/null 2>&1 || true
  active "$menu"
}

# b-rollover[-return|-click], b-restore[-return|-click]: the command given by
# Space (no suffix), by Enter or by a click, and given again the same way
# once the question has been asked, during the wait for the stopped program.
# The roll-over acts on a click only, Enter does not press it: its Enter
# scenario starts it with Space and presses Enter during the wait.
try_b() {
  local s=$1 title question way x y tabs
  case $s in
    *-click) way=click ;;
    *-return) way=Return ;;
    *) way=space ;;
  esac
  case $s in
    b-rollover*) title=期末繰越; x=145; y=444; tabs=12 ;;
    *) title=システム復元; x=413; y=492; tabs=13 ;;
  esac
  question="message: $title: \[$title\]を実行すると"
  launcher_beside_a_stopped_program
  local launcher=$pid window=$menu
  if [ "$title" = システム復元 ]; then
    # 基本業務, which holds it (the last of its buttons but 戻る).
    click_in "$window" 412 108
    window=$(shown 基本業務) || { failure="no 基本業務"; return 1; }
    at_rest "$launcher"
  fi
  if [ "$way" = click ]; then
    click_in "$window" "$x" "$y"
    said "$log" "$question" || { failure="no question"; return 1; }
    # Where the pointer stands: a mousemove --sync to it would wait for a
    # move that never comes.
    xdotool click 1
  else
    # From the window's first button to the command's.
    local -a tab_keys=()
    while ((${#tab_keys[@]} < tabs)); do tab_keys+=(Tab); done
    keys "${tab_keys[@]}"
    at_rest "$launcher"
    if [ "$title" = 期末繰越 ]; then xdotool key space; else xdotool key "$way"; fi
    said "$log" "$question" || { failure="no question"; return 1; }
    xdotool key "$way"
  fi
  said "$log" "message: $title: 次のプログラムが終了していません" || { failure="no box naming the program"; return 1; }
  at_rest "$launcher"
  local asked
  asked=$(count "$log" "$question")
  end "$launcher"
  end "$stopped"
  [ "$asked" = 1 ] || { failure="asked $asked times: $(tr '\n' '|' <"$log")"; return 1; }
}

# --- (c) a double click on a preview's button -----------------------------

try_c() {
  local s=$1 program title w preview_count
  local -a buttons
  if [ "$s" = c-tally ]; then
    program=R_月計帳; title=集計表
    buttons=("207 95" "207 131" "207 167" "207 221")
  else
    program=R_一括出力; title="出力（一括・単票）"
    buttons=("587 49" "320 600")
  fi
  install main
  local b
  for b in "${buttons[@]}"; do
    run "$program" scripted
    w=$(shown "$title") || { failure="no window"; return 1; }
    at_rest "$pid"
    # shellcheck disable=SC2086
    click_in "$w" $b 2
    at_rest "$pid"
    local shown_windows titles=
    shown_windows=$(x_shown_windows --pid "$pid" --name '.' || true)
    preview_count=$(printf '%s' "$shown_windows" | grep -c . || true)
    for w in $shown_windows; do titles+="「$(xdotool getwindowname "$w" 2>/dev/null || true)」"; done
    end "$pid"
    # The main window and one preview.
    if [ "$preview_count" != 2 ]; then
      failure="$preview_count windows ($titles) after a double click at $b: $(tr '\n' '|' <"$log")"
      return 1
    fi
  done
}

# --- (d) wake-ups while a box waits ---------------------------------------

# wakeups PID: the program's voluntary context switches over 10 s, per second ×10.
wakeups() {
  local before after
  before=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status")
  sleep 10
  after=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/status")
  echo $((after - before))
}

try_d() {
  local s=$1 w n
  if [ "$s" = d-print-box ]; then
    install main
    run R_一括出力
    w=$(shown "出力（一括・単票）") || { failure="no window"; return 1; }
    at_rest "$pid"
    click_in "$w" 346 533
  else
    install nomonth month-folder-gone || { failure="no installation without its month folder"; return 1; }
    run E_来院暦
  fi
  # The box: another shown window of the program.
  local start=$SECONDS
  until [ "$(x_shown_windows --pid "$pid" --name '.' | wc -l)" -ge "$([ "$s" = d-print-box ] && echo 2 || echo 1)" ]; do
    ((SECONDS - start < limit)) || { failure="no box"; return 1; }
    sleep 0.1
  done
  at_rest "$pid"
  n=$(wakeups "$pid")
  end "$pid"
  echo "  $s: $n wake-ups in 10 s" >&2
  # About 0.5 a second or fewer.
  [ "$n" -le 10 ] || { failure="$n wake-ups in 10 s"; return 1; }
}

# --- (e) a title bar's close during a load ---------------------------------

try_e() {
  local s=$1 w
  install main
  run E_来院暦 scripted
  w=$(shown 来院暦) || { failure="no window"; return 1; }
  active "$w" || { failure="the window never had the focus"; return 1; }
  at_rest "$pid"
  if [ "$s" = e-close-behind-keys ]; then
    # The load, marks and F12 typed straight on, then the title bar's close
    # (alt+F4 is the window manager's: it sends the program the close).
    keys 0 0 0 1 Return space Tab 1 F12 alt+F4
  else
    # Nothing typed between: the close comes once the patient is loaded and
    # asks, as the same close at rest does, once; answered no (as the
    # scripted boxes answer), the program stays.
    keys 0 0 0 1 Return alt+F4
    at_rest "$pid" || { failure="never at rest"; return 1; }
    running "$pid" || { failure="ended: $(tr '\n' '|' <"$log")"; return 1; }
    end "$pid"
    if [ "$(count "$log" "message: 終了: 入力中に終了ボタンが押されました。")" != 1 ]; then
      failure="the close did not ask once: $(tr '\n' '|' <"$log")"
      return 1
    fi
    grep -q "ERROR: AddressSanitizer\|runtime error" "$log" && { failure="$(cat "$log")"; return 1; }
    return 0
  fi
  local start=$SECONDS
  while running "$pid"; do
    ((SECONDS - start < limit)) || { failure="still running"; return 1; }
    sleep 0.1
  done
  local code=0
  wait "$pid" || code=$?
  if [ "$code" != 0 ]; then failure="ended with $code: $(tr '\n' '|' <"$log")"; return 1; fi
  if [ "$s" = e-close-behind-keys ] && [ "$(count "$log" "message: 保存:")" != 1 ]; then
    failure="F12 did not save once before the close: $(tr '\n' '|' <"$log")"
    return 1
  fi
  grep -q "ERROR: AddressSanitizer\|runtime error" "$log" && { failure="$(cat "$log")"; return 1; }
  return 0
}

# --- the run ---------------------------------------------------------------

mkdir -p "$work/reports"
copy_report_templates "$root" "$work/reports"
x_start "$display" -screen 0 1366x768x24 -nolisten tcp -ardelay 60000
openbox >/dev/null 2>&1 &
manager=$!
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  running "$manager" || { echo "openbox ended at its start" >&2; exit 2; }
  sleep 0.1
done
x_keyboard_settled "$manager" || exit 2

any_failed=
for s in "${scenarios[@]}"; do
  case $s in a-*) baseline "$s" ;; esac
  start_load
  ok=0
  for ((t = 1; t <= tries; ++t)); do
    failure=
    if "try_${s%%-*}" "$s"; then
      ok=$((ok + 1))
    else
      echo "  $s try $t: ${failure:-failed}" >&2
    fi
    # What a try left running goes before the next.
    for p in "${pids[@]}"; do end "$p"; done
    pids=()
  done
  stop_load
  echo "$s: $ok of $tries (load $(cut -d' ' -f1 /proc/loadavg))"
  [ "$ok" = "$tries" ] || any_failed=1
done
[ -z "$any_failed" ]
