#!/usr/bin/env bash
# Damaged replays among good ones: starts the real client under Xvfb twice,
# each time with a temporary home, configuration and temporary folder, on a
# library of COUNT good replays (hard links of the shared replays under
# distinct names), the second time with LOOPS hard links of a replay that
# makes the archive library loop added, and prints for each start:
#   - the time from the first details request to the last good row filled;
#   - how many rows were filled, good and damaged;
# then the ratio of the two fill times, and whether every damaged replay,
# and only they, ended in the program's list of unreadable replays.
# The client is a bench build (TAMBLIN_BENCH_PROBE), which reports each page
# message on standard error; the script builds it in $BUILD.
#
#   bench/damaged_fill.sh            COUNT=1000 LOOPS=13 CAP=180 (seconds) BUILD=build-bench
set -euo pipefail
cd "$(dirname "$0")/.."
count=${COUNT:-1000}
loops=${LOOPS:-13}
cap=${CAP:-180}
build=${BUILD:-build-bench}
replays=${REPLAYS:-$PWD/../shared/replays}
loop_replay="$replays/damaged/HanamuraSL1_89566-bzip2-loop.StormReplay"

. bench/client_window.sh
on_bench_display "$0" "$@"
build_probe_client "$build"

# Hard links need the replays' own file system: set TMPDIR to a folder on it
# when /tmp is another.
make_bench_work damaged-bench
top=$work
unreadable="$PWD/$build/config/UnreadableReplays.txt"

# One start on a library of $count good replays and "$1" loop files; prints
# "<fill ms> <good rows> <damaged rows>".
fill() {
  local damaged=$1 work="$top/run-$1"
  mkdir -p "$work"
  (
    use_private_home "$work"
    local library i
    library=$(link_replay_library "$count" "$replays")
    for i in $(seq 1 "$damaged"); do
      ln "$loop_replay" "$library/$(printf '%05d' $((i * count / (damaged + 1)))) loop $i.StormReplay"
    done
    # Each start reads every file afresh: none is remembered as unreadable.
    rm -f "$unreadable"

    trap 'if [ -n "$client" ]; then kill "$client" 2>/dev/null || true; fi' EXIT
    local start
    start=$(now_ms)
    "$PWD/$build/TamblinClient" 2>"$work/probe" >/dev/null &
    client=$!
    wait_for_main_window "$client" 风暴坦布 >/dev/null
    local deadline=$((start + cap * 1000)) total=$((count + damaged))
    answered() { grep -c " to-page tb.action.get_replay_details" "$work/probe" || true; }
    while [ "$(answered)" -lt "$total" ] && [ "$(now_ms)" -lt "$deadline" ]; do sleep 0.5; done
    kill "$client" 2>/dev/null || true
    wait "$client" 2>/dev/null || true
    client=""
    python3 - "$work/probe" <<'PY'
import sys
first = None
last_good = None
good = damaged = 0
for line in open(sys.argv[1], errors="replace"):
    parts = line.rstrip("\n").split(" ", 4)
    if len(parts) < 4 or parts[0] != "bench-probe" or parts[3] != "tb.action.get_replay_details":
        continue
    t = float(parts[1])
    if parts[2] == "from-page":
        first = t if first is None else first
    elif " loop " in (parts[4] if len(parts) > 4 else ""):
        damaged += 1
    else:
        good += 1
        last_good = t
print("%.0f %d %d" % ((last_good - first) if first and last_good else -1, good, damaged))
PY
  )
}

read -r alone alone_good _ < <(fill 0)
echo "$count good replays alone: $alone_good rows filled in $alone ms"
read -r mixed mixed_good mixed_damaged < <(fill "$loops")
echo "with $loops damaged (loop) replays among them: $mixed_good good rows filled in $mixed ms," \
  "$mixed_damaged damaged rows answered"
python3 -c "import sys; a, m = float(sys.argv[1]), float(sys.argv[2]); print('ratio: %.2f' % (m / a if a > 0 else 0))" \
  "$alone" "$mixed"
listed=$( [ -f "$unreadable" ] && cut -f3- "$unreadable" || true)
listed_loops=$(grep -c " loop " <<<"$listed" || true)
listed_good=$(grep -vc " loop " <<<"$listed" || true)
[ -n "$listed" ] || listed_good=0
echo "remembered as unreadable: $listed_loops of $loops damaged replays, $listed_good good ones"
rm -f "$unreadable"
