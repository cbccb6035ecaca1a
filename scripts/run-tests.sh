#!/usr/bin/env bash
# Runs every test of a built tree under one virtual X screen: unit tests, end-to-end suites, fuzzing.
set -euo pipefail
build_dir=${1:-build}
cd "$(dirname "$0")/.."

xvfb-run -a -s "-screen 0 1024x768x24" \
  ctest --test-dir "$build_dir" --output-on-failure --timeout 600
