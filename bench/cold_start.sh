#!/usr/bin/env bash
# Cold start of the client to its main window shown, beside its floor: a
# bare WebKitGTK window (webkit_window_floor) that appears once its local
# page has loaded. Both are timed the same way, from launch to their window
# being viewable, alternately on one Xvfb display, each start with a fresh
# home, configuration and temporary folder. Prints every run, the medians
# and their ratio.
#
#   bench/cold_start.sh [runs]       (BUILD=build by default)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
build=$(realpath "${BUILD:-build}")

if [ -z "${COLD_START_DISPLAY:-}" ]; then
  exec env COLD_START_DISPLAY=1 xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
for program in "$build/TamblinClient" "$build/bench/webkit_window_floor"; do
  [ -x "$program" ] || { echo "missing $program: build with TAMBLIN_BUILD_BENCH" >&2; exit 1; }
done

. bench/client_window.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/cold-start.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Milliseconds from the launch of "${@:2}" until its window named "$1" is
# viewable; the program is stopped then.
time_to_window() {
  local name=$1
  shift
  (
    use_private_home "$work/run"
    local start
    start=$(now_ms)
    "$@" >/dev/null 2>&1 &
    local pid=$!
    wait_for_main_window "$pid" "$name" >/dev/null || { kill "$pid" 2>/dev/null; exit 1; }
    local shown
    shown=$(now_ms)
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo $((shown - start))
  )
  rm -rf "$work/run"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

page="$PWD/pages/index.html"
: >"$work/floor"
: >"$work/client"
for run in $(seq 1 "$runs"); do
  floor=$(time_to_window webkit-window-floor "$build/bench/webkit_window_floor" "$page")
  client=$(time_to_window 风暴坦布 "$build/TamblinClient")
  echo "run $run: floor $floor ms, client $client ms"
  echo "$floor" >>"$work/floor"
  echo "$client" >>"$work/client"
done
floor=$(median <"$work/floor")
client=$(median <"$work/client")
awk -v c="$client" -v f="$floor" \
  'BEGIN { printf "median: client %s ms / floor %s ms = %.2f\n", c, f, c / f }'
