#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the app need, when missing.
# As root it runs apt-get; otherwise it lists what is missing and how to install it.
# The tests compare the tractography readers and writers with nibabel's, and
# the streamline reduction with DIPY's QuickBundles; the crash-recovery test
# answers the application's windows with xdotool. vardel-cli cohort runs its
# subjects over MPI when Open MPI is there (a test runs it under mpirun).
# With --bench it also brings the Python references the benchmarks compare
# against, and the neighbour indexes bench_neighbours weighs against hnswlib;
# with --sanitize the clang toolchain of the sanitizer and fuzz builds.
# The tests also need the comma-decimal locale de_DE.UTF-8 (the readers are
# tested under it); it is generated when missing.
set -eu

packages=(
  build-essential cmake pkg-config ccache
  qt6-base-dev libqt6opengl6-dev libgl1-mesa-dev libglu1-mesa-dev
  libglew-dev freeglut3-dev libftgl-dev libfreetype-dev
  libopencv-core-dev libopencv-imgproc-dev libpng-dev
  libnifti2-dev libzip-dev libhnswlib-dev
  fonts-liberation libx11-dev
  xvfb xauth libgl1-mesa-dri
  xdotool
  libgtest-dev libgmock-dev libbenchmark-dev
  python3-nibabel python3-numpy python3-dipy
  locales
  libopenmpi-dev openmpi-bin
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(python3-dipy python3-nibabel python3-scipy python3-numpy libfaiss-dev libnanoflann-dev)
fi
if [ "${1:-}" = "--sanitize" ]; then
  # clang with its sanitizer and libFuzzer runtimes; llvm-symbolizer for
  # readable reports.
  packages+=(clang libclang-rt-dev llvm)
fi

test_locale=de_DE.UTF-8
have_locale() { locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; }

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -ne 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "setup: missing packages: ${missing[*]}" >&2
    echo "setup: install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi

if ! have_locale; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "setup: generating the locale $test_locale"
    localedef -i de_DE -f UTF-8 "$test_locale"
  else
    echo "setup: the tests need the locale $test_locale; generate it with:" >&2
    echo "setup:   sudo localedef -i de_DE -f UTF-8 $test_locale" >&2
    exit 1
  fi
fi
