# Sourced by the trial scripts that drive one program at a time on an X
# server of their own (scripts/typeahead-sheet-trials.sh,
# scripts/typeahead-boxes-trials.sh): the program's process is $program_pid,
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
