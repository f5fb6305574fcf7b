# Sourced by scripts/test and scripts/test-windows: each suite's ctest writes
# a JUnit report into one folder, and the script that made the folder ends
# with one summary of them all, whatever stopped it.
#
# own_test_results DIR: makes DIR the results folder, unless a calling script
# already gave one (TAVRIN_TEST_RESULTS); the one that makes it prints the
# summary on exit of the suites named with expect_suite.
tavrin_suites=()
tavrin_owns_results=no
own_test_results() {
  if [ -z "${TAVRIN_TEST_RESULTS:-}" ]; then
    rm -rf "$1"
    mkdir -p "$1"
    TAVRIN_TEST_RESULTS=$(cd "$1" && pwd)
    export TAVRIN_TEST_RESULTS
    tavrin_owns_results=yes
    trap print_test_summary EXIT
  fi
}
# expect_suite FILE LABEL: a suite the summary reports, run or not.
expect_suite() { tavrin_suites+=("$1|$2"); }
# run_suite FILE CTEST-ARGUMENT...: ctest, its report in FILE.xml.
run_suite() {
  local file=$1
  shift
  ctest "$@" --output-junit "$TAVRIN_TEST_RESULTS/$file.xml"
}

# The count of one attribute of the report's testsuite element.
junit_count() { sed -n "s/^[[:space:]]*$1=\"\([0-9]*\)\".*/\1/p" "$2" | head -n 1; }

# print_test_summary [STATUS]: returns STATUS (by default the last command's).
print_test_summary() {
  local status=${1:-$?}
  [ "$tavrin_owns_results" = yes ] || return "$status"
  local entry file label report tests failures skipped disabled passed
  local total_passed=0 total_failed=0 total_skipped=0 not_run=no
  echo
  echo "==== Test summary ===="
  for entry in "${tavrin_suites[@]}"; do
    file=${entry%%|*}
    label=${entry#*|}
    report=$TAVRIN_TEST_RESULTS/$file.xml
    if [ ! -s "$report" ]; then
      printf '%-18s not run\n' "$label"
      not_run=yes
      continue
    fi
    tests=$(junit_count tests "$report")
    failures=$(junit_count failures "$report")
    skipped=$(junit_count skipped "$report")
    disabled=$(junit_count disabled "$report")
    skipped=$((${skipped:-0} + ${disabled:-0}))
    passed=$((${tests:-0} - ${failures:-0} - skipped))
    printf '%-18s %s passed, %s failed, %s skipped\n' "$label" "$passed" "${failures:-0}" "$skipped"
    # The names of those that failed or did not run.
    grep -o '<testcase name="[^"]*"[^>]*status="\(fail\|notrun\|disabled\)"' "$report" |
      sed -e 's/^<testcase name="\([^"]*\)".*status="\([a-z]*\)"/    \2: \1/' -e 's/  # GetParam.*//' || true
    total_passed=$((total_passed + passed))
    total_failed=$((total_failed + ${failures:-0}))
    total_skipped=$((total_skipped + skipped))
  done
  if [ "$not_run" = yes ]; then echo "(a suite not run: an earlier step failed, see above)"; fi
  echo "Total: $total_passed passed, $total_failed failed, $total_skipped skipped"
  return "$status"
}
