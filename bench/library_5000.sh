#!/usr/bin/env bash
# A library of thousands of replays: builds one in a temporary folder (hard
# links of the shared replays under distinct names in the account folder of
# a temporary Wine prefix), starts the real client under Xvfb with a
# temporary home, configuration and temporary folder, clicks a row, and
# prints:
#   - the time from launch to the main window and to the list's answer;
#   - the time from a click on a row to the answer with its details;
#   - how many rows were filled (details answered) and when the last one
#     was, or how far it got when the wait is capped;
#   - how much the temporary folder grew;
#   - the memory (PSS) of the client and of its web processes;
#   - the CPU time of each process (the client, each web process, the replay
#     worker) per row filled from the list's answer on, beside the floor: the
#     worker's own time for the same rows, the parse of the replay archives
#     that every row needs; and the time to fill them over that floor.
# The client is a bench build (TAMBLIN_BENCH_PROBE), which reports each page
# message on standard error; the script builds it in $BUILD.
#
#   bench/library_5000.sh            COUNT=5000 CAP=120 (seconds) BUILD=build-bench
set -euo pipefail
cd "$(dirname "$0")/.."
count=${COUNT:-5000}
cap=${CAP:-120}
build=${BUILD:-build-bench}
replays=${REPLAYS:-$PWD/../shared/replays}

if [ -z "${LIBRARY_BENCH_DISPLAY:-}" ]; then
  exec env LIBRARY_BENCH_DISPLAY=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

. bench/client_window.sh
build_probe_client "$build"

# Hard links need the replays' own file system: set TMPDIR to a folder on it
# when /tmp is another.
work=$(mktemp -d "${TMPDIR:-/tmp}/library-bench.XXXXXX")
client=""
cleanup() {
  if [ -n "$client" ]; then kill "$client" 2>/dev/null || true; wait "$client" 2>/dev/null || true; fi
  if [ -n "${KEEP_PROBE:-}" ] && [ -f "$work/probe" ]; then cp "$work/probe" "$KEEP_PROBE"; fi
  rm -rf "$work"
}
trap cleanup EXIT

use_private_home "$work"
library=$(link_replay_library "$count" "$replays")
echo "library: $count replays (links of $(find "$replays" -maxdepth 1 -name '*.StormReplay' | wc -l)) in $library"

temp_kb() { du -sk "$TMPDIR" | cut -f1; }
pss_kb() { awk '/^Pss:/ { s += $2 } END { print s + 0 }' "/proc/$1/smaps_rollup" 2>/dev/null || echo 0; }
# The client and every process under it: "pid name" per line.
processes() {
  echo "$client client"
  local child grandchild
  for child in $(pgrep -P "$client" || true); do
    echo "$child $(cat "/proc/$child/comm" 2>/dev/null)"
    for grandchild in $(pgrep -P "$child" || true); do
      echo "$grandchild $(cat "/proc/$grandchild/comm" 2>/dev/null)"
    done
  done
}
# "pid name ticks waited" per process: user and system CPU time in clock
# ticks, and how long its main thread waited for a CPU, in nanoseconds (on a
# busy machine the worker waits, and the list takes longer than its floor).
cpu_sample() {
  local pid name
  processes | while read -r pid name; do
    awk -v pid="$pid" -v name="$name" -v waited="$(cut -d' ' -f2 "/proc/$pid/schedstat" 2>/dev/null)" \
      '{ sub(/^.*\) /, ""); printf "%s %s %d %.0f\n", pid, name, $12 + $13, waited }' "/proc/$pid/stat" 2>/dev/null || true
  done
}

temp_before=$(temp_kb)
start=$(now_ms)
"$PWD/$build/TamblinClient" 2>"$work/probe" >/dev/null &
client=$!

main_window=$(wait_for_main_window "$client" 风暴坦布)
shown=$(now_ms)
echo "main window shown: $((shown - start)) ms after launch"

# The list: the client's answer to the page's request for it.
until grep -q " to-page tb.action.get_local_video_list" "$work/probe"; do
  [ $(($(now_ms) - start)) -lt 30000 ] || { echo "no list within 30 s" >&2; exit 1; }
  sleep 0.05
done
cpu_sample >"$work/cpu-at-list"
answered_at_list=$(grep -c " to-page tb.action.get_replay_details" "$work/probe" || true)
sleep 1

# A row a little way down the list, wherever the page is in its reading.
eval "$(xdotool getwindowgeometry --shell "$main_window")"
xdotool mousemove --window "$main_window" $((WIDTH / 3)) $((HEIGHT / 2)) click 1
clicked_ms=$(date +%s%N | cut -c1-13)

