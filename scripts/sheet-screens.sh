#!/usr/bin/env bash
# Screenshots of the patient-sheet program for a few demo patients, taken from
# two builds and compared pixel by pixel: the main window with the sheet
# loaded, the calendar, illness and card pages and the print window.
#
#   scripts/sheet-screens.sh BASE_BIN NEW_BIN OUT [DISPLAY_NUMBER] [PATIENT_ID...]
#
# BASE_BIN and NEW_BIN are the bin folders of two builds (each with
# kerbora-setup and E_受療者票). Each build gets its own demo installation in a
# temporary folder (never $HOME/ケルボラ). The screens are taken on a private
# Xvfb display (1366x768), once bare and once under openbox; OUT receives
# base-*.png, new-*.png (two caret phases each) and diff-*.png, and the script
# prints the count of differing pixels (compare -metric AE) per screen. It exits 1 when any screen
# differs. Needs Xvfb, openbox, xdotool and ImageMagick.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base_bin=$(cd "$1" && pwd)
new_bin=$(cd "$2" && pwd)
out=$3
display=${4:-17}
shift 4 2>/dev/null || shift $#
patients=("$@")
[ ${#patients[@]} -gt 0 ] || patients=(0001 0002 0003)
mkdir -p "$out"
out=$(cd "$out" && pwd)

source "$root/scripts/templates.sh"
source "$root/scripts/xserver.sh"
work=$(mktemp -d)
pids=()
# However the script ends (Ctrl-C and TERM too), the programs and the X
# server go, the server after its own shutdown, so that it leaves no files.
cleanup() {
  trap '' INT TERM
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  x_stop
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
copy_report_templates "$root" "$work/reports"

x_start "$display" -screen 0 1366x768x24 -nolisten tcp

# Keys to the active window; a pause lets the program draw.
keys() {
  xdotool key --clearmodifiers "$@"
  sleep 1.5
}
# Two shots half a caret period apart: a text caret blinks, and a screen
# counts as equal when any pair of phases matches.
shot() {
  import -window root "${1%.png}.a.png"
  sleep 0.5
  import -window root "${1%.png}.b.png"
}

# take LABEL BIN MODE: every screen of every patient into OUT/LABEL-MODE-*.png.
take() {
  local label=$1 bin=$2 mode=$3 install="$work/install-$1"
  if [ ! -d "$install" ]; then
    "$bin/kerbora-setup" --no-register --demo --reports "$work/reports" --programs "$bin" "$install" >/dev/null
  fi
  local wm=""
  if [ "$mode" = wm ]; then
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
  fi
  local id
  for id in "${patients[@]}"; do
    KERBORA_APPLICATION_PATH="$install/" "$bin/E_受療者票" >/dev/null 2>&1 &
    local app=$!
    xdotool search --sync --onlyvisible --name '^受療者票' >/dev/null
    sleep 3
    # 処理区分 "2：修正", then the patient's ID.
    keys Down
    keys Down
    keys Return
    xdotool type --delay 100 "$id"
    keys Return
    sleep 2
    shot "$out/$label-$mode-$id-main.png"
    keys shift+F6
    shot "$out/$label-$mode-$id-calendar.png"
    keys shift+F7
    shot "$out/$label-$mode-$id-illness.png"
    keys shift+F8
    shot "$out/$label-$mode-$id-card.png"
    keys shift+F9
    # The print window first asks whether to save the sheet: No prints the
    # sheet as it is shown, and the window itself is what is compared.
    keys n
    sleep 2
    shot "$out/$label-$mode-$id-print.png"
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
  done
  if [ -n "$wm" ]; then
    kill "$wm" 2>/dev/null || true
    wait "$wm" 2>/dev/null || true
  fi
}

for mode in bare wm; do
  take base "$base_bin" "$mode"
  take new "$new_bin" "$mode"
done

status=0
for shot_file in "$out"/base-*.a.png; do
  name=${shot_file##*/base-}
  name=${name%.a.png}
  best=
  for b in a b; do
    for n in a b; do
      pixels=$(compare -metric AE "$out/base-$name.$b.png" "$out/new-$name.$n.png" "$out/diff-$name.png" 2>&1 >/dev/null || true)
      if [ -z "$best" ] || [ "${pixels%%.*}" -lt "${best%%.*}" ] 2>/dev/null; then best=$pixels; fi
    done
  done
  printf '%-32s %s\n' "$name" "$best"
  [ "$best" = 0 ] || status=1
done
exit $status
