#!/usr/bin/env bash
# Runs one ctest test many times in a row with the machine loaded on purpose, to
# show that an end-to-end suite is red only for a real fault, on a busy machine too.
#
#   tests/e2e/under_load.sh [--runs N] [--stress N] [--cpus LIST] [--jobs N] BUILD_DIR TEST
#
#   --runs N     how many runs in a row (default 10); every run is counted, none
#                stops the others
#   --stress N   CPU hogs beside the runs (stress-ng --cpu N; default twice the
#                cores it may use; 0: none, for when other suites are the load)
#   --cpus LIST  the runs and the hogs on these cores only (taskset -c LIST), e.g.
#                0,1 for a 2-core machine
#   --jobs N     TEST is a pattern (ctest -R), and a run is every test it matches, N at a
#                time (ctest -j N): a whole suite, e.g. --jobs 4 build/web e2e_web_
#   TEST         the ctest name (an exact name, e.g. e2e_gtk or e2e_win32)
#
# Prints each run's result, time and the load average seen while it ran (the
# one-minute average, its lowest and highest), then the runs and failures. Each
# run's whole output (ctest -V) is kept in BUILD_DIR/logs/under-load/. Exits non-zero when any run
# failed. A developer's tool: ./scripts/test does not run it.
set -euo pipefail

runs=10
stress=
cpus=
jobs=
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --stress) stress=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --) shift; break ;;
    -*) echo "under_load.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 2 ]; then
  sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
build=$1
test=$2
case $runs in ''|*[!0-9]*) echo "under_load.sh: --runs takes a number, not '$runs'" >&2; exit 2 ;; esac
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "under_load.sh: $build is no configured build folder (no CTestTestfile.cmake)" >&2
  exit 2
fi
case $jobs in *[!0-9]*) echo "under_load.sh: --jobs takes a number, not '$jobs'" >&2; exit 2 ;; esac
# The test given is the one run (with --jobs, the tests it matches): refuse a name that
# ctest does not know.
if [ -n "$jobs" ]; then
  match=$test
  count=$(ctest --test-dir "$build" -N -R "$match" | sed -n 's/^Total Tests: //p')
  if [ "${count:-0}" -eq 0 ]; then
    echo "under_load.sh: $build has no test that matches $test (ctest --test-dir $build -N lists them)" >&2
    exit 2
  fi
else
  match="^${test}\$"
  if ! ctest --test-dir "$build" -N -R "$match" | grep -q "Total Tests: 1\$"; then
    echo "under_load.sh: $build has no test named $test (ctest --test-dir $build -N lists them)" >&2
    exit 2
  fi
fi
command -v stress-ng >/dev/null || { echo "under_load.sh: stress-ng is missing (apt-get install stress-ng)" >&2; exit 2; }

pin=()
if [ -n "$cpus" ]; then
  pin=(taskset -c "$cpus")
  cores=$("${pin[@]}" nproc)
else
  cores=$(nproc)
fi
: "${stress:=$(( 2 * cores ))}"

logs="$build/logs/under-load/$(printf %s "$test" | tr -c 'A-Za-z0-9_.\n-' _)-$(date +%Y%m%d-%H%M%S)"
mkdir -p "$logs"
samples="$logs/loadavg"

hog=
sampler=
stop_helpers() {
  # Only what this script started, by its process id.
  if [ -n "$hog" ]; then kill -TERM "$hog" 2>/dev/null || true; wait "$hog" 2>/dev/null || true; fi
  if [ -n "$sampler" ]; then kill -TERM "$sampler" 2>/dev/null || true; wait "$sampler" 2>/dev/null || true; fi
}
trap stop_helpers EXIT
trap 'exit 130' INT TERM

if [ "$stress" -gt 0 ]; then
  "${pin[@]}" stress-ng --cpu "$stress" --quiet >"$logs/stress-ng.log" 2>&1 &
  hog=$!
fi
# The one-minute load average every 5 s, with the time it was read.
( while :; do echo "$(date +%s) $(cut -d' ' -f1 /proc/loadavg)"; sleep 5; done ) >"$samples" &
sampler=$!

# One test's whole output; of a suite, the output of those that fail.
how=(-V)
[ -z "$jobs" ] || how=(-j "$jobs" --output-on-failure)
echo "under_load.sh: $test${jobs:+ (${count} tests, $jobs at a time)} in $build, $runs runs in a row, stress-ng --cpu $stress beside" \
     "${cpus:+(all on cores $cpus) }(logs: $logs)"
failures=0
times=()
for (( i = 1; i <= runs; i++ )); do
  began=$(date +%s)
  status=0
  "${pin[@]}" ctest --test-dir "$build" -R "$match" "${how[@]}" >"$logs/run-$i.log" 2>&1 || status=$?
  ended=$(date +%s)
  took=$(( ended - began ))
  times+=("$took")
  load=$(awk -v a="$began" -v b="$ended" '$1 >= a && $1 <= b { n++; s += $2; if (n == 1 || $2 < lo) lo = $2;
           if ($2 > hi) hi = $2 } END { if (n) printf "load %.1f (%.1f to %.1f)", s / n, lo, hi;
           else printf "load not read" }' "$samples")
  if [ $status -eq 0 ]; then
    result=passed
  else
    result="FAILED (exit $status)"
    failures=$(( failures + 1 ))
  fi
  # A question the Wine driver had to ask again: a helper that ended without a word.
  again=$(grep -c "ended without a word" "$logs/run-$i.log" || true)
  note=
  if [ "${again:-0}" -gt 0 ]; then note=", driver.exe ended without a word $again times"; fi
  echo "run $i/$runs: $result in $took s, $load$note"
  if [ $status -ne 0 ]; then
    # What failed, in a line or a few: the scenarios' own words.
    grep -E '^([0-9]+: )?(FAIL |[0-9]+ passed, [0-9]+ failed)|Timeout|\*\*\*' "$logs/run-$i.log" | sed 's/^/    /' | head -20 || true
  fi
done
total=0
for t in "${times[@]}"; do total=$(( total + t )); done
echo "under_load.sh: $test in $build: $runs runs, $failures failed, $(( total / runs )) s a run on average" \
     "(each: ${times[*]} s)"
[ $failures -eq 0 ]
