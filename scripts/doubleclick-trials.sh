#!/usr/bin/env bash
# Trials of a command given twice, on a real X server (Xvfb with openbox,
# clicks and keys through xdotool) with every core kept busy: each command of
# each window program that opens something or does work (a preview, a print,
# a list, another window, a save's question, a program the launcher starts)
# is given by a real double click on its button (25 ms and 200 ms between the
# clicks) or, for a key, by the key twice with no delay, and what it then
# opened or did is compared with what one click or one key at rest does: the
# windows the program showed (each by its title, boxes too), and for the
# launcher the programs it started. Every box the command shows is answered
# Esc (cancel) as it comes, so a second run of the command shows its own.
# Prints "PROGRAM  COMMAND  HOW  runs once k of N" per row with what one run
# does and the load average.
#
# Usage: scripts/doubleclick-trials.sh [-n TRIALS] [-b BUILD_DIR] [-d DISPLAY_NUMBER] [-q] [ROW...]
#   -n  trials of each row and way (3)
#   -b  the build whose bin/ is tried (build-release, else build-sanitize)
#   -d  the X display number to use (73)
#   -q  no load: the machine as it is
#   ROW: a program's name, or PROGRAM:COMMAND (all rows when none is named)
# Needs Xvfb, openbox, xdotool, xwininfo and xprop.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
trials=3
build=""
display_number=73
load=1
while getopts "n:b:d:q" opt; do
    case $opt in
        n) trials=$OPTARG ;;
        b) build=$OPTARG ;;
        d) display_number=$OPTARG ;;
        q) load=0 ;;
        *) echo "usage: $0 [-n TRIALS] [-b BUILD_DIR] [-d DISPLAY_NUMBER] [-q] [ROW...]" >&2; exit 64 ;;
    esac
done
shift $((OPTIND - 1))
wanted=("$@")
if [[ -z $build ]]; then
    if [[ -x $root/build-release/bin/ケルボラ ]]; then build=$root/build-release; else build=$root/build-sanitize; fi
fi
build=$(cd "$build" && pwd)
for tool in Xvfb openbox xdotool xwininfo xprop "$build/bin/kerbora-setup"; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 69; }
done

