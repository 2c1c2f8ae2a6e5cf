#!/usr/bin/env bash
# Times the conference table step on a generated packet of 100,000 messages in 200
# conferences beside one sequential read of its MESSAGES.DAT, in the same run, with the
# other steps of opening (personal mail, index files made, unpacking with pkunzip);
# then the same with the conferences mixed in MESSAGES.DAT, and the loading of one
# conference of 50,000 messages.
#
#   bash scripts/bench-packet.sh [BUILD_DIR]     (default build/; BENCH_RUNS, BENCH_MESSAGES)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${BENCH_RUNS:-5}
messages=${BENCH_MESSAGES:-100000}

if [ ! -x "$build/tools/qwkgen" ] || [ ! -x "$build/tests/bench/bench_packet" ]; then
  bash scripts/build.sh normal >/dev/null
  build=build
fi
qwkgen="$build/tools/qwkgen"
bench="$build/tests/bench/bench_packet"
pkunzip="$build/tools/pkunzip"

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-packet-XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "== $messages messages in 200 conferences, grouped by conference"
"$qwkgen" -q -c 200 -m "$messages" -p 2000 --votes 500 "$work/BIG.QWK"
"$qwkgen" -q -c 200 -m "$messages" -p 2000 --votes 500 --unpacked "$work/big"
"$bench" --runs "$runs" --unzip "$pkunzip" "$work/BIG.QWK" "$work/big"
rm -rf "$work/big" "$work/BIG.QWK"

echo
echo "== the same, conferences mixed in MESSAGES.DAT"
"$qwkgen" -q -c 200 -m "$messages" -p 2000 --votes 500 --interleave --unpacked "$work/mixed"
"$bench" --runs "$runs" "$work/mixed"
rm -rf "$work/mixed"

echo
echo "== one conference of 50,000 messages"
"$qwkgen" -q -c 1 --no-email --numbering sequential -m 50000 --unpacked "$work/one"
"$bench" --runs "$runs" --conference 1 "$work/one"