deadline=$((start + cap * 1000))
answered() { grep -c " to-page tb.action.get_replay_details" "$work/probe" || true; }
while [ "$(answered)" -lt "$count" ] && [ "$(now_ms)" -lt "$deadline" ]; do sleep 1; done
end=$(now_ms)
cpu_sample >"$work/cpu-at-end"

client_pss=$(pss_kb "$client")
web_pss=0
worker_pss=0
while read -r pid name; do
  case "$name" in
    client) ;;
    TamblinReplay*) worker_pss=$((worker_pss + $(pss_kb "$pid"))) ;;
    *) web_pss=$((web_pss + $(pss_kb "$pid"))) ;;
  esac
done < <(processes)
temp_after=$(temp_kb)

python3 - "$work/probe" "$start" "$clicked_ms" "$count" "$work/cpu-at-list" "$work/cpu-at-end" \
  "$answered_at_list" "$(getconf CLK_TCK)" <<'PY'
import sys
probe, start, clicked, count = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
at_list, at_end, answered_at_list, ticks = sys.argv[5], sys.argv[6], int(sys.argv[7]), int(sys.argv[8])
events = []
for line in open(probe, errors="replace"):
    parts = line.rstrip("\n").split(" ", 4)
    if len(parts) >= 4 and parts[0] == "bench-probe":
        events.append((float(parts[1]), parts[2], parts[3], parts[4] if len(parts) > 4 else ""))
list_answer = next((t for t, d, n, _ in events
                    if d == "to-page" and n == "tb.action.get_local_video_list"), None)
print("list answered: %s" % ("%.0f ms after launch" % (list_answer - start) if list_answer else "never"))
details = [(t, d) for t, d, n, _ in events if n == "tb.action.get_replay_details"]
after_click = [t for t, d in details if d == "to-page" and t >= clicked]
requests_after = [a for t, d, n, a in events
                  if n == "tb.action.get_replay_details" and d == "from-page" and t >= clicked]
if after_click:
    print("click to the next details answer: %.0f ms (first request after it: %s)"
          % (after_click[0] - clicked, requests_after[0].rsplit("/", 1)[-1] if requests_after else "-"))
else:
    print("click to the next details answer: none came")
answers = [t for t, d in details if d == "to-page"]
in_flight = 0
most = 0
for t, d in details:
    in_flight += 1 if d == "from-page" else -1
    most = max(most, in_flight)
if len(answers) >= count:
    print("every row filled: %.1f s after launch" % ((answers[count - 1] - start) / 1000))
else:
    last = "%.1f s" % ((answers[-1] - start) / 1000) if answers else "-"
    print("rows filled: %d of %d when the wait ended (last answer %s after launch)"
          % (len(answers), count, last))
print("most details requests in flight: %d" % most)

def cpu(path):
    seen = {}
    for line in open(path):
        pid, name, used, waited = line.split()
        seen[pid] = (name, int(used) * 1000.0 / ticks, int(waited) / 1e6)
    return seen
before, after = cpu(at_list), cpu(at_end)
rows = len(answers[:count]) - answered_at_list
if rows > 0:
    print("CPU per row filled after the list's answer (%d rows):" % rows)
    worker = 0.0
    page_side = 0.0
    for pid, (name, used, _) in sorted(after.items(), key=lambda item: item[1][0]):
        spent = used - before.get(pid, (name, 0.0))[1]
        if name.startswith("TamblinReplay"):
            worker += spent
            kind = "replay worker (the floor)"
        else:
            page_side += spent
            kind = name
        print("  %-28s %6.2f ms  (pid %s)" % (kind, spent / rows, pid))
    print("  web processes + client       %6.2f ms  = %.2f x the worker's %.2f ms"
          % (page_side / rows, page_side / worker if worker else 0, worker / rows))
    first = next((t for t, d in details if d == "from-page"), None)
    worker_all = sum(used for name, used, _ in after.values() if name.startswith("TamblinReplay"))
    worker_waited = sum(waited for name, _, waited in after.values()
                        if name.startswith("TamblinReplay"))
    if first is not None and worker_all:
        span = (answers[min(count, len(answers)) - 1] - first) / 1000
        print("rows filled %.1f s after the first request; the worker's own time for them %.1f s: "
              "%.2f x the floor (the worker waited %.1f s for a CPU)"
              % (span, worker_all / 1000, span / (worker_all / 1000), worker_waited / 1000))
PY
echo "waited: $(((end - start) / 1000)) s (cap $cap s)"
echo "temporary folder growth: $((temp_after - temp_before)) KB"
echo "memory (PSS): client $((client_pss / 1024)) MB, its web processes $((web_pss / 1024)) MB, together $(((client_pss + web_pss) / 1024)) MB (the replay worker $((worker_pss / 1024)) MB)"
