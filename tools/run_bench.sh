#!/usr/bin/env bash
# Runs every benchmark program in bench/ (Release build).
set -eu
build=${1:-build}
# The picking benchmarks need a GL context: without a display they run under
# a virtual X server with Mesa, as the tests do.
run=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  export LIBGL_ALWAYS_SOFTWARE=1
  run=(xvfb-run -a -s "-screen 0 1600x1200x24")
fi
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "${run[@]}" "$b"
done
