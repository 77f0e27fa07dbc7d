#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time each:
#   tools/run_fuzz.sh BUILD_FOLDER SECONDS [TARGET...]
# Each target starts from its seeds in fuzz/corpus/<name> and keeps what it
# learns in BUILD_FOLDER/corpus/<name>; an input that breaks a reader is
# kept in BUILD_FOLDER/artifacts/<name>/ and the run ends with a failure.
set -u
build=$1
seconds=$2
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(dti_reader result_file embedding_file distance_matrix_file fiber_export_file
           abstraction_map_file config_file volume_file trk_file tck_file trx_file nifti_image)
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  artifacts="$build/artifacts/$t/"
  mkdir -p "$work" "$artifacts"
  # The binary formats have words of their own; a raw volume needs inputs
  # of at least one whole plane of floats to be accepted.
  dict=fuzz.dict
  options=()
  case $t in
    trk_file|tck_file|trx_file|nifti_image) dict=tractography.dict ;;
    volume_file) dict=fuzz.dict; options=(-max_len=600000) ;;
  esac
  echo "fuzz: $t for ${seconds}s"
  if ! "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "${options[@]}" \
      -dict="$source_dir/fuzz/$dict" -artifact_prefix="$artifacts" -print_final_stats=1 \
      "$work" "$source_dir/fuzz/corpus/$t" > "$build/fuzz_$t.log" 2>&1; then
    failed+=("$t")
    tail -n 40 "$build/fuzz_$t.log"
  fi
  grep -E "stat::number_of_executed_units|Done [0-9]+ runs" "$build/fuzz_$t.log" | tail -n 2
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failures in ${failed[*]} (inputs in $build/artifacts/)" >&2
  exit 1
fi
echo "fuzz: all targets ran clean"
