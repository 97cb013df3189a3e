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
        # The splash can go between the search and this look.
        width=$(xdotool getwindowgeometry "$window" 2>/dev/null |
          sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p') || width=0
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

# Puts the pointer on the last item of the menu window "$1" (退出 in the
# client's menus), and gives the menu's page the moment to see it.
point_at_last_menu_item() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --window "$1" $((WIDTH / 2)) $((HEIGHT - 20))
  sleep 0.2
}

# Waits until process "$1" no longer shows window "$2", or until 30 s have
# passed since "$3" (a now_ms time).
wait_until_window_gone() {
  while xdotool search --onlyvisible --pid "$1" "" 2>/dev/null | grep -qx "$2"; do
    [ $(($(now_ms) - $3)) -lt 30000 ] || return 0
    sleep 0.002
  done
}

# Builds the client in "$1" as a bench build (TAMBLIN_BENCH_PROBE): it
# reports each page message on standard error.
build_probe_client() {
  cmake -S . -B "$1" -DTAMBLIN_BENCH_PROBE=ON -DTAMBLIN_BUILD_TESTS=OFF \
    -DTAMBLIN_BUILD_BENCH=OFF >/dev/null
  cmake --build "$1" -j4 >/dev/null
}

# Makes the game's replay folder of one account in $WINEPREFIX (see
# use_private_home) holding "$1" replays, hard links of the files of folder
# "$2" under distinct names, and prints the folder. Hard links need the
# replays' own file system: set TMPDIR to a folder on it when /tmp is
# another.
link_replay_library() {
  local count=$1 replays=$2 library i source name sources
  library="$WINEPREFIX/drive_c/users/$(id -un)/Documents/Heroes of the Storm/Accounts/31415926/2-Hero-1-2718281/Replays/Multiplayer"
  mkdir -p "$library"
  mapfile -t sources < <(find "$replays" -maxdepth 1 -name '*.StormReplay' | sort)
  for i in $(seq 0 $((count - 1))); do
    source=${sources[$((i % ${#sources[@]}))]}
    name=$(basename "$source" .StormReplay)
    ln "$source" "$library/$(printf '%05d' "$i") $name.StormReplay" ||
      { echo "no hard link: set TMPDIR to a folder on the replays' file system" >&2; return 1; }
  done
  echo "$library"
}

# Runs the calling script ("$0" "$@") again on an Xvfb server of its own,
# unless it already runs on one; call it first.
on_bench_display() {
  [ -z "${BENCH_DISPLAY:-}" ] || return 0
  exec env BENCH_DISPLAY=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
}

# A temporary folder $work named after "$1", removed at the end together
# with the client whose process id the caller keeps in $client.
make_bench_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  client=""
  trap end_bench_work EXIT
}
end_bench_work() {
  if [ -n "$client" ]; then kill "$client" 2>/dev/null || true; wait "$client" 2>/dev/null || true; fi
  rm -rf "$work"
}
