# Test suites run side by side, each in the background with its log in build/logs/.
#   start_suite NAME COMMAND...   starts it once fewer than suite_limit suites run
#   wait_suites                   waits for them all; prints each one's result, the end
#                                 of each failed one's log and, last, what failed and
#                                 where to read why; non-zero when any failed
# How many run at once follows the cores (half of them, two at least), so that on a
# small machine suites take turns instead of starving each other; SORVANTA_SUITES sets it.

suite_limit=${SORVANTA_SUITES:-$(( $(nproc) / 2 > 2 ? $(nproc) / 2 : 2 ))}
suite_names=() suite_pids=() suite_started=()

# The process ids of the suites that have not ended (left no status yet).
running_pids() {
  local i
  for i in "${!suite_names[@]}"; do
    [ -e "$here/build/logs/${suite_names[$i]}.status" ] || echo "${suite_pids[$i]}"
  done
}

suites_running() { running_pids | wc -l; }

start_suite() {
  local name=$1 running; shift
  mkdir -p "$here/build/logs"
  rm -f "$here/build/logs/$name.status"
  if [ "$(suites_running)" -ge "$suite_limit" ]; then
    say "suite $name waits for one of the $suite_limit running to end"
    # Only those still running: a suite waited for already is no job of the shell's any more.
    while [ "$(suites_running)" -ge "$suite_limit" ]; do
      mapfile -t running < <(running_pids)
      wait -n "${running[@]}" || true
    done
  fi
  say "suite $name started (log: build/logs/$name.log)"
  # The suite runs as the script does (stopping at a failure, which it names); its status
  # is kept beside its log.
  ( trap - ERR; set +e
    ( set -e; stop_on_error; "$@" ) >"$here/build/logs/$name.log" 2>&1
    echo $? >"$here/build/logs/$name.status" ) &
  suite_names+=("$name") suite_pids+=($!) suite_started+=("$(date +%s)")
}

wait_suites() {
  local i rc status=0 failed=()
  for i in "${!suite_pids[@]}"; do
    wait "${suite_pids[$i]}" 2>/dev/null || true
    rc=$(cat "$here/build/logs/${suite_names[$i]}.status" 2>/dev/null || echo "unknown (it left no status)")
    local took=$(( $(date +%s) - suite_started[i] ))
    if [ "$rc" = 0 ]; then
      say "suite ${suite_names[$i]}: passed (${took} s since it started)"
    else
      say "suite ${suite_names[$i]}: FAILED with status $rc (${took} s since it started)"
      failed+=("${suite_names[$i]}") status=1
    fi
  done
  for i in "${failed[@]}"; do
    say "---- build/logs/$i.log (the end) ----"
    tail -n 80 "$here/build/logs/$i.log"
  done
  for i in "${failed[@]}"; do
    say "FAILED: suite $i: $(failed_tests "$here/build/logs/$i.log") (its log: build/logs/$i.log)"
  done
  suite_names=() suite_pids=() suite_started=()
  return $status
}

# The tests a suite's log names as failed (ctest's closing list: the last one, as a failed
# test's own output, shown above it, may hold such a list too), or what stopped it.
failed_tests() {
  local tests
  tests=$(awk '/^The following tests FAILED:/ { n = 0; inside = 1; next }
               inside && /^[[:space:]]*[0-9]+ - / { sub(/^[[:space:]]*[0-9]+ - /, ""); sub(/ .*/, ""); names[++n] = $0; next }
               { inside = 0 }
               END { for (i = 1; i <= n; i++) printf "%s%s", (i > 1 ? ", " : ""), names[i] }' "$1")
  if [ -n "$tests" ]; then echo "the tests $tests"
  else grep -m1 '^== FAILED' "$1" | sed 's/^== FAILED: //' || echo "see the end of its log"
  fi
}

# ctest_suite DIR [ctest options...]: every test of that build, in parallel where they
# share nothing; a build with no tests at all is a failure, not a pass. Each failed
# test's output is in what this prints (the suite's log): DIR/Testing/Temporary/LastTest.log
# is the last ctest's of that build, which another suite's may have replaced by the end.
ctest_suite() {
  local dir=$1; shift
  echo "== tests in $dir"
  local rc=0
  # Only what is worth reading: no line for each test started or passed. The filter
  # never fails, so the status is ctest's.
  ctest --test-dir "$here/$dir" --output-on-failure --no-tests=error -j "${SORVANTA_TEST_JOBS:-$(nproc)}" "$@" 2>&1 |
    { grep -v -E '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed ' || true; } || rc=$?
  if [ $rc -ne 0 ]; then
    say "FAILED: ctest in $dir exited with status $rc (the failed tests and their output are above)"
    return $rc
  fi
}

# How many browser runs go side by side: half the cores, at least one.
web_jobs() {
  local cores
  cores=$(nproc)
  echo $(( cores > 1 ? cores / 2 : 1 ))
}
