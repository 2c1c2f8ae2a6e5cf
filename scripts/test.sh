#!/usr/bin/env bash
# Installs what is missing, checks the format of the sources, builds the normal and the
# sanitizer flavour and runs every test (unit, headless window, end-to-end in tmux) in
# both; then builds the fuzz targets (clang) and runs each over its corpus.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh || exit 1
export LANG=C.UTF-8 LC_ALL=C.UTF-8
jobs=$(nproc 2>/dev/null || echo 2)
status=0
bash scripts/check-format.sh || status=1
for flavour in normal sanitize fuzz; do
  bash scripts/build.sh "$flavour" || exit 1
done
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for dir in build build-san build-fuzz; do
  echo "=== ctest in $dir ==="
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300 || status=1
done
if [ "$status" -eq 0 ]; then echo "ALL TESTS PASSED"; else echo "SOME TESTS FAILED"; fi
exit "$status"
