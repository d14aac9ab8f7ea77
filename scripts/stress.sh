#!/usr/bin/env bash
# The many-thread tests of the host (tests/host/StressTest.cpp, SharedWorkTest.cpp) alone, under a sanitizer:
#   scripts/stress.sh address   AddressSanitizer + UndefinedBehaviorSanitizer in build-address/
#                               (the build of scripts/test.sh --sanitize address and scripts/fuzz.sh)
#   scripts/stress.sh thread    ThreadSanitizer in build-thread/
# Builds only the test's program and what it needs. (scripts/test.sh --sanitize address runs it
# among every other test.) Under ThreadSanitizer it first runs the race canary, which fails when
# the checker cannot see a race between the rows of a compute function.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/configure.sh

sanitize="${1:?address or thread}"
configure_build "$sanitize" >/dev/null
targets=(host_stress_tests)
[ "$sanitize" = "thread" ] && targets+=(shaders_race_canary_tests)
cmake --build "$build_dir" -j "$(nproc)" --target "${targets[@]}"
if [ "$sanitize" = "thread" ]; then
  export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp history_size=7 halt_on_error=1 ${TSAN_OPTIONS:-}"
  "$build_dir/tests/shaders/shaders_race_canary_tests"
fi
"$build_dir/tests/host/host_stress_tests"
