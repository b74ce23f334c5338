#!/bin/sh
# Prints the instructions that tgetent executes per KiB of database in one
# lookup benchmark, counted by callgrind, or nothing when it cannot count:
# one iteration and the benchmark's own check call run under callgrind, and
# the count is divided by the calls that reached tgetent.  Used by
# report.sh and by the instruction budget test.
#
#   bench/instructions_per_kib.sh path/to/termcap_bench '^lookup/lib/1048576$'
set -u
bin=$1 filter=$2
cg=$(mktemp)
trap 'rm -f "$cg" "$cg.json"' EXIT
LD_BIND_NOW=1 valgrind --tool=callgrind --toggle-collect=tgetent --compress-strings=no \
  --compress-pos=no --callgrind-out-file="$cg" "$bin" --benchmark_filter="$filter" \
  --benchmark_min_time=0 --benchmark_format=json >"$cg.json" 2>/dev/null || exit 0
awk '
  FILENAME != cgfile && /"bytes"/ { b = $0; sub(/^[^:]*: */, "", b); sub(/,$/, "", b); bytes = b + 0 }
  FILENAME == cgfile && /^summary:/ { ir = $2 }
  FILENAME == cgfile && prev == "cfn=tgetent" && /^calls=/ { sub(/^calls=/, ""); calls += $1 }
  FILENAME == cgfile { prev = $0 }
  END { if (ir > 0 && calls > 0 && bytes > 0) printf "%.0f", ir / calls / (bytes / 1024) }
' cgfile="$cg" "$cg.json" "$cg"
