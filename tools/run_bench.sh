#!/usr/bin/env bash
# Runs every benchmark program in bench/ (Release build).
set -eu
build=${1:-build}
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
