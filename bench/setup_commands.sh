#!/usr/bin/env bash
# The set-up tool's commands that act on a practice's data, for several
# Release builds side by side:
#
#   copy-away    --copy-away of an installation holding 24 months into a new
#                folder
#   put-back     --put-back of that copy into the installation
#   check-closed --check-closed with the installation's every program running
#                (each window program of the build's bin/ but the tool,
#                started on the offscreen platform and waited for until the
#                tool names it)
#
# Each build gets a demo installation of its own, made by its own tool with
# its tree's templates, whose months are the demo's latest month copied to 24
# months in all. Every figure is the median of PAIRS (default 7) runs of each
# build, the builds taking turns (base, head, base, head, ...; the first to go
# alternates each round), of the wall-clock time, the CPU time (user and
# system) and the peak resident memory, each run timed by GNU time; the load
# average is noted with each round. With INSTRUCTIONS=1 one more run of each
# build under callgrind gives the instructions of the whole command, which
# hardly move with the machine's load.
#
#   bench/setup_commands.sh [-o OUT] [-p PARTS] LABEL=BUILD_DIR [LABEL=BUILD_DIR ...]
#
# PARTS is a comma-separated list of the parts above (default
# copy-away,put-back,check-closed); put-back needs copy-away's copy and makes
# one when copy-away is not measured. OUT (default a new folder in the
# temporary folder) receives each run's times (runs.tsv), the programs' logs
# and table.txt, the table printed at the end. The programs each run with a
# home, a runtime folder and a temporary folder of the run's own.
#
# BUILD_DIR is a Release build with the targets kerbora-setup and kb_programs
# built. Needs GNU time (the package time), valgrind for INSTRUCTIONS=1, and
# procps.
set -euo pipefail

usage() {
  sed -n '/^#   bench\/setup_commands.sh/p' "$0" | sed 's/^#   //' >&2
  exit 2
}

out=
parts=copy-away,put-back,check-closed
while getopts 'o:p:' opt; do
  case $opt in
  o) out=$OPTARG ;;
  p) parts=$OPTARG ;;
  *) usage ;;
  esac
