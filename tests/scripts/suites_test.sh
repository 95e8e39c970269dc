#!/usr/bin/env bash
# The scripts' suites, tried on a tiny CTest project of the test's own: a suite whose
# test fails ends the output with the suite, the failed test and where to read why; a
# command that fails inside a suite is named (not a filter it was piped through); a
# suite that passes says so; and on a small machine suites take turns.
set -euo pipefail
tree=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check WHAT CONDITION...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}

# A copy of the scripts' library in a tree of its own, with a CTest project in it.
mkdir -p "$work/tree/scripts" "$work/tree/tests/support" "$work/tree/project"
cp -r "$tree/scripts/lib.sh" "$tree/scripts/lib" "$work/tree/scripts/"
cat >"$work/tree/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(Tiny NONE)
enable_testing()
add_test(NAME passes COMMAND true)
# Its output holds a list of failed tests of its own (as a test of these scripts' does).
add_test(NAME breaks COMMAND sh -c "echo the reason it broke; printf 'The following tests FAILED:\\n\\t  7 - inner (Failed)\\n'; exit 3")
CMAKE
cmake -S "$work/tree/project" -B "$work/tree/build/failing" >/dev/null
sed '/breaks/d' "$work/tree/project/CMakeLists.txt" >"$work/tree/project/CMakeLists.ok"
mkdir -p "$work/tree/project-ok" && mv "$work/tree/project/CMakeLists.ok" "$work/tree/project-ok/CMakeLists.txt"
cmake -S "$work/tree/project-ok" -B "$work/tree/build/passing" >/dev/null

cat >"$work/tree/run.sh" <<'SH'
set -euo pipefail
source "$(dirname "$0")/scripts/lib.sh"
stop_on_error
stops_early() { echo before; false; echo after; }
# The first suite is still running when the second is started: it ends only once the run
# has said that the second waits (or after a minute, and then the check below fails),
# however slowly a busy machine runs the script in between.
until_second_waits() {
  local i
  for i in $(seq 600); do
    grep -q 'suite bad waits' "$RUN_OUTPUT" && break
    sleep 0.1
  done
  ctest_suite build/passing
}
start_suite good until_second_waits
start_suite bad ctest_suite build/failing
start_suite early stops_early
wait_suites
SH
status=0
RUN_OUTPUT="$work/out" SORVANTA_SUITES=1 bash "$work/tree/run.sh" >"$work/out" 2>&1 || status=$?
tail_of() { tail -n 3 "$work/out"; }

check "a failed suite fails the run" [ "$status" -ne 0 ]
check "the passing suite passed" grep -q '^== suite good: passed' "$work/out"
check "the last lines name the failed suite, its failed test and its log" \
  grep -qx '== FAILED: suite bad: the tests breaks (its log: build/logs/bad.log)' <(tail_of)
check "a command that fails in a suite is named" \
  grep -qx '== FAILED: suite early: "false" exited with status 1 (run.sh, line 4) (its log: build/logs/early.log)' <(tail_of)
check "the log holds the failed test's output" grep -q 'the reason it broke' "$work/tree/build/logs/bad.log"
check "ctest's status is told, not a filter's" grep -q 'FAILED: ctest in build/failing exited with status 8' "$work/tree/build/logs/bad.log"
check "the code after the failure did not run" bash -c "! grep -q after '$work/tree/build/logs/early.log'"
check "with one suite at a time, the next one waited" grep -q 'suite bad waits for one of the 1 running to end' "$work/out"
check "waiting asked the shell only of suites it still runs" bash -c "! grep -q 'no such job' '$work/out'"

if [ $failures -ne 0 ]; then
  echo "---- the run's output ----"; cat "$work/out"
  exit 1
fi
