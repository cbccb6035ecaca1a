#!/usr/bin/env bash
# Runs every test of a built tree: unit tests and end-to-end suites under one virtual X screen, then
# the fuzz targets (a clang build) for a bounded time from the checked-in corpus.
set -euo pipefail
build_dir=${1:-build}
fuzz_seconds=${FUZZ_SECONDS:-60}
cd "$(dirname "$0")/.."

xvfb-run -a -s "-screen 0 1024x768x24" \
  ctest --test-dir "$build_dir" --output-on-failure --timeout 600

echo "fuzzing the OSC receive path for ${fuzz_seconds}s"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DLUMEN_FUZZ=ON -DLUMEN_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzz_osc_datagram -j "$(nproc)"
ctest --test-dir build-fuzz -R '^fuzz_' --output-on-failure
findings=$(mktemp -d)
trap 'rm -rf "$findings"' EXIT
build-fuzz/tests/fuzz/fuzz_osc_datagram -max_total_time="$fuzz_seconds" -print_final_stats=1 \
  -artifact_prefix="$findings/" "$findings" tests/fuzz/corpus/osc 2>&1 | grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|Done|==[0-9]+==ERROR)" || true
if ls "$findings"/crash-* "$findings"/leak-* "$findings"/timeout-* >/dev/null 2>&1; then
  echo "the fuzzer found failing inputs:" "$findings"/crash-* "$findings"/leak-* "$findings"/timeout-* 2>/dev/null
  exit 1
fi
