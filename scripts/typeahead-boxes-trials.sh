#!/usr/bin/env bash
# Trials of the questions a command asks before or after its work (F12's
# 「…保存します…」 and the like), on a real X server (Xvfb with openbox, keys
# through xdotool) with every core kept busy: the key that brings the box,
# its answer (⏎ or Esc) and the keys after it are typed straight on, with no
# delay between them, and what the program then stores (the month database,
# 印字位置.INI) and shows (its windows, running or ended) is compared with the
# same keys typed one by one at rest, each once the program has gone quiet.
# Prints "k of N" per scenario with the load average.
#
# Usage: scripts/typeahead-boxes-trials.sh [-n TRIALS] [-b BUILD_DIR] [-d DISPLAY_NUMBER] [-g GAP_MS] [-q] [-k KEEP_DIR] [SCENARIO...]
#   -n  trials of each scenario (10)
#   -b  the build whose bin/ is tried (build-release, else build-sanitize)
#   -d  the X display number to use (72)
#   -g  milliseconds between the keys typed straight on (0: handed over in
#       one batch, as a fast typist's or a barcode reader's)
#   -q  no load: the machine as it is
#   -k  a folder to keep each run's outcome in (and the program's output, .said)
#   SCENARIO: calendar-enter calendar-esc calendar-close institution-enter institution-esc
#   doctors-enter doctors-esc fees-enter fees-esc fees-end-enter fees-end-esc visit-fees-enter
#   margins-enter margins-esc pdf-enter pdf-esc pdf-overwrite remote-enter remote-esc
#   delete-enter delete-esc flags-enter flags-esc print-enter print-esc
#   receipts-enter receipts-esc individual-pdf-enter individual-pdf-esc
#   sheet-save-enter sheet-save-no sheet-save-esc sheet-save-back sheet-pdf-enter sheet-pdf-esc
#   (all when none is named)
# No printer is reached (CUPS_SERVER names no server): a print answered Yes
# ends in 「プリンタが見つかりません。…」. A web page the program opens is
# written to a file in place of a browser (xdg-open).
# Needs Xvfb, openbox, xdotool, xwininfo and the build's tests/kb_month_rows.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
trials=10
build=""
display_number=72
load=1
keep=""
gap=0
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
[[ ${#scenarios[@]} -gt 0 ]] || scenarios=(calendar-enter calendar-esc calendar-close institution-enter institution-esc
    doctors-enter doctors-esc fees-enter fees-esc fees-end-enter fees-end-esc visit-fees-enter margins-enter margins-esc
    pdf-enter pdf-esc pdf-overwrite
    remote-enter remote-esc delete-enter delete-esc flags-enter flags-esc print-enter print-esc receipts-enter
    receipts-esc individual-pdf-enter individual-pdf-esc sheet-save-enter sheet-save-no sheet-save-esc
    sheet-save-back sheet-pdf-enter sheet-pdf-esc)
if [[ -z $build ]]; then
    if [[ -x $root/build-release/bin/E_来院暦 ]]; then build=$root/build-release; else build=$root/build-sanitize; fi
fi
build=$(cd "$build" && pwd)
rows=$build/tests/kb_month_rows
for tool in Xvfb openbox xdotool xwininfo "$build/bin/kerbora-setup" "$rows"; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 69; }
done

source "$root/scripts/xserver.sh"
source "$root/scripts/templates.sh"
source "$root/scripts/trialprogram.sh"
trial_begin typeahead-trials || exit 1
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"

# Months older than five years, for the launcher's 月度データ削除: the demo
# months of 2019/04-06, from an installation of their own, made once.
old_months() {
    [[ ! -d $work/old ]] || return 0
    HOME=$work/home "$build/bin/kerbora-setup" --demo --month 201906 --no-register --reports "$work/reports" \
        --programs "$build/bin" "$work/old" >>"$work/setup.log" 2>&1 || { cat "$work/setup.log" >&2; return 1; }
    cp -a "$work/old/Data/." "$work/pristine/Data/"
}

# A browser in name only: xdg-open (which Qt opens a web page with) writes
# the address to opened.txt in the program's home folder.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "$*" >>"$HOME/opened.txt"\n' >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

# 集計表's button in R_月計帳, the preview it opens and its PDF保存.
PREVIEW_BUTTON=207,95
PREVIEW=集計表+
PDF_BUTTON=73,14
# The launcher's リモートサポートを受ける and 基本業務, the master menu's ※月度データ 削除※.
REMOTE_BUTTON=412,445
MASTERS_BUTTON=412,109
DELETE_BUTTON=412,437
# R_一括出力's 患者 全解除, 連続印刷's 印刷開始, 領収書 一括発行's 印刷開始, 個別印刷's 施術録（表面）.
FLAGS_OFF_BUTTON=193,625
PRINT_BUTTON=345,533
RECEIPTS_BUTTON=410,600
INDIVIDUAL_BUTTON=593,273
# The sheet's print window's 施術録 表面.
SHEET_FRONT_BUTTON=104,186

# Once the program is at rest, or has ended (a save that ends it).
rest() { at_rest || ! kill -0 "$program_pid" 2>/dev/null; }

# Starts the program on a fresh copy of the installation, its boxes the real
# ones; returns once its window has the keyboard and the program is at rest.
program=""
title=""
start_program() {
    rm -rf -- "$work/inst" "$work/home"
    mkdir -p "$work/home" && chmod 700 "$work/home"
    cp -a "$work/pristine" "$work/inst"
    # In the run's folder: what the program leaves in its working folder
    # (a month folder moved to the bin) stays in the run's.
    (cd "$work" && exec env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u KERBORA_SCRIPTED_INPUT -u KERBORA_SCRIPTED_MESSAGES \
        KERBORA_APPLICATION_PATH="$work/inst/" HOME="$work/home" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work" \
        CUPS_SERVER="$work/no-printer" PATH="$work/bin:$PATH" "$work/inst/Exe/$program") >"$work/said" 2>&1 &
    program_pid=$!
    local window="" i
    for i in $(seq 20000); do
        window=$(x_shown_windows --name "^$title\$" | head -n1 || true)
        [[ -n $window ]] && break
        kill -0 "$program_pid" 2>/dev/null || { echo "$program ended before its window showed" >&2; return 1; }
    done
    for i in $(seq 20000); do
        [[ $(xdotool getwindowfocus 2>/dev/null || true) == "$window" ]] && break
    done
    rest
}

# A point of a shown window of the program: TITLE@X,Y in its client area
# (TITLE+ the last shown of that title: a preview beside its window), as
# xdotool's arguments that move the pointer there.
point_of() {
    local title=${1%@*} at=${1#*@} w info x y pick=head
    [[ $title != *+ ]] || { title=${title%+}; pick=tail; }
    w=$(x_shown_windows --pid "$program_pid" --name "^$title\$" | "$pick" -n1)
    info=$(xwininfo -id "$w")
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    echo "mousemove $((x + ${at%,*})) $((y + ${at#*,}))"
}
click_on() {
    # shellcheck disable=SC2046
    xdotool $(point_of "$1") click 1
}

# The × at the top right of openbox's frame around the window TITLE, as
# xdotool's arguments that move the pointer there.
close_point_of() {
    local w frame fx fy fw
    w=$(x_shown_windows --pid "$program_pid" --name "^$1\$" | head -n1)
    frame=$(xwininfo -id "$w" -tree | sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    fx=$(xwininfo -id "$frame" | sed -n 's/.*Absolute upper-left X: *//p')
    fy=$(xwininfo -id "$frame" | sed -n 's/.*Absolute upper-left Y: *//p')
    fw=$(xwininfo -id "$frame" | sed -n 's/.*Width: *//p')
    echo "mousemove $((fx + fw - 10)) $((fy + 9))"
}

# Keys as xdotool names them, clicks (click:TITLE@X,Y) and the title bar's ×
# (close:TITLE), given straight on in one run of xdotool (GAP_MS between keys).
type_on() {
    local args=() k pause=()
    ((gap == 0)) || pause=(sleep "$(printf '0.%03d' "$gap")")
    for k in "$@"; do
        ((${#args[@]} == 0)) || args+=("${pause[@]}")
        case $k in
            # shellcheck disable=SC2207
            click:*) args+=($(point_of "${k#click:}") click 1) ;;
            # shellcheck disable=SC2207
            close:*) args+=($(close_point_of "${k#close:}") click 1) ;;
            *) args+=(key --delay 0 "$k") ;;
        esac
    done
    xdotool "${args[@]}"
}
# The same keys one by one, each once the program is at rest.
type_at_rest() {
    local k
    for k in "$@"; do
        case $k in
            click:*) click_on "${k#click:}" ;;
            # shellcheck disable=SC2046
            close:*) xdotool $(close_point_of "${k#close:}") click 1 ;;
            *) xdotool key "$k" ;;
        esac
        rest
    done
}

# What the program stored and shows.
stored=()     # kb_month_rows keys
ini=0         # 印字位置.INI too
pdfs=0        # the PDF files in the home folder too
opened=0      # the web pages opened too
months=0      # the month folders too
outcome() {
    if ((${#stored[@]} > 0)); then
        "$rows" "$work/inst/Data/202410/ケルボラ.dat" "${stored[@]}" | grep -v -e '更新日時' -e '登録日時' || true
    fi
    ((ini == 0)) || cat "$work/inst/Exe/印字位置.INI"
    ((pdfs == 0)) || (cd "$work/home" && find . -name '*.pdf' -printf '%p %s\n' | sed 's/ [0-9]*[1-9][0-9]*$/ (not empty)/' | sort)
    ((opened == 0)) || { echo "opened:"; cat "$work/home/opened.txt" 2>/dev/null || true; }
    ((months == 0)) || { echo "months:"; ls "$work/inst/Data"; }
    if kill -0 "$program_pid" 2>/dev/null; then
        echo "running, windows:"
        local w
        for w in $(x_shown_windows --pid "$program_pid" --name .); do
            xdotool getwindowname "$w"
        done | sort
    else
        echo "ended"
    fi
    grep -e 'ERROR: AddressSanitizer' -e 'runtime error' "$work/said" || true
}

# Each scenario: "rest" types its keys at rest, "step" straight on.
scenario() {
    local name=$1 how=$2 keys=() before=()
    stored=()
    ini=0
    pdfs=0
    opened=0
    months=0
    case $name in
        calendar-*) program=E_来院暦; title=来院暦 ;;
        institution-*) program=M_施設届出; title=施設届出 ;;
        doctors-*) program=M_主治者; title=同意医師 ;;
        fees-*) program="M_単価表（手技）"; title="単価表（手技）" ;;
        visit-fees-*) program="M_単価表（出張）"; title="単価表（出張）" ;;
        margins-*) program=R_印字位置; title=印字位置 ;;
        pdf-*) program=R_月計帳; title=集計表 ;;
        remote-* | delete-*) program=ケルボラ; title=ケルボラ ;;
        flags-* | print-* | receipts-* | individual-*) program=R_一括出力; title=出力（一括・単票） ;;
        sheet-*) program=E_受療者票; title=受療者票 ;;
    esac
    case $name in
        calendar-enter) # A mark and F12 ⏎, then the next patient's ID, a mark and F12 ⏎.
            stored=(0001 0002)
            keys=(0 0 0 1 Return space F12 Return 0 0 0 2 Return space F12 Return) ;;
        calendar-close) # F12, the title bar's × under its question, ⏎: the
            # × waits for the answer, so the day is saved and the window closes.
            stored=(0001)
            keys=(0 0 0 1 Return space F12 "close:$title" Return) ;;
        calendar-esc) # F12 Esc, then another mark and F12 ⏎.
            stored=(0001)
            keys=(0 0 0 1 Return space F12 Escape Tab space F12 Return) ;;
        institution-enter) # 2:修正 of 機関 1: 施術所名 + 12, F12 ⏎, then the same with 34.
            stored=(M_機関:機関ID=1)
            keys=(2 Return 1 Return Tab End 1 2 F12 Return 1 Return Tab End 3 4 F12 Return) ;;
        institution-esc)
            stored=(M_機関:機関ID=1)
            keys=(2 Return 1 Return Tab End 1 2 F12 Escape 3 4 F12 Return) ;;
        doctors-enter) # 2:修正 of 医師 001: 医師名 + 12, F12 ⏎, then the same with 34.
            stored=(M_主治者:医師ID=001)
            keys=(2 Return 1 Return End 1 2 F12 Return 1 Return End 3 4 F12 Return) ;;
        doctors-esc)
            stored=(M_主治者:医師ID=001)
            keys=(2 Return 1 Return End 1 2 F12 Escape 3 4 F12 Return) ;;
        fees-enter) # The first cell 460, F12 ⏎: saved; ⏎ on 「正常に登録されました。」 ends the program.
            stored=(M_マッサージ料金:料金FLG=0 M_マッサージ料金:料金FLG=1)
            keys=(4 6 0 F12 Return Return) ;;
        visit-fees-enter) # 単価表（出張）: the first cell 460, F12 ⏎, ⏎ on
            # 「正常に登録されました…」 ends the program.
            stored=(M_往療料金:料金FLG=0 M_往療料金:料金FLG=1)
            keys=(4 6 0 F12 Return Return) ;;
        fees-esc) # F12 Esc, the cell changed on, F12 ⏎ ⏎.
            stored=(M_マッサージ料金:料金FLG=0 M_マッサージ料金:料金FLG=1)
            keys=(4 6 0 F12 Escape BackSpace 7 F12 Return Return) ;;
        margins-enter) # A form's top margin, F12 ⏎, another form's left margin, F12 ⏎.
            ini=1
            keys=(Down Tab 0 period 5 F12 Return Down Tab Tab 1 period 5 F12 Return) ;;
        margins-esc)
            ini=1
            keys=(Down Tab 0 period 5 F12 Escape Tab 1 period 5 F12 Return) ;;
        fees-end-enter) # Esc in the first cell asks 「終了しますが…」: ⏎ ends unsaved.
            stored=(M_マッサージ料金:料金FLG=0)
            keys=(4 6 0 Escape Return) ;;
        fees-end-esc) # Esc answers it no: the cell changed on and saved.
            stored=(M_マッサージ料金:料金FLG=0)
            keys=(Escape Escape 4 6 0 F12 Return Return) ;;
        pdf-enter) # 集計表's preview: PDF保存 clicked and ⏎ typed straight on saves the offered file.
            pdfs=1
            before=("click:集計表@$PREVIEW_BUTTON")
            keys=("click:$PREVIEW@$PDF_BUTTON" Return) ;;
        pdf-overwrite) # The offered file saved once; PDF保存 ⏎ again asks to
            # overwrite it (the file dialog's own question): Y overwrites, and
            # PDF保存 Esc behind it opens the dialog and cancels it.
            pdfs=1
            before=("click:集計表@$PREVIEW_BUTTON" "click:$PREVIEW@$PDF_BUTTON" Return)
            keys=("click:$PREVIEW@$PDF_BUTTON" Return y "click:$PREVIEW@$PDF_BUTTON" Escape) ;;
        pdf-esc) # Esc cancels: no file, and no dialog left. (A click given on the
            # preview before the dialog has gone is refused, as at rest.)
            pdfs=1
            before=("click:集計表@$PREVIEW_BUTTON")
            keys=("click:$PREVIEW@$PDF_BUTTON" Escape) ;;
        remote-enter) # リモートサポートを受ける: ⏎ on 「…ホームページを開いてもよろしいですか？」
            # opens the page; Space on the button asks again, Esc answers no.
            opened=1
            keys=("click:ケルボラ@$REMOTE_BUTTON" Return space Escape) ;;
        remote-esc)
            opened=1
            keys=("click:ケルボラ@$REMOTE_BUTTON" Escape space Return) ;;
        delete-enter) # 基本業務's 月度データ削除, the first of three old months: ⏎ on
            # 「[…] 以前の月度データを削除します。…」 and on 「1件の月度データが削除されました。」;
            # Space on the menu's button again, the next month, Esc on the question.
            months=1
            old_months || return 1
            before=("click:ケルボラ@$MASTERS_BUTTON" "click:基本業務@$DELETE_BUTTON")
            keys=(Down Return Return Return Return space Down Return Return Escape) ;;
        delete-esc) # Esc on the question of the second month, the first month chosen instead.
            months=1
            old_months || return 1
            before=("click:ケルボラ@$MASTERS_BUTTON" "click:基本業務@$DELETE_BUTTON")
            keys=(Down Down Return Return Escape shift+Tab Up Return Return Return Return) ;;
        flags-enter) # 患者 全解除: ⏎ on 「『一括出力』ボタンを全解除しますが、よろしいですか？」,
            # then 患者 全選択's question answered Esc.
            stored=(E_受療者票:機関ID=1)
            keys=("click:$title@$FLAGS_OFF_BUTTON" Return shift+Tab space Escape) ;;
        flags-esc) # Esc on it, then Space on the button asks again and ⏎ answers.
            stored=(E_受療者票:機関ID=1)
            keys=("click:$title@$FLAGS_OFF_BUTTON" Escape space Return) ;;
        print-enter) # 印刷開始: ⏎ (はい) on the first group's 「…用紙を 【３２枚】 セットして下さい。…」,
            # ⏎ on 「プリンタが見つかりません。…」, then Space on 印刷開始 again and Esc.
            keys=("click:$title@$PRINT_BUTTON" Return Return space Escape) ;;
        print-esc) # N (いいえ) on the first group's, Esc (キャンセル) on the second group's.
            keys=("click:$title@$PRINT_BUTTON" n Escape) ;;
        receipts-enter) # 領収書 一括発行's 印刷開始: ⏎ on 「領収書一括発行を開始しますが、よろしいですか？」,
            # ⏎ on 「プリンタが見つかりません。…」.
            keys=("click:$title@$RECEIPTS_BUTTON" Return Return) ;;
        receipts-esc) # Esc on it, Space on the button again, ⏎ ⏎.
            keys=("click:$title@$RECEIPTS_BUTTON" Escape space Return Return) ;;
        individual-pdf-enter) # 個別印刷's 施術録（表面） preview: PDF保存 and ⏎ save the offered file.
            pdfs=1
            before=("click:$title@$INDIVIDUAL_BUTTON")
            keys=("click:施術録（表面）@$PDF_BUTTON" Return) ;;
        individual-pdf-esc)
            pdfs=1
            before=("click:$title@$INDIVIDUAL_BUTTON")
            keys=("click:施術録（表面）@$PDF_BUTTON" Escape) ;;
        sheet-save-enter) # Patient 0001 changed, Shift+F9 (印刷): ⏎ (はい) on 「印刷前に、この患者データを
            # 保存しますか？…」 saves and shows 印刷; Shift+F5 goes back to 受療者票.
            stored=(0001)
            before=(2 Return 0 0 0 1 Return)
            keys=(End 1 2 shift+F9 Return shift+F5) ;;
        sheet-save-no) # N (いいえ): 印刷 shown, nothing saved.
            stored=(0001)
            before=(2 Return 0 0 0 1 Return)
            keys=(End 1 2 shift+F9 n) ;;
        sheet-save-esc) # Esc (キャンセル): no print; then F12 ⏎ saves the name changed on.
            stored=(0001)
            before=(2 Return 0 0 0 1 Return)
            keys=(End 1 2 shift+F9 Escape End 3 4 F12 Return) ;;
        sheet-save-back) # ⏎ on 印刷前's question, Shift+F5 back to 受療者票: 34 goes where
            # the focus was (患者名, with 12), and F12 ⏎ saves both.
            stored=(0001)
            before=(2 Return 0 0 0 1 Return)
            keys=(End 1 2 shift+F9 Return shift+F5 3 4 F12 Return) ;;
        sheet-pdf-enter) # 印刷's 施術録 表面 preview: PDF保存 and ⏎ save the offered file.
            pdfs=1
            before=(2 Return 0 0 0 1 Return shift+F9 n "click:印刷@$SHEET_FRONT_BUTTON")
            keys=("click:施術録（表面）@$PDF_BUTTON" Return) ;;
        sheet-pdf-esc)
            pdfs=1
            before=(2 Return 0 0 0 1 Return shift+F9 n "click:印刷@$SHEET_FRONT_BUTTON")
            keys=("click:施術録（表面）@$PDF_BUTTON" Escape) ;;
        *) echo "no scenario $name" >&2; return 1 ;;
    esac
    start_program || return 1
    ((${#before[@]} == 0)) || type_at_rest "${before[@]}"
    if [[ $how == step ]]; then type_on "${keys[@]}"; else type_at_rest "${keys[@]}"; fi
    rest || true
    outcome >"$work/$name.$how"
    if [[ -n $keep ]]; then
        mkdir -p "$keep"
        cp "$work/$name.$how" "$keep/$name.$how.$((++kept))"
        cp "$work/said" "$keep/$name.$how.$kept.said"
    fi
    stop_pid "$program_pid"
    program_pid=""
}
kept=0

failed=0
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
    ((held == trials)) || failed=1
done
exit "$failed"
