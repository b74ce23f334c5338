#!/bin/sh
# An index written by one build's tcap and read by other builds' libraries
# (other machines: byte order, word size): for every name of the database,
# and for names it lacks, a lookup through the index gives what the scan of
# the file gives, and the reading build's tcap believes the index.
#
# usage: index_across.sh DATABASE WRITER READER...
# WRITER and READER are build folders; each has runners.sh (the build's
# tcap and lookup program as commands the host can start).
set -u
[ $# -ge 3 ] || { echo "usage: index_across.sh DATABASE WRITER READER..." >&2; exit 2; }
source_db=$1 writer=$2
shift 2
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
unset TERMCAP TERM
HOME=/nonexistent
export HOME
fail=0
bad() { echo "FAIL: $*"; fail=1; }
runners() { . "$1/runners.sh"; }

# One copy, indexed once: its identity stays as the index records it.
db=$work/db
cp "$source_db" "$db" && chmod 0644 "$db" || exit 2
runners "$writer"
written_on=$machine
"$tcap" index "$db" || { echo "FAIL: tcap index on $written_on"; exit 1; }
# The names and aliases (of a large database some 300, spread over it:
# under an emulator each scan is slow), a name too long for the index, one
# that no entry has, and one whose prefix is a name.
"$tcap" list "$db" | cut -f1 | tr '|' '\n' >"$work/all"
step=$(( $(wc -l <"$work/all") / 300 + 1 ))
awk -v step=$step 'NR % step == 1 || step == 1' "$work/all" >"$work/names"
first=$(head -n1 "$work/names")
printf '%s\n' "${first}x" no-such-terminal \
  "$(printf '%070d' 0 | tr 0 n)" >>"$work/names"
echo "$written_on wrote the index of $source_db ($(wc -l <"$work/names") names)"

for reader in "$@"; do
  runners "$reader"
  "$tcap" check "$db" >/dev/null 2>"$work/err"
  [ -s "$work/err" ] && bad "$machine: check: $(cat "$work/err")"
  through=$(TERMPATH=$db "$tcap" show -T "$first" | grep "^from ")
  [ "$through" = "from $db:$(grep -n "^$first[|:]" "$db" | cut -d: -f1) (through $db.cdb)" ] ||
    bad "$machine: show -T $first: $through"
  TERMPATH=$db "$lookup" <"$work/names" >"$work/index.$machine" ||
    bad "$machine: lookups through the index"
done

mv "$db.cdb" "$work/set-aside.cdb"
for reader in "$@"; do
  runners "$reader"
  TERMPATH=$db "$lookup" <"$work/names" >"$work/scan" || bad "$machine: lookups by scan"
  cmp -s "$work/scan" "$work/index.$machine" || {
    bad "$machine: the index written on $written_on answers unlike the scan:"
    diff "$work/scan" "$work/index.$machine" | head -n 10
  }
done
[ $fail = 0 ] && echo "read on: $(for r in "$@"; do runners "$r"; printf '%s ' "$machine"; done)"
exit $fail
