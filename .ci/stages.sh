# Stage timing for .ci/run (sourced). `stage NAME COMMAND...` runs one stage and prints its wall
# time and the machine's 1-minute load when it ends; a failing stage prints its table and ends
# the run with the stage's status. `stage_table` prints every stage's time and the total.

stage_names=()
stage_seconds=()

stage_load() { cut -d' ' -f1 /proc/loadavg; }

stage_table() {
  local total=0 i
  echo "=== CI stages (wall time)"
  for i in "${!stage_names[@]}"; do
    printf '%-40s %4d min %02d s\n' "${stage_names[$i]}" $((stage_seconds[i] / 60)) $((stage_seconds[i] % 60))
    total=$((total + stage_seconds[i]))
  done
  printf '%-40s %4d min %02d s\n' "total" $((total / 60)) $((total % 60))
}

stage() {
  local name="$1" start status=0
  shift
  echo "=== stage: $name (load $(stage_load), $(date -u +%H:%M:%S) UTC)"
  start=$(date +%s)
  "$@" || status=$?
  stage_names+=("$name")
  stage_seconds+=($(($(date +%s) - start)))
  echo "=== stage: $name took ${stage_seconds[-1]} s (load $(stage_load))"
  if [ "$status" -ne 0 ]; then
    echo "=== stage failed with status $status: $name"
    stage_table
    exit "$status"
  fi
}
