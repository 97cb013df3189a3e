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

# Waits until process "$1" shows a window named "$2" and prints its id;
# fails when the process ends or no such window comes within 30 s. With a
# third name, also until a window of that name was seen and has gone: the
# client shows its main window at its start, hides it while its splash
# (named "TamblinClient") is up, and shows it again as the splash goes.
wait_for_main_window() {
  local pid=$1 name=$2 gone=${3:-} start seen_gone=""
  start=$(now_ms)
  while true; do
    local found="" gone_up=""
    for window in $(xdotool search --onlyvisible --pid "$pid" "" 2>/dev/null); do
      local title
      title=$(xdotool getwindowname "$window" 2>/dev/null || true)
      if [ "$title" = "$name" ]; then found=$window; fi
      if [ -n "$gone" ] && [ "$title" = "$gone" ]; then gone_up=1 seen_gone=1; fi
    done
    if [ -n "$found" ] && { [ -z "$gone" ] || { [ -n "$seen_gone" ] && [ -z "$gone_up" ]; }; }; then
      echo "$found"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || { echo "process $pid ended before its window" >&2; return 1; }
    [ $(($(now_ms) - start)) -lt 30000 ] || { echo "no window within 30 s" >&2; return 1; }
  done
}
