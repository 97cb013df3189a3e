#!/usr/bin/env bash
# Quitting while damaged replays are being read: starts the real client
# under Xvfb with a temporary home, configuration and temporary folder, on a
# library of COUNT hard links of a replay that makes the archive library
# loop, waits until the replay worker is busy on one, chooses ≡ → 退出, and
# prints:
#   - the time from the click on 退出 to the main window gone, and to the
#     program's end;
#   - what the reads left: the entries of the temporary folder, the work
#     folders among them, and the replays remembered as unreadable beside
#     those answered (an abandoned read is neither).
# A screenshot of the menu before the click goes to $SHOTS when set. The
# client is a bench build (TAMBLIN_BENCH_PROBE), built in $BUILD.
#
#   bench/quit_while_reading.sh      COUNT=300 BUILD=build-bench
set -euo pipefail
cd "$(dirname "$0")/.."
count=${COUNT:-300}
build=${BUILD:-build-bench}
replays=${REPLAYS:-$PWD/../shared/replays}
loop_replay="$replays/damaged/HanamuraSL1_89566-bzip2-loop.StormReplay"

. bench/client_window.sh
on_bench_display "$0" "$@"
build_probe_client "$build"

make_bench_work quit-bench
unreadable="$PWD/$build/config/UnreadableReplays.txt"

use_private_home "$work"
library=$(link_replay_library 0 "$replays")
for i in $(seq 1 "$count"); do
  ln "$loop_replay" "$library/$(printf '%05d' "$i") loop.StormReplay" ||
    { echo "no hard link: set TMPDIR to a folder on the replays' file system" >&2; exit 1; }
done
rm -f "$unreadable"

"$PWD/$build/TamblinClient" 2>"$work/probe" >/dev/null &
client=$!
main_window=$(wait_for_main_window "$client" 风暴坦布)

# A worker in the archive library's loop: running, with some processor time
# (every replay of the library loops).
busy_worker() {
  local pid
  for pid in $(pgrep -P "$client" -x TamblinReplayWo || true); do
    awk '$3 == "R" && $14 + $15 >= 2 { found = 1 } END { exit !found }' "/proc/$pid/stat" \
      2>/dev/null && return 0
  done
  return 1
}
start=$(now_ms)
until busy_worker; do
  [ $(($(now_ms) - start)) -lt 30000 ] || { echo "no damaged read within 30 s" >&2; exit 1; }
  sleep 0.01
done

# ≡ is the first of the caption buttons at the window's top right; 退出 is
# the last item of the menu it opens.
# The menu is the client's other window of a menu's size (a tooltip is a
# line high, and the client keeps a window as large as the screen).
menu_window() {
  local window
  for window in $(xdotool search --onlyvisible --pid "$client" "" 2>/dev/null); do
    [ "$window" != "$main_window" ] || continue
    eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null || echo HEIGHT=0)"
    if [ "${HEIGHT:-0}" -ge 100 ] && [ "${WIDTH:-0}" -lt 600 ]; then
      echo "$window"
      return
    fi
  done
}
menu=""
until [ -n "$menu" ]; do
  eval "$(xdotool getwindowgeometry --shell "$main_window")"
  xdotool mousemove --window "$main_window" $((WIDTH - 69)) 36 click 1
  for try in $(seq 1 40); do
    menu=$(menu_window)
    [ -z "$menu" ] || break
    sleep 0.05
  done
  [ $(($(now_ms) - start)) -lt 40000 ] || { echo "no menu" >&2; exit 1; }
done
# The menu's page draws its items a moment after its window shows.
sleep 1.5
if [ -n "${SHOTS:-}" ]; then
  mkdir -p "$SHOTS"
  import -window root "$SHOTS/quit-menu.png" 2>/dev/null || true
fi
busy_worker && busy="yes" || busy="no"
point_at_last_menu_item "$menu"
clicked=$(now_ms)
xdotool click 1
wait_until_window_gone "$client" "$main_window" "$clicked"
gone=$(now_ms)
while kill -0 "$client" 2>/dev/null; do
  [ $(($(now_ms) - clicked)) -lt 30000 ] || break
  sleep 0.005
done
ended=$(now_ms)
kill -0 "$client" 2>/dev/null && { echo "the client did not quit within 30 s" >&2; exit 1; }
wait "$client" 2>/dev/null || true
client=""

echo "a damaged read under way at the click: $busy"
echo "main window gone: $((gone - clicked)) ms after the click on 退出"
echo "program ended: $((ended - clicked)) ms after it"
answered=$(grep -c " to-page tb.action.get_replay_details" "$work/probe" || true)
listed=$([ -f "$unreadable" ] && wc -l <"$unreadable" || echo 0)
echo "replays answered: $answered; remembered as unreadable: $listed"
echo "left in the temporary folder: $(find "$TMPDIR" -mindepth 2 | wc -l) entries below its own folders"
echo "work folders left: $(find "$TMPDIR" -mindepth 1 -maxdepth 1 -type d -name '*_*' | wc -l)"
rm -f "$unreadable"