# The rows: PROGRAM|WINDOW|BEFORE|COMMAND|HOWS
#   WINDOW   the title of the window the program shows first
#   BEFORE   what is done at rest first, one by one: keys as xdotool names
#            them, click:NAME (a button of the window) or click:NAME@TITLE
#   COMMAND  NAME (a button of the window) or NAME@TITLE (a button of
#            another window of the program, shown by then), or key:KEY
#   HOWS     the ways it is given twice: 25 and 200 (a double click with that
#            many ms between the clicks), key (the key twice, no delay)
rows=$(cat <<'EOF'
ケルボラ|ケルボラ||Cmd_メインメニュー_0|25 200
ケルボラ|ケルボラ||Cmd_メインメニュー_9|25 200
ケルボラ|ケルボラ||Cmd_メインメニュー_1|25 200
ケルボラ|ケルボラ||Cmd_メインメニュー_2|25 200
ケルボラ|ケルボラ||Cmd_メインメニュー_8|25 200
ケルボラ|ケルボラ||Cmd_メインメニュー_3|25 200
ケルボラ|ケルボラ||Cmd_メインメニュー_7|25 200
ケルボラ|ケルボラ||Cmd_メインメニュー_4|25 200
ケルボラ|ケルボラ||Cmd_メインメニュー_5|25 200
ケルボラ|ケルボラ||Cmd_メインメニュー_6|25 200
ケルボラ|ケルボラ||Cmd_メインメニュー_10|25 200
ケルボラ|ケルボラ||Cmd_使用説明書印刷|25 200
ケルボラ|ケルボラ||Cmd_リモート|25 200
ケルボラ|ケルボラ|click:Cmd_メインメニュー_4|Cmd_マスタ業務_0@基本業務|25 200
ケルボラ|ケルボラ|click:Cmd_メインメニュー_4|Cmd_マスタ業務_5@基本業務|25 200
ケルボラ|ケルボラ|click:Cmd_メインメニュー_4|Cmd_マスタ業務_6@基本業務|25 200
ケルボラ|ケルボラ|click:Cmd_メインメニュー_4|Cmd_マスタ業務_7@基本業務|25 200
ケルボラ|ケルボラ|click:Cmd_メインメニュー_4|Cmd_マスタ業務_8@基本業務|25 200
ケルボラ|ケルボラ|click:Cmd_メインメニュー_4|Cmd_マスタ業務_10@基本業務|25 200
ケルボラ|ケルボラ|click:Cmd_メインメニュー_4|Cmd_マスタ業務_12@基本業務|25 200
ケルボラ|ケルボラ|click:Cmd_メインメニュー_4|Cmd_月度削除@基本業務|25 200
ケルボラ|ケルボラ|click:Cmd_メインメニュー_4|Cmd_システム復元@基本業務|25 200
Z_書式切替|書式切替||Cmd_様式更新|25 200
Z_書式切替|書式切替||Cmd_プレビュー|25 200
Z_書式切替|書式切替||Cmd_印刷|25 200
M_主治者|同意医師|2 Return 1 Return|key:F12|key
M_主治者|同意医師|2 Return 1 Return|Cmd_登録|25 200
M_主治者|同意医師|2 Return 1 Return|Cmd_削除|25 200
M_主治者|同意医師|2 Return|Cmd_検索|25 200
M_主治者|同意医師|2 Return|key:F1|key
M_施設届出|施設届出|2 Return 1 Return|key:F12|key
M_施設届出|施設届出|2 Return 1 Return|Cmd_登録|25 200
M_施設届出|施設届出|2 Return 1 Return|Cmd_削除|25 200
M_施設届出|施設届出|2 Return|Cmd_検索|25 200
M_施設届出|施設届出|2 Return|key:F1|key
M_単価表（手技）|単価表（手技）||key:F12|key
M_単価表（手技）|単価表（手技）||Cmd_登録|25 200
M_単価表（出張）|単価表（出張）||key:F12|key
M_単価表（出張）|単価表（出張）||Cmd_登録|25 200
M_単価表（刺針）|単価表（刺針）||key:F12|key
M_単価表（刺針）|単価表（刺針）||Cmd_登録|25 200
R_印字位置|印字位置||key:F12|key
R_印字位置|印字位置||Cmd_登録|25 200
E_来院暦|来院暦|0 0 0 1 Return|key:F12|key
E_来院暦|来院暦|0 0 0 1 Return|Cmd_登録|25 200
E_来院暦|来院暦|0 0 0 1 Return|Cmd_金額確認|25 200
E_来院暦|来院暦||Cmd_検索|25 200
E_来院暦|来院暦||key:F1|key
M_受療者複写|受療者データ複写||Cmd_検索|25 200
M_受療者複写|受療者データ複写||key:F1|key
M_受療者複写|受療者データ複写||Cmd_実行|25 200
E_受療者票|受療者票|2 Return 0 0 0 5 Return|key:F12|key
E_受療者票|受療者票|2 Return 0 0 0 5 Return|Cmd_登録|25 200
E_受療者票|受療者票|2 Return 0 0 0 5 Return|Cmd_削除|25 200
E_受療者票|受療者票|2 Return 0 0 0 5 Return|Cmd_印刷|25 200
E_受療者票|受療者票|2 Return 0 0 0 5 Return|Cmd_施術|25 200
E_受療者票|受療者票|2 Return 0 0 0 5 Return|Cmd_傷病等|25 200
E_受療者票|受療者票|2 Return 0 0 0 5 Return|Cmd_保険証|25 200
E_受療者票|受療者票|2 Return 0 0 0 5 Return|key:shift+F7|key
E_受療者票|受療者票|2 Return|Cmd_検索|25 200
E_受療者票|受療者票|2 Return|key:F1|key
E_受療者票|受療者票|2 Return 0 0 0 5 Return click:Cmd_印刷 n|Cmd_施術録表面@印刷|25 200
E_受療者票|受療者票|2 Return 0 0 0 5 Return click:Cmd_印刷 n|Cmd_施術録裏面@印刷|25 200
E_受療者票|受療者票|2 Return 0 0 0 5 Return click:Cmd_印刷 n|Cmd_レセプト@印刷|25 200
E_受療者票|受療者票|2 Return 0 0 0 5 Return click:Cmd_印刷 n|Cmd_全印刷@印刷|25 200
E_受療者票|受療者票|2 Return 0 0 0 5 Return click:Cmd_印刷 n|Cmd_領収書発行@印刷|25 200
E_受療者票|受療者票|2 Return 0 0 0 5 Return click:Cmd_印刷 n|Cmd_領収書金額なし@印刷|25 200
E_受療者票|受療者票|2 Return 0 0 0 5 Return click:Cmd_印刷 n|Cmd_一部負担金明細書@印刷|25 200
E_受療者票|受療者票|2 Return 0 0 0 5 Return click:Cmd_印刷 n|Cmd_同意書@印刷|25 200
ケルボラ改版|ケルボラ 更新プログラム||Cmd_開始|25 200
Z_期末繰越|期末繰越||Cmd_更新開始|25 200
R_月計帳|集計表||Cmd_集計表|25 200
R_月計帳|集計表||Cmd_患者別|25 200
R_月計帳|集計表||Cmd_日別|25 200
R_月計帳|集計表||Cmd_総括表|25 200
R_月計帳|集計表||Cmd_後高|25 200
R_月計帳|集計表||Cmd_国保|25 200
R_月計帳|集計表||Cmd_国保連合|25 200
R_月計帳|集計表||Cmd_総括票1|25 200
R_月計帳|集計表||Cmd_総括票2|25 200
R_月計帳|集計表|click:Cmd_集計表|Cmd_印刷@集計表|25 200
R_月計帳|集計表|click:Cmd_集計表|Cmd_PDF保存@集計表|25 200
R_一括出力|出力（一括・単票）||Cmd_プレビュー|25 200
R_一括出力|出力（一括・単票）||Cmd_印刷開始|25 200
R_一括出力|出力（一括・単票）||Cmd_発行一覧表|25 200
R_一括出力|出力（一括・単票）||Cmd_領収書プレビュー|25 200
R_一括出力|出力（一括・単票）||Cmd_領収書印刷|25 200
R_一括出力|出力（一括・単票）||Cmd_検索|25 200
R_一括出力|出力（一括・単票）||key:F1|key
R_一括出力|出力（一括・単票）|0 0 0 3 Return|Cmd_施術録表面|25 200
R_一括出力|出力（一括・単票）|0 0 0 3 Return|Cmd_レセプト|25 200
R_一括出力|出力（一括・単票）|0 0 0 3 Return|Cmd_全印刷|25 200
EOF
)

