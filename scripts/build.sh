#!/usr/bin/env bash
# Configures and builds one flavour: "normal" into build/, "sanitize" into build-san/.
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-normal}
jobs=$(nproc 2>/dev/null || echo 2)
case "$flavour" in
  normal)   dir=build;     extra=() ;;
  sanitize) dir=build-san; extra=(-DTALLPOST_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug) ;;
  *) echo "usage: $0 [normal|sanitize]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" "${extra[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
