#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time each:
#   tools/run_fuzz.sh BUILD_FOLDER SECONDS [TARGET...]
# FUZZ_JOBS=N runs N fuzzing processes per target side by side (one per
# core); FUZZ_RUNS=K bounds each process by K executions instead of time.
# Each target starts from its seeds in fuzz/corpus/<name> and keeps what it
# learns in BUILD_FOLDER/corpus/<name>; an input that breaks a reader is
# kept in BUILD_FOLDER/artifacts/<name>/ and the run ends with a failure.
# The executions of each target are counted from the processes' final stats.
set -u
build=$(cd "$1" && pwd)
seconds=$2
shift 2
jobs=${FUZZ_JOBS:-1}
runs=${FUZZ_RUNS:-}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(dti_reader result_file embedding_file distance_matrix_file fiber_export_file
           abstraction_map_file config_file volume_file trk_file tck_file trx_file nifti_image
           recovery_file region_list_file result_colours cohort_list)
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# A small quarantine still catches the use of memory freed a moment ago;
# the default (256 MB) halves the executions per second here, as every
# input's buffers then land on fresh pages.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:quarantine_size_mb=16}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
bound=(-max_total_time="$seconds")
[ -n "$runs" ] && bound=(-runs="$runs")
failed=()
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  artifacts="$build/artifacts/$t/"
  logs="$build/logs/$t"
  rm -rf "$logs"
  mkdir -p "$work" "$artifacts" "$logs"
  # The binary formats have words of their own; a raw volume needs inputs
  # of at least one whole plane of floats of the fuzz target's small grid
  # to be accepted (a whole grid is 7680 bytes); NIfTI images are kept
  # small, as every input is written out and read by nifticlib.
  dict=fuzz.dict
  options=()
  case $t in
    trk_file|tck_file|trx_file) dict=tractography.dict ;;
    nifti_image) dict=tractography.dict; options=(-max_len=2048) ;;
    volume_file) options=(-max_len=16384) ;;
  esac
  [ "$jobs" -gt 1 ] && options+=(-jobs="$jobs" -workers="$jobs")
  echo "fuzz: $t (${bound[*]}, $jobs process(es))"
  # Side by side processes write fuzz-<i>.log into the working folder.
  if ! (cd "$logs" && "$build/fuzz/fuzz_$t" "${bound[@]}" -timeout=10 -rss_limit_mb=2048 "${options[@]}" \
      -dict="$source_dir/fuzz/$dict" -artifact_prefix="$artifacts" -print_final_stats=1 \
      "$work" "$source_dir/fuzz/corpus/$t" > "$logs/main.log" 2>&1) ||
     [ -n "$(ls -A "$artifacts")" ]; then
    failed+=("$t")
    tail -n 40 "$logs"/*.log
  fi
  # Side by side, each process's final stats are in its own log.
  counted=("$logs/main.log")
  [ "$jobs" -gt 1 ] && counted=("$logs"/fuzz-*.log)
  cat "${counted[@]}" | awk -v t="$t" '/stat::number_of_executed_units/ { n += $2; p++ }
    END { printf "fuzz: %s ran %d executions in %d process(es)\n", t, n, p }'
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failures in ${failed[*]} (inputs in $build/artifacts/)" >&2
  exit 1
fi
echo "fuzz: all targets ran clean"