source "$root/scripts/xserver.sh"
source "$root/scripts/templates.sh"
source "$root/scripts/trialprogram.sh"
trial_begin doubleclick-trials || exit 1
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

rest() { at_rest || ! kill -0 "$program_pid" 2>/dev/null; }

# Starts the program on a fresh copy of the installation, saying where the
# buttons of its windows are ("at:") and each window it shows ("shown:");
# returns once its window has the keyboard and the program is at rest.
program=""
title=""
probes=""
start_program() {
    rm -rf -- "$work/inst" "$work/home" "$work/run"
    mkdir -p "$work/home" "$work/run" && chmod 700 "$work/home" "$work/run"
    cp -a "$work/pristine" "$work/inst"
    if [[ $program == ケルボラ ]]; then
        local f
        for f in "$work/inst/Exe/"*; do
            [[ -f $f && -x $f && $f != */ケルボラ ]] || continue
            printf '#!/bin/sh\necho "%s" >>"%s/started"\n' "${f##*/}" "$work/inst" >"$f"
        done
    fi
    : >"$work/inst/started"
    # The updater is not one of the installation's programs.
    local exe=$work/inst/Exe/$program
    [[ -x $exe ]] || exe=$build/bin/$program
    env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u KERBORA_SCRIPTED_MESSAGES -u KERBORA_SCRIPTED_STEP_WAIT \
        KERBORA_SCRIPTED_INPUT="@$title$probes" \
        KERBORA_APPLICATION_PATH="$work/inst/" HOME="$work/home" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work" \
        CUPS_SERVER="$work/no-printer" "$exe" >"$work/said" 2>&1 &
    program_pid=$!
    local window="" i
    for i in $(seq 20000); do
        window=$(x_shown_windows --pid "$program_pid" --name "^$title\$" | head -n1 || true)
        [[ -n $window ]] && break
        kill -0 "$program_pid" 2>/dev/null || { echo "$program ended before its window showed" >&2; return 1; }
        sleep 0.02
    done
    for i in $(seq 20000); do
        [[ $(xdotool getwindowfocus 2>/dev/null || true) == "$window" ]] && break
        sleep 0.02
    done
    rest
}

# What the program did is counted by then: it ends at once.
end_program() {
    kill -9 "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    program_pid=""
}

# mousemove arguments to the button NAME of the shown window TITLE, from
# what the program said of it.
point_of() {
    local name=$1 title=$2 w info x y at
    at=$(awk -F'\t' -v t="at: $title" -v n="$name" '$1 == t && $2 == n { print $3, $4; exit }' "$work/said")
    [[ -n $at ]] || { echo "no button $name in $title" >&2; return 1; }
    w=$(x_shown_windows --pid "$program_pid" --name "^$title\$" | tail -n1)
    [[ -n $w ]] || { echo "no window $title" >&2; return 1; }
    info=$(xwininfo -id "$w")
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    echo "mousemove --sync $((x + ${at% *})) $((y + ${at#* }))"
}

