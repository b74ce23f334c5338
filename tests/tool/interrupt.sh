#!/bin/sh
# Index work cut short by a signal: tcap index and tcap import --into, sent
# SIGINT, SIGTERM or SIGHUP while their temporary file exists, remove it and
# end by that signal (status 128 + its number), leaving the files as they
# were.
#
# usage: interrupt.sh TCAP
set -u
tcap=$1
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
unset TERMCAP TERM
HOME=$work/home
export HOME
mkdir "$HOME"
fail=0
bad() { echo "FAIL: $*"; fail=1; }

# A database big enough that its index and its copy take a while to write:
# 50000 entries, some 5 MB.
awk 'BEGIN {
  for (i = 0; i < 50000; i++)
    printf "t%d|terminal number %d:am:co#80:li#24:cl=\\E[H\\E[J:\\\n\t:cm=\\E[%%i%%d;%%dH:up=\\E[A:\n", i, i
}' >"$work/big.dat"

# stop SIGNAL NUMBER GLOB COMMAND...: runs COMMAND with SIGNAL at its
# default (a background job of a script starts with SIGINT ignored), sends
# SIGNAL once a file matches GLOB, and checks the status.  Sets $caught when
# the file was seen.
stop() {
  sig=$1 number=$2 pattern=$3
  shift 3
  env --default-signal="$sig" "$@" >/dev/null 2>"$work/err" &
  pid=$!
  caught=
  while kill -0 $pid 2>/dev/null; do
    for f in $pattern; do [ -e "$f" ] && caught=$f; done
    [ -n "$caught" ] && break
  done
  [ -n "$caught" ] && kill -s "$sig" $pid
  { wait $pid; } 2>/dev/null
  status=$?
  if [ -z "$caught" ]; then
    bad "$*: finished (status $status) before a file matched $pattern"
  elif [ $status != $((128 + number)) ]; then
    bad "$*: status $status after SIG$sig, expected $((128 + number)); $(cat "$work/err")"
  fi
}

# leaves FOLDER WANT: the names in FOLDER, hidden ones too, are WANT.
leaves() {
  got=$(ls -A "$1" | tr '\n' ' ')
  [ "$got" = "$2" ] || bad "$what leaves in $1: $got"
}

mkdir "$work/ix"
cp "$work/big.dat" "$work/ix/big.dat"
for s in INT:2 TERM:15 HUP:1; do
  sig=${s%:*} number=${s#*:}
  what="index, SIG$sig"
  stop "$sig" "$number" "$work/ix/big.dat.cdb.*" "$tcap" index "$work/ix/big.dat"
  leaves "$work/ix" "big.dat "
done

# import --into: the copy that replaces FILE is removed, and FILE stays as
# it was.  The compiled entry comes from the machine's terminfo folders.
if "$tcap" import vt100 >/dev/null 2>&1; then
  mkdir "$work/into"
  for s in INT:2 TERM:15 HUP:1; do
    sig=${s%:*} number=${s#*:}
    what="import --into, SIG$sig"
    cp "$work/big.dat" "$work/into/db"
    stop "$sig" "$number" "$work/into/.db.tcap-*" \
      env TERMPATH="$work/into/db" "$tcap" import --into "$work/into/db" vt100
    leaves "$work/into" "db "
    cmp -s "$work/big.dat" "$work/into/db" || bad "$what changes the file"
  done
else
  echo "no compiled terminfo entry of vt100 on this machine: import --into is not tried"
fi

# A signal that the command was started ignoring stays ignored: the index
# is written whole.
what="index with SIGHUP ignored"
cp "$work/big.dat" "$work/ix/big.dat"
(trap '' HUP && exec "$tcap" index "$work/ix/big.dat") &
pid=$!
while kill -0 $pid 2>/dev/null; do
  for f in "$work"/ix/big.dat.cdb.*; do [ -e "$f" ] && kill -s HUP $pid && break 2; done
done
wait $pid || bad "$what: status $?"
leaves "$work/ix" "big.dat big.dat.cdb "
exit $fail
