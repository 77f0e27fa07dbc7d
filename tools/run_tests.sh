#!/usr/bin/env bash
# Runs every test through ctest; GL and widget tests need a display, so
# without one the whole run goes under a virtual X server with Mesa.
set -eu
build=${1:-build}
cd "$build"
export LIBGL_ALWAYS_SOFTWARE=1
if [ -n "${DISPLAY:-}" ]; then
  ctest --output-on-failure -j 2
else
  xvfb-run -a -s "-screen 0 1600x1200x24" ctest --output-on-failure -j 2
fi
