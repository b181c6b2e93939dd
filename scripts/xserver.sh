# Sourced by the scripts that start an X server of their own on a display
# number they are given (bench/compare-builds.sh, scripts/sheet-screens.sh,
# scripts/typeahead-programs-trials.sh), and by every script that looks for a
# program's windows (x_shown_windows).
# The server leaves its socket (/tmp/.X11-unix/XN) and its lock (/tmp/.XN-lock)
# behind only when it is killed before its own shutdown has removed them; a
# busy machine can take seconds for that. So the server is asked to end and
# waited for, and only what a killed server of this script's left is removed;
# files an X server killed elsewhere left are told as stale and removed too,
# never taken for a display in use.

x_server=    # the process of the server started here, while it runs
x_display=   # its display number

# x_socket_bound N: whether any process holds a socket bound at display N's
# name (the file or its abstract twin): a server that runs, whoever started it.
x_socket_bound() {
  grep -qE " @?/tmp/\.X11-unix/X$1\$" /proc/net/unix
}

# x_alive PID: whether the process runs (a zombie has ended).
x_alive() {
  local state
  state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

# x_lock_pid N: the process display N's lock names, empty without a lock.
x_lock_pid() {
  local lock=/tmp/.X$1-lock
  [ -e "$lock" ] || return 0
  tr -dc '0-9' <"$lock" 2>/dev/null || true
}

# x_take_display N: succeeds when display N is free or made free. Files of a
# server that no longer runs (a lock naming a process that has ended, a
# socket nobody holds) are named as stale and removed. Fails, saying why,
# when a server runs on N or stale files cannot be removed.
x_take_display() {
  local n=$1 lock=/tmp/.X$1-lock socket=/tmp/.X11-unix/X$1 pid
  pid=$(x_lock_pid "$n")
  if x_socket_bound "$n" || { [ -n "$pid" ] && x_alive "$pid"; }; then
    echo "display :$n is in use${pid:+ (its X server is process $pid)}: give another display number" >&2
    return 1
  fi
  [ -e "$lock" ] || [ -e "$socket" ] || return 0
  echo "display :$n: removing the stale files of an X server${pid:+ (process $pid)} that no longer runs" >&2
  rm -f "$lock" "$socket" 2>/dev/null || true
  if [ -e "$lock" ] || [ -e "$socket" ]; then
    echo "display :$n: the stale files $lock and $socket cannot be removed: give another display number" >&2
    return 1
  fi
}

# x_start N [XVFB_OPTION ...]: starts Xvfb on display N (taken first, see
# x_take_display) and waits until it accepts connections (X_START_LIMIT s,
# default 60); sets x_server and x_display and exports DISPLAY. Fails, saying
# why, where it does not come up. A stop the script is asked for while the
# server is being started waits until the server is known, so that it is
# ended with the rest.
x_start() {
  local n=$1
  shift
  x_take_display "$n" || return 1
  local saved_int saved_term pending=
  saved_int=$(trap -p INT)
  saved_term=$(trap -p TERM)
  trap 'pending=INT' INT
  trap 'pending=TERM' TERM
  Xvfb ":$n" "$@" >/dev/null 2>&1 &
  x_server=$!
  x_display=$n
  eval "${saved_int:-trap - INT}"
  eval "${saved_term:-trap - TERM}"
  [ -z "$pending" ] || kill -s "$pending" "$BASHPID"
  export DISPLAY=:$n
  local limit=${X_START_LIMIT:-60} start=$SECONDS
  until x_socket_bound "$n" && [ "$(x_lock_pid "$n")" = "$x_server" ]; do
    if ! x_alive "$x_server"; then
      echo "Xvfb on display :$n ended at its start" >&2
      x_stop
      return 1
    fi
    if ((SECONDS - start > limit)); then
      echo "Xvfb on display :$n did not come up within $limit s" >&2
      x_stop
      return 1
    fi
    sleep 0.1
  done
}

# x_stop: ends the server started by x_start: asks it to end and waits for
# its shutdown (X_STOP_LIMIT s, default 60), kills it only where it has not
# ended by then, and removes the socket and lock it left. Does nothing
# without a server.
x_stop() {
  [ -n "$x_server" ] || return 0
  local pid=$x_server n=$x_display limit=${X_STOP_LIMIT:-60} start=$SECONDS
  kill -TERM "$pid" 2>/dev/null || true
  while x_alive "$pid" && ((SECONDS - start <= limit)); do sleep 0.1; done
  if x_alive "$pid"; then
    echo "Xvfb on display :$n did not end within $limit s of its TERM: killed" >&2
    kill -KILL "$pid" 2>/dev/null || true
    while x_alive "$pid"; do sleep 0.1; done
  fi
  wait "$pid" 2>/dev/null || true
  # Its own files only: nothing where another server has taken the display since.
  local owner
  owner=$(x_lock_pid "$n")
  if [ -z "$owner" ] || [ "$owner" = "$pid" ]; then
    rm -f "/tmp/.X$n-lock"
    x_socket_bound "$n" || rm -f "/tmp/.X11-unix/X$n"
  fi
  x_server=
}

# x_shown_windows SEARCH_ARGUMENT ...: the windows `xdotool search
# --onlyvisible` finds with these arguments that a person sees, in its order:
# on the screen and more than a few pixels each way. A window mapped where
# nobody sees it (the 1×1 window outside the screen that a program parks the
# keyboard on while one of its windows goes for another) is left out.
# Written at once, as xdotool writes them: a reader that takes the first
# line alone (head -n1) leaves no later write to fail.
x_shown_windows() {
  local w x y width height shown=
  # xdotool fails where none is found yet: no error to a caller that polls.
  for w in $(xdotool search --onlyvisible "$@" 2>/dev/null || true); do
    read -r x y width height < <({ xdotool getwindowgeometry --shell "$w" 2>/dev/null || true; } |
      sed -n 's/^\(X\|Y\|WIDTH\|HEIGHT\)=//p' | tr '\n' ' '; echo)
    [ -n "$height" ] || continue
    if [ "$width" -gt 8 ] && [ "$height" -gt 8 ] && [ $((x + width)) -gt 0 ] && [ $((y + height)) -gt 0 ]; then
      shown+="$w"$'\n'
    fi
  done
  printf '%s' "$shown"
}

# x_keyboard_settled MANAGER_PID: makes the switch of the server's keyboard
# map that the first key typed with xdotool causes, and waits (X_START_LIMIT
# s, default 60) until the window manager has dealt with it. Told the map
# changed, the manager releases its key bindings and takes them again: a
# binding typed in between (Alt+F4 right behind the first keys, on a busy
# machine) would go to the program instead. The manager has dealt with it
# once it has answered a later request: one desktop more, then as many as
# before, each asked again every half second (a manager still starting drops
# some of what it is sent). Fails, saying why, where it does not.
x_keyboard_settled() {
  local manager=$1 limit=${X_START_LIMIT:-60} start=$SECONDS desktops want looks
  xdotool key shift
  # A manager that has just said it runs may not have told its desktops yet.
  until desktops=$(xdotool get_num_desktops 2>/dev/null); do
    if ! x_alive "$manager" || ((SECONDS - start > limit)); then
      echo "the window manager did not tell its desktops within $limit s" >&2
      return 1
    fi
    sleep 0.05
  done
  for want in $((desktops + 1)) "$desktops"; do
    looks=0
    until [ "$(xdotool get_num_desktops 2>/dev/null)" = "$want" ]; do
      if ! x_alive "$manager" || ((SECONDS - start > limit)); then
        echo "the window manager did not take the keyboard's map within $limit s" >&2
        return 1
      fi
      ((looks++ % 10 == 0)) && xdotool set_num_desktops "$want"
      sleep 0.05
    done
  done
}
