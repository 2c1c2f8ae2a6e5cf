#!/usr/bin/env bash
# Times the new files window on a NEWFILES.DAT of 24,000 lines (or the count given):
# opening it, Ctrl+End, and scrolling by lines and pages with the screen drawn after each
# key. Builds the normal flavour first.
#
#   bash scripts/bench-newfiles.sh [LINES] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh normal >/dev/null
exec build/tests/aux/bench_newfiles "$@"
