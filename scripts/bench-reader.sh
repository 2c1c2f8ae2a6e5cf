#!/usr/bin/env bash
# Times loading a conference of 50,000 messages (or the count given) into the message list
# and paging through it with Next, on a generated packet. Builds the normal flavour first.
#
#   bash scripts/bench-reader.sh [MESSAGES] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh normal >/dev/null
exec build/tests/reader/bench_reader "$@"
