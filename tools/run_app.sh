#!/usr/bin/env bash
# Starts the application on the bundled sample (make has built it). Without
# a display it renders the first frame off screen under a virtual X server
# and says where the picture is.
set -eu
build=${1:-build}
sample=${2:-samples/phantom_small.data}
app="$build/src/app/vardel"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$app" "$sample"
fi
shot="$build/vardel-screenshot.png"
LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1600x1200x24" \
  "$app" --screenshot "$shot" --size 1000x800 "$sample"
echo "No display: wrote the first frame of $sample to $shot"
