#!/usr/bin/env bash
# Trials of typing ahead in E_受療者票 on a real X server (Xvfb with openbox,
# keys and clicks through xdotool), with every core kept busy meanwhile: each
# scenario's keys are typed while a step runs (the program's start, a
# patient's load, a save, a list's lookup), and what the sheet then stores,
# with the boxes it says, is compared with the same keys typed one by one at
# rest (each once the program has gone quiet). Prints "k of N" per scenario.
#
# Usage: scripts/typeahead-sheet-trials.sh [-n TRIALS] [-b BUILD_DIR] [-d DISPLAY_NUMBER] [-g GAP_MS] [-q] [-k KEEP_DIR] [SCENARIO...]
#   -n  trials of each scenario (10)
#   -b  the build whose bin/ is tried (build-release, else build-sanitize)
#   -d  the X display number to use (71)
#   -g  milliseconds between the keys typed straight on (5; 0: handed over
#       in one batch, as a fast typist's or a barcode reader's)
#   -q  no load: the machine as it is
#   -k  a folder to keep each run's outcome in (what was stored, the boxes)
#   SCENARIO: a b c d e f1 f2 g h i j k l m (all when none is named)
# Needs Xvfb, openbox, xdotool and xwininfo, and the build's tests/kb_month_rows.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
trials=10
build=""
display_number=71
load=1
keep=""
gap=5
while getopts "n:b:d:g:qk:" opt; do
    case $opt in
        n) trials=$OPTARG ;;
        b) build=$OPTARG ;;
        d) display_number=$OPTARG ;;
        g) gap=$OPTARG ;;
        q) load=0 ;;
        k) keep=$OPTARG ;;
        *) echo "usage: $0 [-n TRIALS] [-b BUILD_DIR] [-d DISPLAY_NUMBER] [-g GAP_MS] [-q] [-k KEEP_DIR] [SCENARIO...]" >&2; exit 64 ;;
    esac
