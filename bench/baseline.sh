#!/bin/sh
# Builds the shared library of an earlier commit, optimised, in `folder`, and
# prints the path of the library file: the "before" side of the index
# benchmarks, which bench/report.sh takes from $TERMCAP_BENCH_BASELINE.
#
#   bench/baseline.sh commit folder
#
# Only the library is built (no tests, tools or benchmarks); ccache is used
# where it is installed.  The build's output goes to folder/build.log.
set -eu
commit=$1 folder=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$folder/src"
top=$(git -C "$here" rev-parse --show-toplevel)
git -C "$top" archive --format=tar "$commit" | tar -x -C "$folder/src"
launcher=""
if command -v ccache >/dev/null 2>&1; then
  launcher="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
fi
# shellcheck disable=SC2086  # the launcher options are words of their own
if ! { cmake -S "$folder/src" -B "$folder/build" -DCMAKE_BUILD_TYPE=Release \
         -DTERMCAP_TESTS=OFF -DTERMCAP_TOOLS=OFF -DTERMCAP_BENCHMARKS=OFF \
         -DTERMCAP_EXAMPLES=OFF $launcher &&
       cmake --build "$folder/build" --target termcap -j2; } >"$folder/build.log" 2>&1; then
  echo "baseline.sh: the library of $commit did not build (see $folder/build.log)" >&2
  exit 1
fi
library=$(find "$folder/build" -name 'libtermcap.so.*.*' -type f | head -n 1)
if [ -z "$library" ]; then
  echo "baseline.sh: no shared library in $folder/build" >&2
  exit 1
fi
echo "$library"
