#!/bin/sh
# A first build on a machine with neither GoogleTest nor Google Benchmark:
# configured with the defaults, it must succeed, say what it skips and name
# the options that leave those parts out, and build the library and tcap.
#
# usage: fresh_build.sh SOURCE_DIR GENERATOR C_COMPILER CXX_COMPILER
set -u
src=$1 generator=$2 cc=$3 cxx=$4
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
cmake -S "$src" -B "$work/build" -G "$generator" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  >"$work/configure.log" 2>&1 || { echo "configuring fails:"; cat "$work/configure.log"; exit 1; }
fail=0
for what in "GoogleTest not found.*the tests are skipped.*-DTERMCAP_TESTS=OFF" \
            "Google Benchmark not found.*the benchmarks.*are skipped.*-DTERMCAP_BENCHMARKS=OFF"; do
  tr '\n' ' ' <"$work/configure.log" | tr -s ' ' | grep -q -- "$what" ||
    { echo "the configuration does not say: $what"; fail=1; }
done
[ $fail = 0 ] || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" --target termcap tcap >"$work/build.log" 2>&1 ||
  { echo "building the library and tcap fails:"; tail -40 "$work/build.log"; exit 1; }
