#!/usr/bin/env bash
# Runs the fuzz targets in parallel for a while: scripts/fuzz.sh [TARGET] [SECONDS].
# TARGET is one of tests/fuzz/corpus/* (all when omitted or "all"); SECONDS per target
# (default 600). Each target starts from its corpus in the repository and from what
# earlier runs found (build-fuzz/found/TARGET/, kept between runs). An input that crashes,
# leaks or hangs is copied into the repository's corpus as a regression input, so that
# the tests fail on it until the fault is fixed. At the end each target's executions and
# coverage are printed. With FUZZ_MERGE=1 the inputs that add coverage are merged into the
# repository's corpus as well (keep it small: look at what comes in).
set -uo pipefail
cd "$(dirname "$0")/.."
target=${1:-all}
seconds=${2:-600}
bash scripts/build.sh fuzz >/dev/null || exit 1
top=$PWD
bin=$top/build-fuzz/tests/fuzz
corpora=$top/tests/fuzz/corpus
if [ "$target" = all ]; then
  targets=$(ls "$corpora")
else
  [ -d "$corpora/$target" ] || { echo "no such target: $target (see tests/fuzz/corpus/)" >&2; exit 2; }
  targets=$target
fi
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
pids=()
for t in $targets; do
  found=$top/build-fuzz/found/$t
  artifacts=$top/build-fuzz/artifacts/$t
  rm -rf "$artifacts"
  mkdir -p "$found" "$artifacts"
  (cd "$artifacts" && exec "$bin/fuzz_$t" -max_total_time="$seconds" -timeout=20 \
     -rss_limit_mb=2048 -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$artifacts/" \
     "$found" "$corpora/$t" >"$top/build-fuzz/fuzz-$t.log" 2>&1) &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p"; done

status=0
printf '%-14s %12s %8s %8s %s\n' target executions cov ft findings
for t in $targets; do
  log=build-fuzz/fuzz-$t.log
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' <<<"$last" | grep -o '[0-9]*')
  ft=$(grep -o 'ft: [0-9]*' <<<"$last" | grep -o '[0-9]*')
  n=0
  for a in build-fuzz/artifacts/$t/*; do
    [ -f "$a" ] || continue
    n=$((n + 1))
    cp "$a" "$corpora/$t/$(basename "$a")"
  done
  [ "$n" -gt 0 ] && status=1
  printf '%-14s %12s %8s %8s %s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$n"
  if [ "${FUZZ_MERGE:-0}" = 1 ]; then
    (cd build-fuzz && "$bin/fuzz_$t" -merge=1 -close_fd_mask=1 "$corpora/$t" \
       "$top/build-fuzz/found/$t" >/dev/null 2>&1)
  fi
done
if [ "$status" -ne 0 ]; then
  echo "Findings were copied into tests/fuzz/corpus/ (see build-fuzz/fuzz-TARGET.log); fix them."
fi
exit "$status"
