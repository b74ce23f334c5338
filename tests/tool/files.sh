#!/bin/sh
# The tool on awkward inputs: nothing may block on a pipe without a writer,
# and a check, however it ends, leaves nothing in TMPDIR.  Every command
# runs under a 10 s timeout.
#
# usage: files.sh TCAP
set -u
tcap=$1
cd "$(dirname "$0")" || exit 2
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
TMPDIR=$work/tmp
mkdir "$TMPDIR" && export TMPDIR
fail=0
bad() { echo "FAIL: $*"; fail=1; }
bounded() { timeout 10 "$@"; }
leftovers() {
  [ -z "$(ls -A "$TMPDIR")" ] || { bad "$1 leaves in TMPDIR: $(ls -A "$TMPDIR")"; rm -rf "$TMPDIR"/*; }
}

# A named pipe that nobody writes: an empty file, at once, with what a pipe
# in the list means for a lookup.
mkfifo "$work/fifo"
out=$(bounded "$tcap" check "$work/fifo" 2>&1)
status=$?
want="tcap: $work/fifo: is a pipe: it is read to its end, so a writer that never finishes holds the lookup"
[ $status = 0 ] && [ "$out" = "$want" ] || bad "check FIFO: status $status, '$out'"

# A named pipe with a writer: the library reads it, tcap cannot, and the
# message says what may have failed there.
printf 'ps|piped:am:tc=vt100:\n' >"$work/fifo" &
writer=$!
out=$(TERMPATH="$work/fifo" bounded "$tcap" -T ps am 2>&1)
status=$?
want="tcap: cannot load terminal 'ps': no entry of that name in $work/fifo (a pipe, which the library reads and tcap does not); or the entry is in the pipe, with a tc= that does not resolve"
[ $status = 3 ] && [ "$out" = "$want" ] || bad "a FIFO whose entry's tc= fails: status $status, '$out'"
{ kill $writer && wait $writer; } 2>/dev/null

# A pipe that the lookup does not reach is not read, though its writer
# never finishes.
out=$(yes | TERMPATH="../../data/termcap.dat /dev/stdin" bounded "$tcap" -T vt100 cols 2>&1)
status=$?
[ $status = 0 ] && [ "$out" = 80 ] || bad "a never-ending pipe after the entry: status $status, '$out'"

# A file that would block, as /proc/kmsg does (readable by root only), is
# called what it is.
if [ -r /proc/kmsg ]; then
  out=$(bounded "$tcap" check /proc/kmsg 2>&1)
  status=$?
  want="tcap: cannot read '/proc/kmsg': not a regular file or a pipe: a device that would block"
  [ $status = 5 ] && [ "$out" = "$want" ] || bad "check /proc/kmsg: status $status, '$out'"
fi

# TERMCAP=c:/db names a file (c:/db, the file db in the folder c:), as the
# library takes it.
mkdir "$work/c:"
printf 'c|cterm|C terminal:co#5:\n' >"$work/c:/db"
out=$(cd "$work" && TERMCAP=c:/db bounded "$tcap" -T c longname 2>&1)
[ "$out" = "C terminal" ] || bad "TERMCAP=c:/db longname: '$out'"
out=$(cd "$work" && TERMCAP=c:/db bounded "$tcap" show -T c 2>&1)
want=$(printf 'c|cterm|C terminal\nfrom c:/db:1')
case $out in "$want"*) ;; *) bad "TERMCAP=c:/db show: '$out'" ;; esac

# A terminal that only the compiled terminfo database knows: the message
# ends with the import that would convert it.
mkdir -p "$work/terminfo/z" && printf 'x' >"$work/terminfo/z/zterm-tcap"
out=$(TERMINFO=$work/terminfo TERMPATH=data/show.dat bounded "$tcap" -T zterm-tcap cl 2>&1)
want="tcap: cannot load terminal 'zterm-tcap': no entry of that name in data/show.dat; a compiled terminfo entry of that name is at $work/terminfo/z/zterm-tcap: 'tcap import zterm-tcap' converts it"
[ "$out" = "$want" ] || bad "the import hint: '$out'"

# No HOME: no per-user file.  A .termcap in the current folder is never
# opened: a writer waiting on it as a named pipe stays blocked.
mkdir "$work/here" && mkfifo "$work/here/.termcap"
(exec 3>"$work/here/.termcap") &
writer=$!
out=$(cd "$work/here" && env -u HOME -u TERMCAP -u TERMPATH timeout 10 "$tcap" -T vt100 clear | od -An -c | tr -s ' ')
sleep 0.2
if kill -0 $writer 2>/dev/null; then kill $writer; wait $writer 2>/dev/null; else bad "without HOME, ./.termcap was opened"; fi
[ "$out" = " 033 [ H 033 [ J" ] || bad "without HOME, vt100 clear sends '$out'"

# import -d / walks folders and regular files only: never devices, pipes
# or the kernel's files (/proc/kmsg would wait, and take the log's lines).
bounded "$tcap" import -d / --all >/dev/null 2>&1
[ $? = 124 ] && bad "import -d / --all did not finish within 10 s"

# -S in constant memory: an input that never ends, a reader that stops
# after the first answer.
# (Under a sanitizer the limit leaves no room to start: then without it.
# The test after the probe keeps the shell that reports its end inside the
# silenced subshell.)
limit() {
  if (ulimit -v 100000 && env -u ASAN_OPTIONS "$tcap" --version >/dev/null
      test $? = 0) 2>/dev/null
  then ulimit -v 100000
  fi
}
out=$( (limit && yes cols | env -u COLUMNS -u LINES TERMPATH=../../data/termcap.dat \
        timeout 10 "$tcap" -T vt100 -S | head -1) 2>&1)
[ "$out" = 80 ] || bad "yes cols | tcap -S | head -1 under ulimit -v: '$out'"

# A line longer than 4096 bytes is an error of its own; the next line is
# answered.
out=$( (printf 'cols\n'; head -c 5000 /dev/zero | tr '\0' x; printf '\nlines\n') |
      env -u COLUMNS -u LINES TERMPATH=../../data/termcap.dat timeout 10 "$tcap" -T vt100 -S 2>&1)
status=$?
want=$(printf '80\ntcap: line 2 of standard input is longer than 4096 bytes; passed over\n24')
[ $status = 5 ] && [ "$out" = "$want" ] || bad "a long line of -S: status $status, '$out'"

# show warns, before the lookup, of a pipe in the list: the library reads a
# pipe with a writer to its end.  Without a writer it is passed over, and
# the entry comes from the next file.
out=$(TERMPATH="$work/fifo ../../data/termcap.dat" bounded "$tcap" show -T vt100 2>&1 >/dev/null)
want="tcap: warning: $work/fifo is a pipe: a lookup reads it to its end, however long its writer takes, so a writer that never finishes holds the lookup; what it holds is gone once read, so tcap cannot show where an entry in it stands"
[ "$out" = "$want" ] || bad "show with a pipe in the list: '$out'"

# A named pipe with a writer: show names it as the entry's file, with the
# reason tcap cannot find the line, and keeps the names and the fields;
# list reads it as check does.
mkfifo "$work/fed"
fed='fed|fed terminal:am:co#7:\n'
# Writes $fed into the pipe once a reader opens it; returns when the writer
# waits in its open (a reader that came first would find no writer and
# read nothing).
feed() {
  sh -c 'printf "$1" >"$2"' sh "$fed" "$work/fed" &
  feeder=$!
  n=0
  until grep -qs wait_for_partner /proc/$feeder/wchan || [ $n -ge 100 ]; do
    sleep 0.05
    n=$((n + 1))
  done
}
unfeed() { kill $feeder 2>/dev/null; wait $feeder 2>/dev/null; }
feed
out=$(TERMPATH="$work/fed ../../data/termcap.dat" bounded "$tcap" show -T fed 2>/dev/null)
want=$(printf 'fed\nfrom %s (tcap cannot place the entry: a pipe, which the library has read, and which cannot be read again to find the line)\n  co#80\n  li#24\n  am\n  co#7  (hidden by an earlier co#)' "$work/fed")
[ "$out" = "$want" ] || bad "show of an entry from a named pipe: '$out'"
unfeed
feed
out=$(bounded "$tcap" list "$work/fed" 2>/dev/null)
status=$?
[ $status = 0 ] && [ "$out" = "$(printf 'fed\tfed terminal\t%s:1' "$work/fed")" ] ||
  bad "list of a named pipe: status $status, '$out'"
unfeed

# A database file over 64 MiB (sparse) is read by the library; tcap says
# why it does not read it.
truncate -s 65M "$work/huge.dat"
out=$(TERMPATH="$work/huge.dat" bounded "$tcap" -T nosuch cl 2>&1)
want="tcap: cannot load terminal 'nosuch': no entry of that name in $work/huge.dat (too large for tcap to read: over 64 MiB)"
[ "$out" = "$want" ] || bad "a 65 MiB file: '$out'"
# An entry at its start: show names the file and why it cannot place it.
printf 'big|big terminal:bs:\n' >"$work/big.dat" && truncate -s 65M "$work/big.dat"
out=$(TERMPATH="$work/big.dat" bounded env -u COLUMNS -u LINES "$tcap" show -T big 2>&1)
want=$(printf 'big\nfrom %s (tcap cannot place the entry: over 64 MiB, more than tcap reads to find the line)\n  co#80\n  li#24\n  bs' "$work/big.dat")
[ "$out" = "$want" ] || bad "show of an entry from a 65 MiB file: '$out'"
rm -f "$work/big.dat"

# The reader goes away after the first line.
bounded "$tcap" check data/faults.dat | head -1 >/dev/null
leftovers "check | head -1"

# A check of the machine's import, stopped by SIGTERM while it runs.
if bounded "$tcap" import --all >"$work/all.dat" 2>/dev/null && [ -s "$work/all.dat" ]; then
  for f in 1 2 3 4 5 6 7 8; do cat "$work/all.dat"; done >"$work/big.dat"
  "$tcap" check "$work/big.dat" "$work/all.dat" >/dev/null 2>&1 &
  sleep 0.1
  kill -TERM $! 2>/dev/null
  { wait $!; } 2>/dev/null
  leftovers "check killed by SIGTERM"
else
  echo "no compiled terminfo entries on this machine: the SIGTERM case is skipped"
fi

# tcap index: a pipe is refused at once; a file gets FILE.cdb with the
# file's read and write bits and nothing else left in its folder; a folder
# that cannot be written is named, with nothing written.
out=$(bounded "$tcap" index "$work/fifo" 2>&1)
status=$?
[ $status = 5 ] && [ "$out" = "tcap: $work/fifo: not a regular file" ] || bad "index FIFO: status $status, '$out'"
mkdir "$work/ix"
printf 'x|y:am:\n' >"$work/ix/db"
chmod 0640 "$work/ix/db"
bounded "$tcap" index "$work/ix/db" || bad "index: status $?"
[ "$(ls -A "$work/ix" | tr '\n' ' ')" = "db db.cdb " ] || bad "index leaves: $(ls -A "$work/ix")"
[ "$(stat -c %a "$work/ix/db.cdb")" = 640 ] || bad "index mode $(stat -c %a "$work/ix/db.cdb")"
if [ "$(id -u)" != 0 ]; then
  chmod 0555 "$work/ix"
  out=$(bounded "$tcap" index "$work/ix/db" 2>&1)
  status=$?
  [ $status = 5 ] && [ "$out" = "tcap: $work/ix/db: $work/ix/db.cdb: Permission denied" ] ||
    bad "index in a read-only folder: status $status, '$out'"
  chmod 0755 "$work/ix"
fi
exit $fail
