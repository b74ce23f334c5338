#!/bin/sh
# Runs a group of small tcap cases and prints a transcript: the command, its
# exit status, its standard output (through od -c) and its standard error.
# golden.sh compares the transcript with golden/GROUP.out.
#
# usage: cases.sh TCAP GROUP      (GROUP: queries or usage)
set -u
tcap=$1 group=$2
db=../../data/termcap.dat
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT

# case [VAR=VALUE...] -- ARG...: one run of tcap with those settings.
case_() {
  (
    while [ "$1" != -- ]; do
      export "$1"
      printf '%s ' "$1"
      shift
    done
    shift
    printf 'tcap'
    [ $# -gt 0 ] && printf ' %s' "$@"
    printf '\n'
    "$tcap" "$@" >"$tmp/out" 2>"$tmp/err"
    echo "exit $?"
    if [ "$group" = queries ]; then
      [ -s "$tmp/out" ] && od -An -c "$tmp/out" | sed 's/^ */out: /'
    else
      sed 's/^/out: /' "$tmp/out"
    fi
    sed 's/^/err: /' "$tmp/err"
  )
}

case $group in
queries)
  # Strings go out through tgoto and tputs, numbers in decimal, flags as
  # the exit status; absent capabilities give 1 and nothing else.
  case_ TERMPATH=$db -- -T vt100 cm 10 5
  case_ TERMPATH=$db -- -T vt100 cm 0 0
  case_ TERMPATH=$db -- -Tvt100 cl
  case_ TERMPATH=$db -- -T vt100 it
  case_ TERMPATH=$db -- -T vt100 am
  case_ TERMPATH=$db -- -T vt100 ut
  case_ TERMPATH=$db -- -T dumb cl
  case_ TERMPATH=$db TERM=xterm-256color -- AF 0 196
  case_ TERMPATH=$db TERM=vt220 -- kb
  # COL LINE that the capability cannot take.
  case_ TERMPATH=$db -- -T vt100 it 1 2
  case_ TERMPATH=$db -- -T vt100 am 1 2
  case_ TERMPATH=data/show.dat -- -T oops cm 1 2
  case_ TERMPATH=data/show.dat -- -T oops cm
  # A raw-byte motion: the tool sets UP and BC from up and bc as a program
  # would, so a 0 never reaches the terminal as a NUL.
  case_ TERMPATH=data/show.dat -- -T raw cm 0 0
  # Padding is sent only at a known line speed: here there is no terminal.
  case_ TERMPATH=data/show.dat -- -T raw cl
  # TERMCAP may hold the entry; its tc= is looked up in TERMPATH.
  case_ TERMPATH=$db 'TERMCAP=mine|my term:co#100:tc=vt100:' -- -T 'my term' co
  case_ TERMPATH=$db 'TERMCAP=mine|my term:co#100:tc=vt100:' -- -T mine cm 1 1
  # Terminals that cannot be loaded: 3, one line naming the files searched,
  # after whatever the library itself says.
  case_ TERMPATH='data/none.dat data/faults2.dat' -- -T nosuch cl
  case_ TERMPATH=data/faults.dat -- -T names-only am
  case_ TERMPATH=data/faults.dat -- -T loop1 am
  case_ TERMCAP=/nowhere/termcap -- -T vt100 cl
  case_ TERMPATH= -- -T vt100 cl
  ;;
usage)
  case_ --
  case_ -- --bogus
  case_ -- -T
  case_ -- -T vt100 -T vt220 cl
  case_ -- -T vt100 cols
  case_ -- -T vt100 cm 1
  case_ -- -T vt100 cm x 1
  case_ -- -T vt100 cm 1 99999999999
  case_ -- -T vt100 cm 1 2 3
  case_ -- cl
  case_ TERM= -- cl
  case_ -- show extra
  case_ -- check
  case_ -- -T vt100 check data/crlf.dat
  case_ -- check data/none.dat data/crlf.dat
  case_ -- check data
  ;;
esac