done
shift $((OPTIND - 1))
scenarios=("$@")
[[ ${#scenarios[@]} -gt 0 ]] || scenarios=(a b c d e f1 f2 g h i j k l m)
if [[ -z $build ]]; then
    if [[ -x $root/build-release/bin/E_受療者票 ]]; then build=$root/build-release; else build=$root/build-sanitize; fi
fi
build=$(cd "$build" && pwd)
program=$build/bin/E_受療者票
rows=$build/tests/kb_month_rows
for tool in Xvfb openbox xdotool xwininfo "$program" "$build/bin/kerbora-setup" "$rows"; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 69; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/typeahead-trials.XXXXXX")
server_pid=""
manager_pid=""
program_pid=""
load_pids=()

source "$root/scripts/xserver.sh"
source "$root/scripts/trialprogram.sh"

cleanup() {
    stop_load
    stop_pid "$program_pid"
    stop_pid "$manager_pid"
    stop_pid "$server_pid"
    # Only the folder this run made.
    if [[ -n $work && -d $work && $work == "${TMPDIR:-/tmp}"/typeahead-trials.* ]]; then
        rm -rf -- "$work"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export DISPLAY=:$display_number
Xvfb "$DISPLAY" -screen 0 1366x768x24 -nolisten tcp -ardelay 60000 >"$work/xvfb.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$work/openbox.log" 2>&1 &
manager_pid=$!
for _ in $(seq 600); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done

# A demo installation kept as it is made; each run works on a copy.
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/home" "$work/run"
HOME=$work/home "$build/bin/kerbora-setup" --demo --month 202410 --no-register "$work/pristine" >"$work/setup.log" 2>&1 \
    || { cat "$work/setup.log" >&2; exit 1; }

# ------------------------------------------------------------------ the program

kept=0
window=""
# The boxes are answered by the scripted messages (and said on the output),
# except in a scenario that sets real_boxes: there they are the real boxes,
# answered by the keys typed.
real_boxes=0
# Starts the sheet on a fresh copy of the installation; returns once its
# window is shown (mapped and active), not waiting for the start to end.
start_sheet() {
    rm -rf -- "$work/inst" "$work/home"
    mkdir -p "$work/home" && chmod 700 "$work/home"
    cp -a "$work/pristine" "$work/inst"
    : >"$work/said"
    local scripted=(KERBORA_SCRIPTED_MESSAGES=1)
    ((real_boxes == 0)) || scripted=()
    env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u KERBORA_SCRIPTED_INPUT -u KERBORA_SCRIPTED_MESSAGES \
        "${scripted[@]}" KERBORA_APPLICATION_PATH="$work/inst/" HOME="$work/home" \
        XDG_RUNTIME_DIR="$work/run" TMPDIR="$work" CUPS_SERVER="$work/no-printer" \
        "$program" >"$work/said" 2>&1 &
    program_pid=$!
    window=""
    local i
    for i in $(seq 20000); do
        window=$(x_shown_windows --name '^受療者票$' | head -n1 || true)
        [[ -n $window ]] && break
        kill -0 "$program_pid" 2>/dev/null || { echo "the program ended before its window showed" >&2; return 1; }
    done
    for i in $(seq 20000); do
        [[ $(xdotool getactivewindow 2>/dev/null || true) == "$window" ]] && return 0
    done
    return 1
}

end_sheet() {
    stop_pid "$program_pid"
    program_pid=""
}

# What the sheet stored of the scenario's patients (0001 and 0002 unless it
# names others), with the boxes it showed.
patients=(0001 0002)
outcome() {
    "$rows" "$work/inst/Data/202410/ケルボラ.dat" "${patients[@]}" | grep -v -e '更新日時' -e '登録日時' || true
    grep '^message:' "$work/said" || true
    kill -0 "$program_pid" 2>/dev/null && echo "running" || echo "ended"
}

# Keys as xdotool names them, typed straight on (5 ms apart).
type_on() { xdotool key --delay "$gap" "$@"; }
# The same keys one by one, each once the program is at rest.
type_at_rest() {
    local k
    for k in "$@"; do
        xdotool key "$k"
        at_rest
    done
}

# A point of the window: x and y in the window's client area (of the shown
# window of that title, when a third argument names one).
click_at() {
    local info x y w=$window
    [[ $# -lt 3 ]] || w=$(x_shown_windows --name "^$3\$" | head -n1)
    info=$(xwininfo -id "$w")
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    xdotool mousemove $((x + $1)) $((y + $2)) click 1
}
# The × at the top right of openbox's frame.
click_close() {
    local frame fx fy fw
    frame=$(xwininfo -id "$window" -tree | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    fx=$(xwininfo -id "$frame" | sed -n 's/.*Absolute upper-left X: *//p')
    fy=$(xwininfo -id "$frame" | sed -n 's/.*Absolute upper-left Y: *//p')
    fw=$(xwininfo -id "$frame" | sed -n 's/.*Width: *//p')
    xdotool mousemove $((fx + fw - 10)) $((fy + 9)) click 1
}

# Where the boxes are, in the window (twips / 15).
YEAR_X=148 YEAR_Y=92          # 年
INSURER_X=507 INSURER_Y=124   # 保険者番号
# In 同意書・傷病等: the days of 初療年月日 and 同意年月日.
ILLNESS=同意書・傷病等
FIRST_DAY_X=726 FIRST_DAY_Y=111
CONSENT_DAY_X=726 CONSENT_DAY_Y=267

# Each scenario: "rest" types its keys at rest, "step" while the step runs.
scenario() {
    local name=$1 how=$2
    real_boxes=0
    patients=(0001 0002)
    case $name in h | i | j | k | l | m) real_boxes=1 ;; esac
    case $name in i | j | k) patients=(0005 0006) ;; esac
    start_sheet
    case $name in
        a) # From the moment the window shows, through the start.
            local keys=(2 Return 0 0 0 1 Return 1 2 3 4 5 6 7 Tab 8 9 0 1 2 3 4 5 6 F12)
            if [[ $how == step ]]; then type_on "${keys[@]}"; else at_rest; type_at_rest "${keys[@]}"; fi ;;
        b) # 40–100 ms after the window shows.
            local keys=(2 Return 0 0 0 1 Return 1 2 3 4 5 6 7 F12)
            if [[ $how == step ]]; then
                sleep "0.$(printf '%03d' $((40 + RANDOM % 61)))"
                type_on "${keys[@]}"
            else at_rest; type_at_rest "${keys[@]}"; fi ;;
        c) # 12 Tab 34 straight on after the ID's ⏎.
            at_rest; type_at_rest 2 Return 0 0 0 1
            if [[ $how == step ]]; then type_on Return 1 2 Tab 3 4; else type_at_rest Return 1 2 Tab 3 4; fi
            at_rest; type_at_rest F12 ;;
        d) # A click on 年 during the load, then its digits typed over.
            at_rest; type_at_rest 2 Return 0 0 0 1
            local keys=(BackSpace BackSpace 7 7)
            if [[ $how == step ]]; then
                type_on Return; click_at $YEAR_X $YEAR_Y; type_on "${keys[@]}"
            else
                type_at_rest Return; click_at $YEAR_X $YEAR_Y; at_rest; type_at_rest "${keys[@]}"
            fi
            at_rest; type_at_rest F12 ;;
        e) # 0002⏎ during a save, then a digit into the sheet opened.
            at_rest; type_at_rest 2 Return 0 0 0 1 Return 5
            if [[ $how == step ]]; then type_on F12 0 0 0 2 Return 8; else type_at_rest F12 0 0 0 2 Return 8; fi
            at_rest; type_at_rest F12 ;;
        f1) # ⏎ behind the ⏎ that closes 保険者番号's list.
            at_rest; type_at_rest 2 Return 0 0 0 1 Return
            # The list shows every number once its search has run; Down picks the second.
            click_at $INSURER_X $INSURER_Y; at_rest; type_at_rest F1 Return
            # Behind them shift+Tab and a digit show where the focus went.
            local keys=(Down Return Return shift+Tab 5)
            if [[ $how == step ]]; then type_on "${keys[@]}"; else type_at_rest "${keys[@]}"; fi
            at_rest; type_at_rest F12 ;;
        f2) # ⏎ behind the ⏎ that closes 患者ID's list (once its search has run).
            at_rest; type_at_rest 2 Return F1 Return
            if [[ $how == step ]]; then type_on Return Return 5; else type_at_rest Return Return 5; fi
            at_rest; type_at_rest F12 ;;
        g) # F12, then the title bar's ×, during a load.
            at_rest; type_at_rest 2 Return 0 0 0 1
            if [[ $how == step ]]; then
                type_on Return 5 F12; click_close
            else
                type_at_rest Return 5 F12; click_close; at_rest || true
            fi ;;
        h) # Keys straight on behind the ⏎ that answers a box the load shows
            # (an ID not found), a real box: another ID and the load's keys.
            at_rest; type_at_rest 2 Return 0 0 9 9 Return
            local keys=(Return 0 0 0 1 Return 5)
            if [[ $how == step ]]; then type_on "${keys[@]}"; else type_at_rest "${keys[@]}"; fi
            # The save asks first (はい: y).
            at_rest; type_at_rest F12 y ;;
        i) # F12's question, a real box, answered by the ⏎ typed straight on behind F12.
            local keys=(2 Return 0 0 0 5 Return End 1 2 F12 Return)
            at_rest
            if [[ $how == step ]]; then type_on "${keys[@]}"; else type_at_rest "${keys[@]}"; fi ;;
        j) # Two patients, each saved behind its question, typed straight on.
            local keys=(2 Return 0 0 0 5 Return End 1 2 F12 Return 0 0 0 6 Return End 5 6 F12 Return)
            at_rest
            if [[ $how == step ]]; then type_on "${keys[@]}"; else type_at_rest "${keys[@]}"; fi ;;
        k) # The same with a Tab and 34 for カナ.
            local keys=(2 Return 0 0 0 5 Return End 1 2 Tab 3 4 F12 Return 0 0 0 6 Return End 5 6 F12 Return)
            at_rest
            if [[ $how == step ]]; then type_on "${keys[@]}"; else type_at_rest "${keys[@]}"; fi ;;
        l | m) # A day its check refuses, ⏎ on it: 「[初療年月日]を確認してください。」 (l) or
            # 同意年月日's (m), a key filter's box; the ⏎ behind answers it, which
            # takes the focus to the date's year, and the digit behind replaces
            # the year (初療 6 by 7; 同意, made 5 first, by 6: a later consent
            # is refused by the save). Then at rest a good day, and the sheet
            # saved from 受療者票.
            local x=$FIRST_DAY_X y=$FIRST_DAY_Y digit=7
            [[ $name == l ]] || { x=$CONSENT_DAY_X; y=$CONSENT_DAY_Y; digit=6; }
            at_rest; type_at_rest 2 Return 0 0 0 1 Return shift+F7
            click_at "$x" "$y" "$ILLNESS"; at_rest
            [[ $name == l ]] || type_at_rest shift+Tab shift+Tab 5 Tab Tab
            type_at_rest End BackSpace
            local keys=(BackSpace 3 2 Return Return "$digit")
            if [[ $how == step ]]; then type_on "${keys[@]}"; else type_at_rest "${keys[@]}"; fi
            at_rest; type_at_rest Tab Tab 1 Return shift+F5 F12 y ;;
        *) echo "no scenario $name" >&2; return 1 ;;
    esac
    at_rest || true
    outcome >"$work/$name.$how"
    if [[ -n $keep ]]; then
        mkdir -p "$keep"
        cp "$work/$name.$how" "$keep/$name.$how.$((++kept))"
        cp "$work/said" "$keep/$name.$how.$kept.said"
    fi
    end_sheet
}

for name in "${scenarios[@]}"; do
    scenario "$name" rest
    cp "$work/$name.rest" "$work/$name.wanted"
    start_load
    held=0
    for t in $(seq "$trials"); do
        if scenario "$name" step && diff -u "$work/$name.wanted" "$work/$name.step" >"$work/$name.diff.$t"; then
            held=$((held + 1))
        else
            echo "scenario $name, trial $t differs from the keys at rest:" >&2
            head -n 20 "$work/$name.diff.$t" >&2
        fi
    done
    loadavg=$(cut -d' ' -f1 /proc/loadavg)
    stop_load
    echo "scenario $name: $held of $trials (load average $loadavg)"
done
