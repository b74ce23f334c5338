#!/bin/sh
# The instruction budget: fails when tgetent executes more than `budget`
# instructions per KiB of the generated 1 MiB database (B1), as callgrind
# counts them.  Exit 77 (skipped) where the count means nothing: no
# valgrind, or a build that is not optimised.
#
#   bench/check_budget.sh path/to/termcap_bench budget optimised(yes|no)
set -u
bin=$1 budget=$2 optimised=$3
if ! command -v valgrind >/dev/null 2>&1; then
  echo "valgrind is not installed: the instruction budget is not checked"
  exit 77
fi
if [ "$optimised" != yes ]; then
  echo "not an optimised build: the instruction budget is not checked"
  exit 77
fi
count=$(sh "$(dirname "$0")/instructions_per_kib.sh" "$bin" '^lookup/lib/1048576$')
if [ -z "$count" ]; then
  echo "callgrind gave no count for the lookup benchmark"
  exit 1
fi
echo "B1: $count instructions per KiB in tgetent (budget $budget)"
[ "$count" -le "$budget" ]
