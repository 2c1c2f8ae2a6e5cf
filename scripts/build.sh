#!/usr/bin/env bash
# Configures and builds one flavour: "normal" into build/, "sanitize" into build-san/,
# "fuzz" (the libFuzzer targets, built with clang) into build-fuzz/. Every flavour treats
# warnings as errors (TALLPOST_WERROR); the package build (debian/rules) does not.
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:-normal}
jobs=$(nproc 2>/dev/null || echo 2)
case "$flavour" in
  normal)   dir=build;     extra=() ;;
  sanitize) dir=build-san; extra=(-DTALLPOST_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug) ;;
  # libFuzzer targets with address and undefined-behaviour checks; clang only.
  fuzz)     dir=build-fuzz; extra=(-DTALLPOST_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
                                   -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "usage: $0 [normal|sanitize|fuzz]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -DTALLPOST_WERROR=ON "${extra[@]}" >/dev/null
cmake --build "$dir" -j "$jobs"
