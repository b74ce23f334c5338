#!/bin/sh
# Runs one command and compares its standard output, standard error and exit
# status with golden/NAME.out, golden/NAME.err (a missing file means empty)
# and STATUS.  Runs in the folder of this script, with TERMCAP, TERMPATH and
# TERM unset, HOME an empty folder, no terminal on any descriptor, and the
# given VAR=VALUE settings.  TCAP_REGENERATE=1 rewrites the golden files.
#
# usage: golden.sh NAME STATUS [VAR=VALUE...] -- COMMAND [ARG...]
set -u
cd "$(dirname "$0")" || exit 2
name=$1 status=$2
shift 2
unset TERMCAP TERMPATH TERM TMUX
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT
HOME=$tmp/home
mkdir "$HOME" && export HOME
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  export "$1"
  shift
done
shift
"$@" </dev/null >"$tmp/out" 2>"$tmp/err"
got=$?

out=golden/$name.out err=golden/$name.err
if [ "${TCAP_REGENERATE:-}" = 1 ]; then
  for f in out err; do
    if [ -s "$tmp/$f" ]; then cp "$tmp/$f" "golden/$name.$f"; else rm -f "golden/$name.$f"; fi
  done
  [ "$got" = "$status" ] || echo "note: exit status $got, the test expects $status"
  exit 0
fi
[ -f "$out" ] || out=/dev/null
[ -f "$err" ] || err=/dev/null
fail=0
if [ "$got" != "$status" ]; then
  echo "exit status $got, expected $status"
  fail=1
fi
if ! cmp -s "$out" "$tmp/out"; then
  echo "standard output differs from $out:"
  diff "$out" "$tmp/out"
  fail=1
fi
if ! cmp -s "$err" "$tmp/err"; then
  echo "standard error differs from $err:"
  diff "$err" "$tmp/err"
  fail=1
fi
exit $fail
