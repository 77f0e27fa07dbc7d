#!/usr/bin/env bash
# Transfer accuracy on phantom pairs: vardel-cli atlas with the target as it
# lies and with --auto-align, beside DIPY's RecoBundles after its whole-brain
# SLR and without it (bench/atlas_reference.py; its parameters are there).
# Accuracy is the fraction of target fibers given their own bundle.
#
# Atlas: the phantom with seed 1; target: seed 2 (other fibers of the same
# bundles) with twice the fibers, moved by a known affine about the
# phantom's centre. Two layouts: "shapes" (five distinct bundles far apart)
# and "grid" (nine alike bundles 10 mm apart, told apart by position only).
#
# usage: bench/atlas_accuracy.sh [BUILD] [--local-slr]
#   --local-slr also runs RecoBundles with its own default local SLR per
#   bundle (minutes per pair on two cores).
set -eu
build=${1:-build}
local_slr=${2:-}
cli="$build/src/cli/vardel-cli"
ref="$(cd "$(dirname "$0")" && pwd)/atlas_reference.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

moves=(
  "none|"
  "shift 8,-6,5 mm|--shift 8,-6,5"
  "rotate 6,-4,8 deg|--rotate 6,-4,8"
  "scale 1.1|--scale 1.1,1.1,1.1"
  "combined|--rotate 4,-3,6 --scale 1.08,0.95,1.05 --shift 6,-4,3"
  "strong|--rotate 8,-6,12 --scale 1.15,0.9,1.1 --shift 12,-9,7"
)

accuracy() { /usr/bin/python3 "$ref" score "$1" "$2"; }
field() { sed -n "s/.*$1 \([0-9.]*\).*/\1/p" "$2" | head -1; }

printf "%-7s %-18s %8s %8s %16s %7s %8s %7s %9s" layout move plain auto "distance mm" "auto s" RB "RB s" "RB noSLR"
[ -n "$local_slr" ] && printf " %9s %8s" "RB local" "local s"
printf "\n"
for layout in shapes grid; do
  n=$([ $layout = grid ] && echo 450 || echo 500)
  "$cli" phantom "$work/atlas.data" --fibers $n --seed 1 --layout $layout --labels "$work/atlas.res" >/dev/null
  for entry in "${moves[@]}"; do
    name=${entry%%|*}
    args=${entry#*|}
    # shellcheck disable=SC2086
    "$cli" phantom "$work/target.data" --fibers $((2 * n)) --seed 2 --layout $layout --labels "$work/truth.res" $args >/dev/null
    "$cli" atlas "$work/target.data" --atlas "$work/atlas.data" --atlas-labels "$work/atlas.res" \
      -o "$work/plain.res" >"$work/plain.log"
    "$cli" atlas "$work/target.data" --atlas "$work/atlas.data" --atlas-labels "$work/atlas.res" \
      -o "$work/auto.res" --auto-align >"$work/auto.log"
    distance=$(sed -n 's/auto-align: mean distance \([0-9.]*\) -> \([0-9.]*\).*/\1->\2/p' "$work/auto.log")
    seconds=$(sed -n 's/.* \([0-9.]*\) s in all/\1/p' "$work/auto.log")
    "$ref" "$work/atlas.data" "$work/atlas.res" "$work/target.data" "$work/truth.res" >"$work/rb.log" 2>/dev/null
    "$ref" "$work/atlas.data" "$work/atlas.res" "$work/target.data" "$work/truth.res" --no-slr >"$work/rb0.log" 2>/dev/null
    printf "%-7s %-18s %8s %8s %16s %7s %8s %7s %9s" $layout "$name" \
      "$(accuracy "$work/plain.res" "$work/truth.res")" "$(accuracy "$work/auto.res" "$work/truth.res")" \
      "$distance" "$seconds" "$(field accuracy "$work/rb.log")" "$(field seconds "$work/rb.log")" \
      "$(field accuracy "$work/rb0.log")"
    if [ -n "$local_slr" ]; then
      "$ref" "$work/atlas.data" "$work/atlas.res" "$work/target.data" "$work/truth.res" --local-slr \
        >"$work/rbl.log" 2>/dev/null
      printf " %9s %8s" "$(field accuracy "$work/rbl.log")" "$(field seconds "$work/rbl.log")"
    fi
    printf "\n"
  done
done
