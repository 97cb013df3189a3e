# Sourced by the bench scripts that start the client: a private home for a
# start, and the wait for a program's main window.

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Points HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR, TMPDIR and WINEPREFIX at
# new folders under "$1", so that nothing of the user's is read or written.
use_private_home() {
  export HOME="$1/home" XDG_CONFIG_HOME="$1/config" XDG_RUNTIME_DIR="$1/runtime"
  export TMPDIR="$1/tmp" WINEPREFIX="$1/wine"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" "$WINEPREFIX"
  chmod 700 "$XDG_RUNTIME_DIR"
}

# Waits until process "$1" shows a window named "$2" at least 600 pixels
# wide and prints its id; fails when the process ends or no such window
# comes within 30 s. (The client's splash takes the same name from its page,
# but is narrower; its helper windows have no name.)
wait_for_main_window() {
  local pid=$1 name=$2 start
  start=$(now_ms)
  while true; do
    for window in $(xdotool search --onlyvisible --pid "$pid" "" 2>/dev/null); do
      if [ "$(xdotool getwindowname "$window" 2>/dev/null)" = "$name" ]; then
        local width
        width=$(xdotool getwindowgeometry "$window" 2>/dev/null |
          sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
        if [ "${width:-0}" -ge 600 ]; then
          echo "$window"
          return 0
        fi
      fi
    done
    kill -0 "$pid" 2>/dev/null || { echo "process $pid ended before its window" >&2; return 1; }
    [ $(($(now_ms) - start)) -lt 30000 ] || { echo "no window within 30 s" >&2; return 1; }
  done
}
