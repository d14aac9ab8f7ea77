#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz/) in build-fuzz/ and runs each for SECONDS (default 30),
# starting from its seed corpus in fuzz/corpus/<name>/ (regression cases included) with its
# dictionary fuzz/dict/<name>.dict when there is one. New inputs go to build-fuzz/corpus/<name>/,
# never into the repository. A crash, a sanitizer report, a broken property, a leak or a hang
# fails the run; the reproducer is written to build-fuzz/artifacts/ and printed in base64.
#   scripts/fuzz.sh [SECONDS] [NAME...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
shift || true
jobs=$(nproc)
build_dir=build-fuzz

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVALEN_SANITIZE=address \
  -DMORVALEN_FUZZ=ON -DMORVALEN_BUILD_TESTS=OFF -DMORVALEN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" -j "$jobs" --target fuzzers

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for binary in "$build_dir"/fuzz/fuzz_*; do
    name="${binary##*/fuzz_}"
    [ -d "fuzz/corpus/$name" ] && names+=("$name")
  done
fi

# The harnesses write their files below TMPDIR: a memory-backed folder keeps the file syncs of
# the preference file cheap.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}"
# UndefinedBehaviorSanitizer aborts, so that libFuzzer's crash handler keeps the input.
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:abort_on_error=1:${UBSAN_OPTIONS:-}"

failed=()
mkdir -p "$build_dir/artifacts"
for name in "${names[@]}"; do
  work="$build_dir/corpus/$name"
  mkdir -p "$work"
  options=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 -print_final_stats=1
           -artifact_prefix="$build_dir/artifacts/$name-")
  [ -f "fuzz/dict/$name.dict" ] && options+=(-dict="fuzz/dict/$name.dict")
  echo "=== fuzz_$name for ${seconds} s"
  log="$build_dir/artifacts/$name.log"
  if "$build_dir/fuzz/fuzz_$name" "${options[@]}" "$work" "fuzz/corpus/$name" >"$log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done )' "$log" || true
  else
    failed+=("$name")
    # The report and the reproducer: the harness's own message, the sanitizer's report and the
    # input that caused it.
    grep -vE '^#[0-9]+\s+(NEW|REDUCE|pulse|RELOAD)' "$log" | tail -n 80
    for artifact in "$build_dir/artifacts/$name-"*; do
      [ -f "$artifact" ] || continue
      case "$artifact" in *.log) continue ;; esac
      size=$(stat -c %s "$artifact")
      echo "--- reproducer $artifact ($size bytes; base64 of the first 16 KiB at most):"
      head -c 16384 "$artifact" | base64
    done
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "Fuzzing failed: ${failed[*]}"
  exit 1
fi
echo "Every harness ran ${seconds} s without a finding."
