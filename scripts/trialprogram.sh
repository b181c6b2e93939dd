# Sourced by the trial scripts that drive one program at a time on an X
# server of their own (scripts/typeahead-sheet-trials.sh,
# scripts/typeahead-boxes-trials.sh, scripts/doubleclick-trials.sh): the
# program's process is $program_pid,
# the busy loops that load the machine $load_pids (none while $load is 0).

# stop_pid PID: asks the process to end, kills it after five seconds.
stop_pid() {
    local pid=$1
    [[ -n $pid ]] || return 0
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
}

# start_load: one busy loop per core.
start_load() {
    ((load)) || return 0
    local i
    for i in $(seq "$(nproc)"); do
        (while :; do :; done) &
        load_pids+=($!)
    done
}

stop_load() {
    local pid
    for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${load_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    load_pids=()
}

# The nanoseconds the program's threads ran or waited to run.
runnable_ns() {
    local sum=0 f a b
    for f in /proc/"$program_pid"/task/*/schedstat; do
        read -r a b _ 2>/dev/null <"$f" || continue
        sum=$((sum + a + b))
    done
    echo "$sum"
}

# Returns once the program has been at rest for three looks on end (it ran
# or waited to run for under half of each look); fails when it has ended or
# after two minutes.
at_rest() {
    local quiet=0 last now t0 t1 looks=0
    last=$(runnable_ns)
    t0=$(date +%s%N)
    while ((quiet < 3)); do
        kill -0 "$program_pid" 2>/dev/null || return 1
        ((looks++ < 400)) || return 1
        sleep 0.3
        now=$(runnable_ns)
        t1=$(date +%s%N)
        if (((now - last) * 2 < t1 - t0)); then quiet=$((quiet + 1)); else quiet=0; fi
        last=$now
        t0=$t1
    done
}

# The scripts that source this after scripts/xserver.sh and
# scripts/templates.sh, with $root, $build and $display_number set:

# trial_begin PREFIX: a temporary folder $work (named PREFIX.*), removed with
# all else this run starts as the script ends; the X server and openbox
# started, the demo installation made (make_pristine).
trial_begin() {
    work_prefix=$1
    work=$(mktemp -d "${TMPDIR:-/tmp}/$work_prefix.XXXXXX")
    manager_pid=""
    program_pid=""
    load_pids=()
    trap trial_cleanup EXIT
    trap 'exit 130' INT TERM
    start_desktop && make_pristine
}

# trial_cleanup: the load, the program, openbox and the X server ended, the
# folder this run made removed. For the EXIT trap.
trial_cleanup() {
    stop_load
    stop_pid "$program_pid"
    stop_pid "$manager_pid"
    x_stop
    # Only the folder this run made.
    if [[ -n $work && -d $work && $work == "${TMPDIR:-/tmp}/$work_prefix".* ]]; then
        rm -rf -- "$work"
    fi
}

# start_desktop: Xvfb on $display_number with openbox, its keyboard settled.
start_desktop() {
    x_start "$display_number" -screen 0 1366x768x24 -nolisten tcp -ardelay 60000 || return 1
    openbox >"$work/openbox.log" 2>&1 &
    manager_pid=$!
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
        kill -0 "$manager_pid" 2>/dev/null || { echo "openbox ended at its start" >&2; return 1; }
        sleep 0.1
    done
    x_keyboard_settled "$manager_pid"
}

# make_pristine: a demo installation (month 2024/10) in $work/pristine, kept
# as it is made: each run works on a copy. Its home and runtime folders in
# $work/home and $work/run.
make_pristine() {
    mkdir -p "$work/home" "$work/run" "$work/reports"
    chmod 700 "$work/home" "$work/run"
    copy_report_templates "$root" "$work/reports"
    HOME=$work/home "$build/bin/kerbora-setup" --demo --month 202410 --no-register --reports "$work/reports" \
        --programs "$build/bin" "$work/pristine" \
        >"$work/setup.log" 2>&1 || { cat "$work/setup.log" >&2; return 1; }
}
