#!/usr/bin/env bash
# Configures, builds and runs every test.
#   scripts/test.sh                    Release build in build/ (then the tests labelled vector_forms
#                                      again with MORVALEN_NARROW_VECTORS=1)
#   scripts/test.sh --sanitize address AddressSanitizer + UndefinedBehaviorSanitizer in build-address/
#                                      (the build that scripts/fuzz.sh uses too)
#   scripts/test.sh --sanitize thread  ThreadSanitizer in build-thread/
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/configure.sh

sanitize=""
if [ "${1:-}" = "--sanitize" ]; then sanitize="${2:?address or thread}"; fi

jobs=$(nproc)
configure_build "$sanitize"
cmake --build "$build_dir" -j "$jobs"
echo "=== $build_dir built in $SECONDS s"
if [ "$sanitize" = "thread" ]; then
  # A longer history lets the checker restore the stacks of writes made long before the report,
  # so that those made on the pool's threads are recognised as the pool's.
  export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp history_size=7 ${TSAN_OPTIONS:-}"
fi
tests_start=$SECONDS
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
echo "=== tests of $build_dir ran in $((SECONDS - tests_start)) s"
if [ -z "$sanitize" ]; then
  # The programs of the vector loops again, in their AVX2 forms: on a processor with AVX-512 the
  # run above took the AVX-512 forms wherever there is one.
  narrow_start=$SECONDS
  MORVALEN_NARROW_VECTORS=1 ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "$jobs" \
    -L vector_forms
  echo "=== tests of $build_dir with MORVALEN_NARROW_VECTORS=1 ran in $((SECONDS - narrow_start)) s"
fi
