#!/usr/bin/env bash
# Runs every test of a built tree: unit tests and end-to-end suites under one virtual X screen; the same
# again built with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan); the OSC receiver's tests
# with ThreadSanitizer (build-tsan); then the fuzz targets (a clang build, build-fuzz) for a bounded time,
# FUZZ_SECONDS in all, from the checked-in corpora.
#
# Tests run side by side, TEST_JOBS at once (2 unless given): the end-to-end suites mostly wait on the instrument,
# its peers and the clock, and each has a screen, ports and folders of its own (tests/e2e/CMakeLists.txt says which
# share something and run apart). The three other builds compile meanwhile on the CPU time the normal pass leaves
# idle (SCHED_IDLE: a suite never waits for them), and their log is shown only when one fails. The suites that
# judge timing (the soaks' memory and frame times among them) wait until those builds are done: even on idle CPU
# time a build costs a frame some milliseconds.
set -euo pipefail
build_dir=${1:-build}
fuzz_seconds=${FUZZ_SECONDS:-60}
jobs=$(nproc)
test_jobs=${TEST_JOBS:-2}
cd "$(dirname "$0")/.."
# A test that cannot run here (no display, a tool missing, a port taken) fails instead of skipping: a run that
# checked nothing must not pass for one that checked everything.
export LUMEN_REQUIRE_DISPLAY=1

on_virtual_screen() { xvfb-run -a -s "-screen 0 1024x768x24" "$@"; }

build_variants() {
  set -e
  cmake -S . -B build-asan -DLUMEN_SANITIZE=ON -DLUMEN_BENCH=OFF >/dev/null
  cmake --build build-asan -j "$jobs"
  cmake -S . -B build-tsan -DLUMEN_TSAN=ON >/dev/null
  cmake --build build-tsan -j "$jobs"
  cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DLUMEN_FUZZ=ON -DLUMEN_BENCH=OFF >/dev/null
  cmake --build build-fuzz --target fuzz_osc_datagram fuzz_control_datagram fuzz_record_file -j "$jobs"
}
export -f build_variants
export jobs
variants_log=$(mktemp)
# A process group of their own, so that a failed pass stops the builds with it.
chrt --idle 0 setsid bash -c build_variants >"$variants_log" 2>&1 &
variants=$!
trap 'kill -- -"$variants" 2>/dev/null || true; rm -f "$variants_log"' EXIT

on_virtual_screen ctest --test-dir "$build_dir" --output-on-failure --timeout 600 -j "$test_jobs" --label-exclude quiet

echo "waiting for the sanitized and fuzzing builds"
if ! wait "$variants"; then
  tail -n 80 "$variants_log"
  echo "a sanitized or fuzzing build failed (its log above)"
  exit 1
fi
echo "the suites that judge timing, the soaks among them, one at a time on a quiet machine"
on_virtual_screen ctest --test-dir "$build_dir" --output-on-failure --timeout 900 --label-regex quiet

echo "unit and end-to-end tests built with AddressSanitizer and UndefinedBehaviorSanitizer"
sanitized() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:check_initialization_order=1 \
    LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    on_virtual_screen ctest --test-dir build-asan --output-on-failure --timeout 900 -j "$test_jobs" "$@"
}
# LeakSanitizer's own tracer, which stops every thread at exit to look for leaks, now and then crashes
# ("Tracer caught signal 11", then "LeakSanitizer has encountered a fatal error") after a test has passed. That
# is the sanitizer's fault, not a leak (a leak reads "detected memory leaks"), so then the failed tests run once more.
status=0
sanitized 2>&1 | tee build-asan/ctest.log || status=$?
if [ "$status" -ne 0 ]; then
  grep -q "LeakSanitizer has encountered a fatal error" build-asan/ctest.log || exit "$status"
  echo "LeakSanitizer's tracer crashed: the failed tests once more"
  sanitized --rerun-failed
fi

echo "OSC unit tests built with ThreadSanitizer"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$test_jobs"

ctest --test-dir build-fuzz -R '^fuzz_' --output-on-failure

new_inputs=$(mktemp -d)
trap 'rm -rf "$new_inputs" "$variants_log"' EXIT

# fuzz TARGET SECONDS CORPUS [OPTION...]: fails when the fuzzer stops with an error or leaves failing inputs,
# which are kept in build-fuzz/findings/TARGET to become regression files of the corpus once fixed.
fuzz() {
  local target=$1 seconds=$2 corpus=$3
  shift 3
  local found="build-fuzz/findings/$target" log="$new_inputs/$target.log" status=0
  rm -rf "$found" && mkdir -p "$found" "$new_inputs/$target"
  echo "fuzzing $target for ${seconds}s"
  "build-fuzz/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$found/" "$@" \
    "$new_inputs/$target" "$corpus" >"$log" 2>&1 || status=$?
  grep -aE "^(stat::number_of_executed_units|stat::peak_rss_mb|Done|==[0-9]+==ERROR|SUMMARY)" "$log" || true
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$found")" ]; then
    tail -n 60 "$log"
    echo "$target failed (exit status $status); failing inputs in $found: $(ls -A "$found")"
    return 1
  fi
}

failed=0
fuzz fuzz_osc_datagram $((fuzz_seconds / 3)) tests/fuzz/corpus/osc || failed=1
fuzz fuzz_control_datagram $((fuzz_seconds / 3)) tests/fuzz/corpus/control -dict=tests/fuzz/control.dict || failed=1
fuzz fuzz_record_file $((fuzz_seconds - 2 * (fuzz_seconds / 3))) tests/fuzz/corpus/record || failed=1
exit "$failed"
