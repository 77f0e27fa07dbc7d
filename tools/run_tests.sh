#!/usr/bin/env bash
# Runs every test through ctest; GL and widget tests need a display, so
# without one the whole run goes under a virtual X server with Mesa.
set -eu
build=${1:-build}
cd "$build"
export LIBGL_ALWAYS_SOFTWARE=1
if [ -n "${DISPLAY:-}" ]; then
  exec ctest --output-on-failure -j 2
fi
# Xvfb picks a free display number itself and writes it to -displayfd: two
# runs starting at once (other worktrees, the sanitizer build) never share
# a server, as they could with xvfb-run's guess from lock files.
# -noreset: by default the server resets whenever its last client
# disconnects, and a test connecting during the reset fails with "could not
# connect to display"; with tests starting and ending in parallel that
# moment comes often. -s 0 -dpms: no screen saver or power saving blanks
# the screen in a long (sanitizer) run, since tests send no real input.
number_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp -noreset -s 0 -dpms 3>"$number_file" >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; rm -f "$number_file"' EXIT
for _ in $(seq 100); do
  [ -s "$number_file" ] && break
  kill -0 $server 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$number_file" ] || { echo "Xvfb gave no display" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$number_file")
ctest --output-on-failure -j 2
