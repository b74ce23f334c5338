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
nl='
'
trap 'rm -rf "$tmp"' EXIT

# case [VAR=VALUE...] -- ARG...: one run of tcap with those settings.  IN,
# when set, is standard input (printf %b escapes).
case_() {
  (
    line=
    while [ "$1" != -- ]; do
      export "$1"
      line="$line$1 "
      shift
    done
    shift
    line="${line}tcap"
    for a in "$@"; do line="$line $a"; done
    # The command line on one line, its controls visible (^[, ^J).
    printf '%s' "$line" | cat -v | awk 'NR > 1 { printf "^J" } { printf "%s", $0 } END { print "" }'
    printf '%b' "${IN:-}" | "$tcap" "$@" >"$tmp/out" 2>"$tmp/err"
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
  # Parameters in tput's order: P1 is the row of cup and cm, the top line of
  # csr, the colour of setaf.  Strings go out through tgoto and tputs,
  # numbers in decimal, flags as the exit status; absent flags and strings
  # give 1 and nothing else.
  case_ TERMPATH=$db -- -T vt100 cup 5 10
  case_ TERMPATH=$db -- -T vt100 cm 5 10
  case_ TERMPATH=$db -- -T vt100 cup 0 0
  case_ TERMPATH=$db -- -T vt100 csr 0 23
  case_ TERMPATH=$db -- -T xterm setaf 1
  case_ TERMPATH=$db TERM=xterm-256color -- AF 196
  case_ TERMPATH=$db -- -Tvt100 clear
  case_ TERMPATH=$db -- -T vt100 el
  case_ TERMPATH=$db -- -T vt100 cols
  case_ TERMPATH=$db -- -T vt100 it
  case_ TERMPATH=$db -- -T vt100 am
  case_ TERMPATH=$db -- -T vt100 bce
  # An absent or cancelled number prints -1 with status 0, as tput does, so
  # that [ "$(tcap colors)" -ge 8 ] needs no guard.
  case_ TERMPATH=$db -- -T dumb colors
  case_ TERMPATH=$db 'TERMCAP=c:co@:tc=vt100:' -- -T c cols lines
  # Terminfo names come first: ed is clr_eos (cd), dl parm_delete_line
  # (DL); -C takes the termcap codes (ed exit_delete_mode, absent here).
  case_ TERMPATH=$db -- -T xterm ed
  case_ TERMPATH=$db -- -T xterm dl 3
  case_ TERMPATH=$db -- -C -T xterm ed
  case_ TERMPATH=$db -- -C -T xterm cd
  case_ TERMPATH=$db -- -C -T xterm clear
  case_ TERMPATH=$db -- -T dumb cl
  case_ TERMPATH=$db -- -T dumb cup 1 2
  case_ TERMPATH=$db TERM=vt220 -- kbs
  case_ TERMPATH=$db -- -T vt100 longname
  # A code that the capability table lacks is asked of the entry as it stands.
  case_ TERMPATH=data/show.dat -- -T sh n2
  # A string that tgoto cannot expand.
  case_ TERMPATH=data/show.dat -- -T oops cm 1 2
  # A raw-byte motion: the tool sets UP and BC from up and bc as a program
  # would, so a 0 never reaches the terminal as a NUL.
  case_ TERMPATH=data/show.dat -- -T raw cm 0 0
  # Padding is sent only at a known line speed: here there is no terminal.
  case_ TERMPATH=data/show.dat -- -T raw cl
  # Several operands, each with its parameters, answered in order; the
  # status is that of the first that fails.
  case_ TERMPATH=$db -- -T vt100 clear cup 5 10 el
  case_ TERMPATH=$db -- -T vt100 cols lines longname am
  case_ TERMPATH=$db -- -T vt100 bce el nosuch
  case_ TERMPATH=$db -- -T vt100 nosuch 1 2 cols
  # -S: operands by the line; the status is that of the first line that
  # fails.  A usage error spoils its own line only.
  case_ TERMPATH=$db 'IN=clear\ncup 1 2 el\n' -- -S -T vt100
  case_ TERMPATH=$db 'IN=cols\n\n  lines  \nlongname\nnosuch\ncup\ncub1\ncup -1 0\n' -- -S -T vt100
  case_ TERMPATH=$db 'IN=cols\nlines' -- -S -T vt100
  # A NUL byte would cut its line short: the line is refused, like one over
  # 4096 bytes, and the next is answered.
  case_ TERMPATH=$db 'IN=cols\nco\0ls lines\nlines\n' -- -S -T vt100
  # init and reset, in tput's order; reset falls back to the init strings.
  case_ TERMPATH=data/init.dat -- -T init init
  case_ TERMPATH=data/init.dat -- -T init reset
  case_ TERMPATH=data/init.dat -- -T badfile init
  case_ TERMPATH=data/init.dat -- -T init cols init reset
  # TERMCAP may hold the entry; its tc= is looked up in TERMPATH.
  case_ TERMPATH=$db 'TERMCAP=mine|my term:co#100:tc=vt100:' -- -T 'my term' co
  case_ TERMPATH=$db 'TERMCAP=mine|my term:co#100:tc=vt100:' -- -T mine cup 1 1
  case_ TERMPATH=$db 'TERMCAP=mine|my term:co#100:tc=vt100:' -- -T mine longname
  # Terminals that cannot be loaded: 3, one line naming the cause.
  case_ TERMPATH='data/none.dat data/faults2.dat' -- -T nosuch cl
  # Each file that is not read, with the reason.
  case_ TERMPATH='data/none.dat data /dev/null data/show.dat' -- -T nosuch cl
  case_ TERMPATH=data/faults.dat -- -T names-only am
  case_ TERMPATH=data/faults.dat -- -T loop1 am
  case_ TERMPATH=data/faults.dat -- -T chain am
  case_ TERMCAP=/nowhere/termcap -- -T tcap-test cl
  # An entry from a pipe (standard input here), whose tc= is looked up in
  # the files after it: the failed tc= is named; found, the entry gives its
  # names to longname.
  case_ "TERMPATH=$db /dev/stdin" 'IN=ps|piped term:am:tc=vt100:\n' -- -T ps am
  case_ "TERMPATH=/dev/stdin $db" 'IN=ps|piped term:am:tc=vt100:\n' -- -T ps am longname
  # A pipe that the lookup does not reach is left unread, for -S.
  case_ "TERMPATH=$db /dev/stdin" 'IN=cols\nlines\n' -- -S -T vt100
  case_ TERMPATH= -- -T tcap-test cl
  # A HOME of 450 characters: its .termcap no longer fits the list beside
  # the system database, which is searched still, by the library and by
  # tcap's reading alike.
  case_ "HOME=$(printf '%0450d' 0 | tr 0 h)" -- -T vt100 cols
  # A name with ':' is refused: its fields never reach the queries.
  case_ TERMPATH=$db 'TERM=nosuch:cm=\E[%i%d;%dH' -- cup 1 1
  case_ TERMPATH=$db -- -T 'vt100:am' am
  # So is the empty name, which TERM= gives: no usage error, a terminal
  # that cannot be loaded.
  case_ TERMPATH=$db TERM= -- cl
  case_ TERMPATH=$db -- -T '' am
  # Settings that the library reads otherwise than they seem to mean: the
  # message says so.
  case_ TERMPATH=data/none.dat:data/show.dat -- -T sh cl
  case_ TERMPATH=data/none.dat TERMCAP=./data/show.dat -- -T sh cl
  case_ "TERMPATH=$(printf 'n%s ' $(seq 31)) data/show.dat" -- -T sh cl
  case_ TERMPATH=data/show.dat -- show -T nosuch
  # A tab separates nothing, and the first character belongs to the first
  # name, a blank or a ';' too.
  case_ "TERMPATH=$(printf 'data/none.dat\tdata/show.dat')" -- -T sh cl
  case_ 'TERMPATH=;data/show.dat' -- -T sh cl
  case_ 'TERMPATH= data/show.dat' -- -T sh cl
  # Names in messages are escaped, on one line: no control reaches the
  # terminal through standard error.
  case_ TERMPATH=$db -- -T "$(printf 'x\033]0;T\007\033[2Jy')" cols
  case_ TERMPATH=$db -- -T "vt100$nl" cols
  case_ "TERMPATH=$(printf 'data/\033[2J.dat')" -- -T sh cols
  case_ TERMPATH=data/show.dat -- -T nosuch longname
  # After --, and always for a negative number, an operand; parameters are
  # numbers from 0 up.
  case_ TERMPATH=$db -- -T vt100 -- cup 1 2
  case_ TERMPATH=$db -- -T vt100 cup -- -5 -7
  case_ TERMPATH=$db -- -T vt100 cup 1 -1 clear
  case_ TERMPATH=$db -- -T vt100 cup 1 +2
  # The largest parameter, and one past it.
  case_ TERMPATH=$db -- -T xterm dl 2147483647
  case_ TERMPATH=$db -- -T xterm dl 2147483648
  ;;
usage)
  case_ --
  case_ -- --bogus
  case_ -- -T
  case_ -- -T vt100 -T vt220 cl
  case_ -- -T vt100 nosuch
  case_ -- -T vt100 cup
  case_ -- -T vt100 cup 1
  case_ -- -T xterm setaf 1 2
  case_ -- -T vt100 cup x 1
  case_ -- -T vt100 cup 1 99999999999
  case_ -- -T vt100 cup 99999999999x 1
  case_ -- -T vt100 cup 1 2 3
  case_ -- -T vt100 cup 1 el 2
  case_ -- -T vt100 clear cup 1
  case_ -- -T vt100 co extra
  case_ -- -T vt100 am 1
  case_ -- -T vt100 clear 1
  case_ -- cl
  case_ -- -S -T vt100 cl
  case_ -- -T vt100 longname 1
  case_ -- -T vt100 init 2
  case_ -- show extra
  case_ -- -T vt100 list
  case_ -- check
  case_ -- -T vt100 check data/crlf.dat
  case_ -- check data/none.dat data/crlf.dat
  case_ -- check data
  case_ -- list data/none.dat
  case_ -- list "$(printf 'data/\033[2J\nx.dat')"
  ;;
esac
