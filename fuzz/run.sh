#!/usr/bin/env bash
# Runs every fuzz target of the "fuzz" preset for a bounded time from its
# committed seed corpus; the corpus it grows goes into a scratch directory.
# Usage: fuzz/run.sh [seconds per target (10)] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(config_fuzz packet_walk_fuzz path_fuzz run_fuzz text_fuzz wildcard_fuzz)

[ -x build-fuzz/fuzz/config_fuzz ] || cmake --workflow --preset fuzz >/dev/null
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorquelin-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1"
status=0
for target in "${targets[@]}"; do
  mkdir -p "$scratch/$target"
  log=$scratch/$target.log
  if build-fuzz/fuzz/"$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$scratch/$target-" "$scratch/$target" "fuzz/corpus/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$target: ${runs:-?} inputs, no finding"
  else
    status=1
    echo "$target: FINDING"
    tail -40 "$log"
    mkdir -p fuzz/findings
    cp "$scratch/$target"-* fuzz/findings/ 2>/dev/null || true
  fi
done
exit $status
