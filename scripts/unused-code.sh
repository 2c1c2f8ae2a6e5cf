#!/usr/bin/env bash
# Lists the functions of the project's own sources that none of the five programs keeps:
# it builds tallpost, nodecvt, pkzip, pkunzip and qwkgen into build-gc/ with every function in
# a section of its own, lets the linker drop the sections nothing reaches (the dropped ones
# are written to build-gc/gc-sections.log), and prints each function that stands in an
# object of the project but in none of the programs, demangled, with its file and line.
# Built without optimisation, so that a function inlined where it is called is not taken
# for an unused one. The headless back end counts as a program: the windows run on it in
# the tests and the fuzz targets, and what it calls of the toolkit is its interface.
# Exits 1 when it finds any.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dir=build-gc
jobs=$(nproc 2>/dev/null || echo 2)
programs=(app/tallpost nodecvt/nodecvt tools/pkzip tools/pkunzip tools/qwkgen)

cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DTALLPOST_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-ffunction-sections -fdata-sections" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,--gc-sections,--print-gc-sections" >/dev/null
for p in "${programs[@]}"; do rm -f "$dir/$p"; done
cmake --build "$dir" -j "$jobs" --target tallpost nodecvt pkzip pkunzip qwkgen tp_ui_headless \
  >"$dir/build.log" 2>&1 || {
  cat "$dir/build.log" >&2
  exit 2
}
grep 'removing unused section' "$dir/build.log" >"$dir/gc-sections.log" || true

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every text symbol some program kept, and what the headless back end defines and calls.
{
  for p in "${programs[@]}"; do
    nm --defined-only "$dir/$p" | awk '$2 ~ /^[TtWw]$/ { print $3 }'
  done
  find "$dir/ui/headless" -name '*.o' -exec nm {} + | awk '{ print $NF }'
} | LC_ALL=C sort -u >"$work/kept"

# Every text symbol the project's objects define, with the source line it comes from;
# inline functions and templates of the system's headers are left out by that line.
find "$dir" -name '*.o' -path '*/CMakeFiles/*' -print0 |
  xargs -0 -r nm --defined-only -l |
  awk -v root="$root/" '
    $2 ~ /^[TtWw]$/ && NF >= 4 && index($4, root) == 1 {
      where = substr($4, length(root) + 1)
      if (where !~ /^build/) print $3 "\t" where
    }' |
  LC_ALL=C sort -u -t $'\t' -k1,1 >"$work/defined"

LC_ALL=C join -t $'\t' -v 1 "$work/defined" "$work/kept" >"$work/unused"
if [ ! -s "$work/unused" ]; then
  echo "Every function of the project's sources is kept by one of the programs"
  exit 0
fi
cut -f1 "$work/unused" | c++filt >"$work/names"
cut -f2 "$work/unused" | paste - "$work/names" | sort
exit 1
