#!/usr/bin/env bash
# The client's end after a session of use: starts the real client under Xvfb
# and openbox with a temporary home, configuration and temporary folder, on
# a library of COUNT replays, clicks through the list (each click reads a
# replay's details) and scrolls it for USE seconds, then quits by ≡ → 退出
# (HOW=menu) or SIGTERM (HOW=term), and prints:
#   - the time from the quit to the main window gone;
#   - the time from the window gone to the program's own end (its last
#     thread gone, the process left for its parent to collect);
#   - the time from the window gone until its parent, this script, has
#     collected it. A client whose starting shell has ended is collected by
#     the system's first process instead, whenever that gets to it: the
#     program has ended all the same, and a second start finds none.
#
#   bench/quit_after_use.sh      COUNT=1000 USE=1200 HOW=menu BUILD=build
set -euo pipefail
cd "$(dirname "$0")/.."
count=${COUNT:-1000}
use=${USE:-1200}
how=${HOW:-menu}
build=${BUILD:-build}
replays=${REPLAYS:-$PWD/../shared/replays}

. bench/client_window.sh
if [ -z "${BENCH_DISPLAY:-}" ]; then
  exec env BENCH_DISPLAY=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
openbox >/dev/null 2>&1 &
window_manager=$!
make_bench_work quit-after-use
trap 'end_bench_work; kill "$window_manager" 2>/dev/null || true' EXIT
use_private_home "$work"
unset DBUS_SESSION_BUS_ADDRESS
link_replay_library "$count" "$replays" >/dev/null

"$PWD/$build/TamblinClient" >/dev/null 2>&1 &
client=$!
main_window=$(wait_for_main_window "$client" 风暴坦布)
eval "$(xdotool getwindowgeometry --shell "$main_window")"
left=$X
top=$Y
width=$WIDTH

# The list's rows lie below its header in the window's left part.
started=$(now_ms)
clicks=0
while [ $(($(now_ms) - started)) -lt $((use * 1000)) ]; do
  xdotool mousemove $((left + 300)) $((top + 200 + (clicks % 12) * 30)) click 1 >/dev/null 2>&1
  [ $((clicks % 5)) -ne 0 ] || xdotool click 5 click 5 >/dev/null 2>&1
  clicks=$((clicks + 1))
  sleep 1
done
echo "used ${use} s: $clicks clicks; $(ls "/proc/$client/task" | wc -l) threads," \
  "$(pgrep -P "$client" | wc -l) child processes, $(awk '/VmRSS/ { print $2 }' "/proc/$client/status") kB"

if [ "$how" = term ]; then
  quit=$(now_ms)
  kill -TERM "$client"
else
  # ≡ is the caption's first button; 退出 is the last item of its menu,
  # the client's other window of a menu's size.
  menu=""
  until [ -n "$menu" ]; do
    xdotool mousemove --window "$main_window" $((width - 105)) 37 click 1
    sleep 1.5
    for window in $(xdotool search --onlyvisible --pid "$client" "" 2>/dev/null); do
      [ "$window" != "$main_window" ] || continue
      eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null || echo HEIGHT=0)"
      [ "${HEIGHT:-0}" -lt 100 ] || [ "${WIDTH:-0}" -ge 600 ] || menu=$window
    done
  done
  point_at_last_menu_item "$menu"
  quit=$(now_ms)
  xdotool click 1
fi
wait_until_window_gone "$client" "$main_window" "$quit"
gone=$(now_ms)
ended=""
while kill -0 "$client" 2>/dev/null; do
  if [ -z "$ended" ] && [ "$(awk '{ print $3 }' "/proc/$client/stat" 2>/dev/null)" = Z ]; then
    ended=$(now_ms)
  fi
  [ $(($(now_ms) - quit)) -lt 30000 ] || break
  sleep 0.002
done
collected=$(now_ms)
[ -n "$ended" ] || ended=$collected
kill -0 "$client" 2>/dev/null && { echo "the client did not end within 30 s" >&2; exit 1; }
wait "$client" 2>/dev/null || true
client=""
echo "main window gone: $((gone - quit)) ms after the quit ($how)"
echo "program ended: $((ended - gone)) ms after its window; collected $((collected - gone)) ms after it"