# The button NAME or NAME@TITLE clicked COUNT times, DELAY ms apart.
click_button() {
    local target=$1 count=$2 delay=$3 name title=$title move
    name=${target%@*}
    [[ $target != *@* ]] || title=${target#*@}
    move=$(point_of "$name" "$title") || return 1
    # shellcheck disable=SC2086
    xdotool $move
    xdotool click --repeat "$count" --delay "$delay" 1
}

# Whether one of the program's shown windows is a box (modal).
box_shown() {
    local w
    for w in $(x_shown_windows --pid "$program_pid" --name .); do
        xprop -id "$w" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_MODAL && return 0
    done
    return 1
}

# Each box answered Esc as it comes, once the program is at rest.
answer_boxes() {
    local i
    rest || true
    for i in 1 2 3 4 5 6; do
        box_shown || return 0
        xdotool key Escape
        rest || true
    done
}

# What the command did: the windows shown since line FROM of what the
# program said (each title with how often), the programs started.
what_it_did() {
    local from=$1
    tail -n +"$from" "$work/said" | sed -n 's/^shown: \(..*\)$/\1/p' | sort | uniq -c |
        awk '{ n = $1; $1 = ""; printf "%s×%d ", substr($0, 2), n }'
    sort "$work/inst/started" | uniq -c | awk '{ printf "started %s×%d ", $2, $1 }'
    kill -0 "$program_pid" 2>/dev/null || printf 'ended '
    grep -q -e 'ERROR: AddressSanitizer' -e 'runtime error' "$work/said" && printf 'SANITIZER '
    echo
}

# trial HOW: the program started, BEFORE done, the command given (once
# with HOW "once", else as HOW says); what it did in $did.
did=""
trial() {
    local how=$1 b from
    did="no start"
    start_program || { end_program; return 0; }
    for b in $before; do
        case $b in
            click:*) click_button "${b#click:}" 1 0 || { did="no ${b#click:}"; end_program; return 0; } ;;
            *) xdotool key "$b" ;;
        esac
        rest || true
    done
    from=$(($(wc -l <"$work/said") + 1))
    : >"$work/inst/started"
    local key=${command#key:} given=1
    case $command in
        key:*)
            if [[ $how == once ]]; then xdotool key "$key"; else xdotool key --delay 0 "$key" "$key"; fi ;;
        *)
            if [[ $how == once ]]; then click_button "$command" 1 0; else click_button "$command" 2 "$how"; fi || given=0 ;;
    esac
    if ((given)); then
        answer_boxes
        did=$(what_it_did "$from")
    else
        did="no $command"
    fi
    end_program
}

chosen() {
    ((${#wanted[@]} == 0)) && return 0
    local w
    for w in "${wanted[@]}"; do
        [[ $w == "$program" || $w == "$program:$command" ]] && return 0
    done
    return 1
}

printf '%-16s %-28s %-16s %s\n' program command how "runs once"
failed=0
while IFS='|' read -r program title before command hows; do
    [[ -n $program ]] || continue
    chosen || continue
    probes=""
    for b in $before $command; do
        b=${b#click:}
        [[ $b != *@* ]] || probes+="|@${b#*@}"
    done
    trial once
    once=$did
    if [[ $once == no\ * ]]; then
        # Not given at all (no such button, or the program did not start).
        printf '%-16s %-28s %-16s %s\n' "$program" "$command" "-" "not given: ${once#no }"
        failed=1
        continue
    fi
    start_load
    for how in $hows; do
        held=0
        for t in $(seq "$trials"); do
            trial "$how"
            if [[ $did == "$once" && $did != *SANITIZER* ]]; then
                held=$((held + 1))
            else
                echo "$program $command $how, trial $t: $did (once: $once)" >&2
            fi
        done
        case $how in
            key) way="key twice" ;;
            *) way="double click $how ms" ;;
        esac
        printf '%-16s %-28s %-16s %d of %d  (once: %s; load average %s)\n' "$program" "$command" "$way" "$held" \
            "$trials" "${once% }" "$(cut -d' ' -f1 /proc/loadavg)"
        ((held == trials)) || failed=1
    done
    stop_load
done <<<"$rows"
exit "$failed"
