#!/usr/bin/env bash
# Configures, builds and runs every test.
#   scripts/test.sh                    Release build in build/
#   scripts/test.sh --sanitize address AddressSanitizer + UndefinedBehaviorSanitizer in build-address/
#   scripts/test.sh --sanitize thread  ThreadSanitizer in build-thread/
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=""
if [ "${1:-}" = "--sanitize" ]; then sanitize="${2:?address or thread}"; fi

jobs=$(nproc)
if [ -z "$sanitize" ]; then
  build_dir=build
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
else
  build_dir="build-$sanitize"
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMORVALEN_SANITIZE="$sanitize" -DMORVALEN_BUILD_BENCH=OFF
fi
cmake --build "$build_dir" -j "$jobs"
if [ "$sanitize" = "thread" ]; then
  # A longer history lets the checker restore the stacks of writes made long before the report,
  # so that those made on the pool's threads are recognised as the pool's.
  export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp history_size=7 ${TSAN_OPTIONS:-}"
fi
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
