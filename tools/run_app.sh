#!/usr/bin/env bash
# Starts the application on the bundled sample. Until the window exists this
# prints the sample's summary.
set -eu
build=${1:-build}
sample=${2:-samples/phantom_small.data}
"$build/src/cli/vardel-cli" info "$sample"
