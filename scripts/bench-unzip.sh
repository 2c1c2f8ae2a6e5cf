#!/usr/bin/env bash
# Times our pkunzip against Info-ZIP's unzip on one text-like mail packet (about 50 MB of
# MESSAGES.DAT, zipped by Info-ZIP zip), taking turns, and prints the ratio.
#
#   bash scripts/bench-unzip.sh [BUILD_DIR]     (default build/; BENCH_MB, BENCH_RUNS)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
size_mb=${BENCH_MB:-50}
runs=${BENCH_RUNS:-7}
pkunzip="$build/tools/pkunzip"

if [ ! -x "$pkunzip" ]; then
  bash scripts/build.sh normal >/dev/null
  pkunzip=build/tools/pkunzip
fi
for tool in zip unzip awk; do
  command -v "$tool" >/dev/null || { echo "bench-unzip: $tool is needed" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-unzip-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"

# Mail-like text: words in lines of about 70 characters, CRLF, from a fixed seed.
awk -v bytes=$((size_mb * 1024 * 1024)) 'BEGIN {
  srand(1)
  n = split("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor " \
            "incididunt ut labore et dolore magna aliqua the board reply mail packet sysop " \
            "message conference upload download node echo net area users welcome bulletin", w, " ")
  total = 0; line = ""
  while (total < bytes) {
    line = line w[int(rand() * n) + 1] " "
    if (length(line) > 70) { printf "%s\r\n", line; total += length(line) + 2; line = "" }
  }
}' > "$work/src/MESSAGES.DAT"
printf 'Bench Board\r\nNowhere\r\n' > "$work/src/CONTROL.DAT"
head -c 5000 /dev/zero > "$work/src/PERSONAL.NDX"
(cd "$work/src" && zip -q "$work/BENCH.QWK" CONTROL.DAT MESSAGES.DAT PERSONAL.NDX)

now_ns() { date +%s%N; }
# One timed run into a fresh directory; prints milliseconds.
timed() {
  local out=$1; shift
  rm -rf "$out" && mkdir "$out"
  local t0 t1
  t0=$(now_ns)
  "$@" >/dev/null
  t1=$(now_ns)
  echo $(((t1 - t0) / 1000000))
}

ours=() theirs=()
for ((i = 0; i < runs; i++)); do
  ours+=("$(timed "$work/a" "$pkunzip" "$work/BENCH.QWK" -o "$work/a/")")
  theirs+=("$(timed "$work/b" unzip -o -q "$work/BENCH.QWK" -d "$work/b")")
done
cmp -s "$work/a/MESSAGES.DAT" "$work/b/MESSAGES.DAT" || { echo "bench-unzip: outputs differ" >&2; exit 1; }

best() { printf '%s\n' "$@" | sort -n | head -n 1; }
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

packet=$(stat -c %s "$work/BENCH.QWK")
data=$(stat -c %s "$work/src/MESSAGES.DAT")
printf 'packet: %d bytes zipped, MESSAGES.DAT %d bytes; %d runs each, taking turns\n' \
  "$packet" "$data" "$runs"
printf '%-18s %8s %8s\n' "" "best ms" "median"
printf '%-18s %8d %8d\n' "pkunzip -o" "$(best "${ours[@]}")" "$(median "${ours[@]}")"
printf '%-18s %8d %8d\n' "unzip -o" "$(best "${theirs[@]}")" "$(median "${theirs[@]}")"
awk -v a="$(best "${ours[@]}")" -v b="$(best "${theirs[@]}")" -v c="$(median "${ours[@]}")" \
  -v d="$(median "${theirs[@]}")" 'BEGIN {
  printf "ratio pkunzip/unzip: %.2f (best), %.2f (median)\n", a / (b ? b : 1), c / (d ? d : 1)
}'