done
shift $((OPTIND - 1))
(($# > 0)) || usage
pairs=${PAIRS:-7}
months=${MONTHS:-24}
has_part() { [[ ",$parts," == *",$1,"* ]]; }

source "$(dirname "$0")/labelled-builds.sh"
read_builds "$@"
for b in "${builds[@]}"; do
  [ -x "$b/bin/kerbora-setup" ] || { echo "$b/bin/kerbora-setup is missing: build it first" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is missing: scripts/deps.sh installs it" >&2; exit 1; }

if [ -z "$out" ]; then out=$(mktemp -d "${TMPDIR:-/tmp}/setup-commands.XXXXXX"); fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/setup-commands-work.XXXXXX")
runs=$out/runs.tsv
printf 'command\tlabel\tround\twall_s\tcpu_s\tpeak_kb\tload\n' >"$runs"
load() { cut -d' ' -f1-3 /proc/loadavg; }

# The programs started for check-closed, ended however the run ends.
started=()
finish() {
  local status=$? pid
  trap - EXIT
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  sleep 1
  for pid in "${started[@]}"; do
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# in_env INDEX COMMAND...: COMMAND with build INDEX's home, runtime and
# temporary folders.
in_env() {
  local i=$1
  shift
  HOME=$work/home-$i XDG_RUNTIME_DIR=$work/run-$i TMPDIR=$work/tmp-$i "$@"
}

# The installation of build INDEX: a demo installation registered in its own
# home, its months the demo's latest copied to MONTHS months in all.
install_of() { echo "$work/install-$1"; }
make_install() {
  local i=$1 build=${builds[$1]} src dir install latest month n
  install=$(install_of "$i")
  mkdir -m 700 -p "$work/home-$i" "$work/run-$i" "$work/tmp-$i" "$work/reports-$i"
  src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
  [ -n "$src" ] || src=$build/..
  for dir in "$src"/*/templates; do cp -R "$dir"/. "$work/reports-$i"/; done
  in_env "$i" "$build/bin/kerbora-setup" --demo --reports "$work/reports-$i" --programs "$build/bin" "$install" \
    >"$out/install-${labels[$i]}.log" 2>&1
  month_folders() { find "$install/Data" -mindepth 1 -maxdepth 1 -type d -name '[0-9][0-9][0-9][0-9][0-9][0-9]' | sort; }
  latest=$(month_folders | tail -n 1)
  [ -n "$latest" ] || { echo "no month in $install/Data" >&2; exit 1; }
  n=$(month_folders | wc -l)
  # Earlier months, down from the oldest there, until MONTHS are there.
  month=$(basename "$(month_folders | head -n 1)")
  while ((n < months)); do
    month=$(date -d "${month:0:4}-${month:4:2}-01 -1 month" +%Y%m)
    cp -R "$latest" "$install/Data/$month"
    n=$((n + 1))
  done
  echo "${labels[$i]}: $n months, $(du -sh "$install/Data" | cut -f1) in Data/" >>"$out/installs.txt"
}

# Whether the tool's exit code STATUS is its answer to COMMAND_NAME: 0, and
# 1 for check-closed, which says so when programs run.
answered() { (($2 == 0)) || { [ "$1" = check-closed ] && (($2 == 1)); }; }

# timed COMMAND_NAME INDEX ROUND TOOL_ARGUMENTS...: one run of the tool of
# build INDEX, its times noted in runs.tsv; a run that fails stops the script.
timed() {
  local what=$1 i=$2 round=$3 figures status=0
  shift 3
  in_env "$i" /usr/bin/time -f '%e %U %S %M' -o "$work/time" "${builds[$i]}/bin/kerbora-setup" "$@" \
    >>"$out/$what-${labels[$i]}.log" 2>&1 || status=$?
  if ! answered "$what" "$status"; then
    echo "$what of ${labels[$i]} failed with exit code $status; see $out/$what-${labels[$i]}.log" >&2
    exit 1
  fi
  figures=$(tail -n 1 "$work/time")
  read -r wall user sys peak <<<"$figures"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$what" "${labels[$i]}" "$round" "$wall" \
    "$(echo "$user + $sys" | bc -l)" "$peak" "$(load)" >>"$runs"
}

# counted COMMAND_NAME INDEX TOOL_ARGUMENTS...: one run under callgrind, its
# instructions noted in instructions.tsv.
counted() {
  local what=$1 i=$2 dump status=0
  shift 2
  dump=$out/callgrind.out.$what-${labels[$i]}
  in_env "$i" valgrind --tool=callgrind --callgrind-out-file="$dump" "${builds[$i]}/bin/kerbora-setup" "$@" \
    >>"$out/$what-${labels[$i]}.callgrind.log" 2>&1 || status=$?
  answered "$what" "$status" ||
    { echo "$what of ${labels[$i]} under callgrind failed; see $out/$what-${labels[$i]}.callgrind.log" >&2; exit 1; }
  printf '%s\t%s\t%s\t%s\n' "$what" "${labels[$i]}" "$(awk '/^(summary|totals):/ { print $2; exit }' "$dump")" "$(load)" \
    >>"$out/instructions.tsv"
}

# The copy of build INDEX's installation, made afresh; and a put-back of it,
# after which the folder the put-back set the installation's data aside in is
# removed, so that every put-back meets the same installation.
copy_of() { echo "$work/copy-$1"; }
copy_away() {
  local i=$1
  shift
  rm -rf "$(copy_of "$i")"
  "$@" "$i" --copy-away "$(copy_of "$i")" "$(install_of "$i")"
}
put_back() {
  local i=$1
  shift
  "$@" "$i" --put-back "$(copy_of "$i")" "$(install_of "$i")"
  rm -rf "$(install_of "$i")"/戻す前の控え-*
}
# copy_away / put_back take the runner as their words after the build's index:
with_time() { local what=$1 round=$2 i=$3; shift 3; timed "$what" "$i" "$round" "$@"; }
with_count() { local what=$1 i=$2; shift 2; counted "$what" "$i" "$@"; }

# The window programs of build INDEX's installation, started on the
# offscreen platform; waits until the tool names them all as running.
start_programs() {
  local i=$1 install program name names=() line limit=$((SECONDS + ${READY_LIMIT:-300}))
  install=$(install_of "$i")
  for program in "$install"/Exe/*; do
    name=$(basename "$program")
    [ -x "$program" ] && [ -f "$program" ] || continue
    case $name in kerbora-setup | *.* | *.mdb) continue ;; esac
    names+=("$name")
    (cd "$work/tmp-$i" && exec env QT_QPA_PLATFORM=offscreen KERBORA_APPLICATION_PATH="$install/" \
      HOME="$work/home-$i" XDG_RUNTIME_DIR="$work/run-$i" TMPDIR="$work/tmp-$i" "$program" \
      >>"$out/program-$name-${labels[$i]}.log" 2>&1) &
    started+=("$!")
  done
  echo "${labels[$i]}: started ${#names[@]} programs: ${names[*]}" >>"$out/installs.txt"
  while true; do
    line=$(in_env "$i" "${builds[$i]}/bin/kerbora-setup" --check-closed "$install" 2>&1 || true)
    local named=0
    for name in "${names[@]}"; do [[ $line != *"$name"* ]] || named=$((named + 1)); done
    # Some programs are named by their menu caption: count the 、 between names too.
    local listed
    listed=$(($(grep -o '、' <<<"$line" | wc -l) + 1))
    if ((named >= ${#names[@]} || listed >= ${#names[@]})); then break; fi
    if ((SECONDS > limit)); then
      echo "${labels[$i]}: the tool names $listed of ${#names[@]} programs as running: $line" >&2
      exit 1
    fi
    sleep 2
  done
  echo "${labels[$i]}: the tool says: $line" >>"$out/installs.txt"
}

for ((i = 0; i < ${#builds[@]}; i++)); do make_install "$i"; done

# round ROUND COMMAND: every build once, the first to go turning each round.
round() {
  local round=$1 k i
  shift
  for ((k = 0; k < ${#builds[@]}; k++)); do
    i=$(((k + round) % ${#builds[@]}))
    "$@" "$round" "$i"
  done
}
timed_copy_away() { copy_away "$2" with_time copy-away "$1"; }
timed_put_back() { put_back "$2" with_time put-back "$1"; }
timed_check_closed() { timed check-closed "$2" "$1" --check-closed "$(install_of "$2")"; }

if has_part copy-away || has_part put-back; then
  for ((r = 1; r <= pairs; r++)); do
    if has_part copy-away; then round "$r" timed_copy_away; fi
    if has_part put-back; then
      if ! has_part copy-away; then
        for ((i = 0; i < ${#builds[@]}; i++)); do [ -d "$(copy_of "$i")" ] || copy_away "$i" with_time copy-away-unmeasured 0; done
      fi
      round "$r" timed_put_back
    fi
  done
  if [ "${INSTRUCTIONS:-}" = 1 ]; then
    for ((i = 0; i < ${#builds[@]}; i++)); do
      if has_part copy-away; then copy_away "$i" with_count copy-away; fi
      if has_part put-back; then put_back "$i" with_count put-back; fi
    done
  fi
fi

if has_part check-closed; then
  for ((i = 0; i < ${#builds[@]}; i++)); do start_programs "$i"; done
  for ((r = 1; r <= pairs; r++)); do round "$r" timed_check_closed; done
  if [ "${INSTRUCTIONS:-}" = 1 ]; then
    for ((i = 0; i < ${#builds[@]}; i++)); do
      counted check-closed "$i" --check-closed "$(install_of "$i")"
    done
  fi
fi

# The table: the median of each figure of each build, the instructions where
# counted, and the load over the rounds.
{
  printf '%-14s %-10s %10s %10s %12s %12s  %s\n' command label wall_s cpu_s peak_MB M_instr 'load (1, 5, 15 min) over the rounds'
  for what in $(awk -F'\t' 'NR > 1 && $1 !~ /unmeasured/ && !seen[$1]++ { print $1 }' "$runs"); do
    for label in "${labels[@]}"; do
    med() {
      awk -F'\t' -v w="$what" -v l="$label" -v c="$1" '$1 == w && $2 == l { print $c }' "$runs" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
    }
    instr=-
    if [ -f "$out/instructions.tsv" ]; then
      instr=$(awk -F'\t' -v w="$what" -v l="$label" '$1 == w && $2 == l { printf "%.2f", $3 / 1e6 }' "$out/instructions.tsv")
      [ -n "$instr" ] || instr=-
    fi
    loads=$(awk -F'\t' -v w="$what" -v l="$label" '$1 == w && $2 == l { split($7, a, " "); print a[1] }' "$runs" |
      sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { print lo "–" hi }')
    printf '%-14s %-10s %10.3f %10.3f %12.1f %12s  %s\n' "$what" "$label" "$(med 4)" "$(med 5)" \
      "$(echo "$(med 6) / 1024" | bc -l)" "$instr" "$loads"
    done
  done
  printf '\nmedians of %d runs of each build, taking turns\n' "$pairs"
  cat "$out/installs.txt"
  printf 'load average now: %s on %s cores; runs in %s\n' "$(load)" "$(nproc)" "$out"
} | tee "$out/table.txt"
