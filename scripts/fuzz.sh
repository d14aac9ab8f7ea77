#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz/) in build-address/ (the instrumented build that
# scripts/test.sh --sanitize address runs the tests of) and runs each for SECONDS (default 30),
# starting from its seed corpus in fuzz/corpus/<name>/ (regression cases included) with its
# dictionary fuzz/dict/<name>.dict when there is one. As many harnesses run at once as there are
# cores (at most 4). New inputs go to build-address/corpus/<name>/, never into the repository. A
# crash, a sanitizer report, a broken property, a leak or a hang fails the run; the reproducer is
# written to build-address/artifacts/ and printed in base64.
#   scripts/fuzz.sh [SECONDS] [NAME...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/configure.sh

seconds="${1:-30}"
shift || true
jobs=$(nproc)
parallel=$((jobs < 4 ? jobs : 4))

configure_build address >/dev/null
cmake --build "$build_dir" -j "$jobs" --target fuzzers
echo "=== fuzzers built in $SECONDS s"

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

mkdir -p "$build_dir/artifacts"
rm -f "$build_dir/artifacts/"*.status

# Runs one harness; its output goes to artifacts/<name>.log and its exit status to
# artifacts/<name>.status.
run_harness() {
  local name="$1" work="$build_dir/corpus/$1" status=0
  mkdir -p "$work"
  local options=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 -print_final_stats=1
                 -artifact_prefix="$build_dir/artifacts/$name-")
  [ -f "fuzz/dict/$name.dict" ] && options+=(-dict="fuzz/dict/$name.dict")
  local seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  "$build_dir/fuzz/fuzz_$name" "${options[@]}" "$work" "${seeds[@]}" \
    >"$build_dir/artifacts/$name.log" 2>&1 || status=$?
  echo "$status" >"$build_dir/artifacts/$name.status"
}

running=0
for name in "${names[@]}"; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  echo "=== fuzz_$name for ${seconds} s"
  run_harness "$name" &
  running=$((running + 1))
done
wait

failed=()
for name in "${names[@]}"; do
  log="$build_dir/artifacts/$name.log"
  echo "=== fuzz_$name"
  if [ "$(cat "$build_dir/artifacts/$name.status" 2>/dev/null)" = "0" ]; then
    grep -E '^(stat::number_of_executed_units|stat::new_units_added|Done )' "$log" || true
  else
    failed+=("$name")
    # The report and the reproducer: the harness's own message, the sanitizer's report and the
    # input that caused it.
    grep -vE '^#[0-9]+\s+(NEW|REDUCE|pulse|RELOAD)' "$log" | tail -n 80
    for artifact in "$build_dir/artifacts/$name-"*; do
      [ -f "$artifact" ] || continue
      case "$artifact" in *.log | *.status) continue ;; esac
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
