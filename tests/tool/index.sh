#!/bin/sh
# The index beside a database file as the tool reports it: tcap show names
# the index that gave each level, tcap check warns of an index that the
# library passes over (stale, foreign, untrusted, malformed) with the
# library's reason, with the exact bytes of standard error, and says nothing
# of a current one.
#
# usage: index.sh TCAP
set -u
tcap=$1
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
unset TERMCAP TERM
HOME=$work/home TERMPATH="$work/db $work/db2"
export HOME TERMPATH
mkdir "$HOME"
fail=0
bad() { echo "FAIL: $*"; fail=1; }

db=$work/db
printf 'base|base entry:co#80:\ntop|top entry:am:tc=base:\nfar|leaves the file:tc=elsewhere:\n' >"$db"
printf 'elsewhere|second file:li#24:\n' >"$work/db2"
chmod 0644 "$db" "$work/db2"

# check FILE...: its status, standard error and the lines of tcap show.
checks() {
  # $1: what; $2: the standard error wanted
  out=$("$tcap" check "$db" "$work/db2" 2>"$work/err")
  status=$?
  [ $status = 0 ] && [ -z "$out" ] && [ "$(cat "$work/err")" = "$2" ] ||
    bad "$1: check status $status, out '$out', err '$(cat "$work/err")'"
}
shows() {
  # $1: what; $2: terminal; $3: the lines of provenance wanted
  got=$("$tcap" show -T "$2" | grep -v '^  ')
  [ "$got" = "$3" ] || bad "$1: show -T $2 gives
$got"
}
# The warning of a stale index, naming the first part of the file's
# identity that differs.
stale() {
  echo "tcap: warning: $db.cdb: stale index: $db changed since it was indexed (its $1 differs); lookups scan $db (tcap index $db renews it)"
}

checks "no index" ""
shows "no index" top "top|top entry
from $db:2
tc=base from $db:1: base|base entry"

"$tcap" index "$db" "$work/db2" || bad "index: status $?"
checks "current index" ""
# A level found in the index comes expanded with its chain in the file; an
# entry whose chain leaves the file is scanned, and the lookup of its
# reference answered by the next file's index.
shows "current index" top "top|top entry
from $db:2 (through $db.cdb)
tc=base from $db:1 (through $db.cdb): base|base entry"
shows "current index" far "far|leaves the file
from $db:3
tc=elsewhere from $work/db2:1 (through $work/db2.cdb): elsewhere|second file"

# Every kind of change to the file makes the index stale at once.
printf 'new|added:am:\n' >>"$db"
checks "appended" "$(stale size)"
shows "appended" top "top|top entry
from $db:2 ($db.cdb passed over: stale index: $db changed since it was indexed (its size differs))
tc=base from $db:1 ($db.cdb passed over: stale index: $db changed since it was indexed (its size differs)): base|base entry"
"$tcap" index "$db"
touch "$db"
checks "touched" "$(stale "modification time")"
"$tcap" index "$db"
cp "$db" "$work/copy" && cp "$work/copy" "$db"
checks "copied over" "$(stale "modification time")"

# Others may write the index and not the file: untrusted.  When they may
# write both, the index is believed as far as the file is (tcap index gives
# the index the file's mode).
"$tcap" index "$db"
chmod o+w "$db.cdb"
checks "index writable by others" "tcap: warning: $db.cdb: untrusted index: others may write it, and not $db; lookups scan $db (tcap index $db renews it)"
chmod o+w "$db"
"$tcap" index "$db"
[ "$(stat -c %a "$db.cdb")" = 646 ] || bad "index mode $(stat -c %a "$db.cdb")"
checks "both writable by others" ""
shows "both writable by others" top "top|top entry
from $db:2 (through $db.cdb)
tc=base from $db:1 (through $db.cdb): base|base entry"
chmod o-w "$db" "$db.cdb"

# The group: one that may write the index and not the file, and, as root,
# another group than the file's, named by its name.
"$tcap" index "$db"
chmod g+w "$db.cdb"
checks "index writable by its group" "tcap: warning: $db.cdb: untrusted index: its group may write it, and not $db; lookups scan $db (tcap index $db renews it)"
if [ "$(id -u)" = 0 ]; then
  chmod g+w "$db"
  "$tcap" index "$db"
  chgrp 65534 "$db.cdb"
  spare=$(getent group 65534 | cut -d: -f1)
  mine=$(getent group "$(stat -c %g "$db")" | cut -d: -f1)
  checks "index writable by another group" "tcap: warning: $db.cdb: untrusted index: group ${spare:-gid 65534} may write it; the file's group is ${mine:-gid $(stat -c %g "$db")}; lookups scan $db (tcap index $db renews it)"
  chmod g-w "$db"
fi
rm "$db.cdb"

# Not our index: a file of other bytes, and a cdb without our identity.
head -c 4096 /dev/zero | tr '\0' x >"$db.cdb"
foreign="tcap: warning: $db.cdb: foreign index: not an index that tcap index writes; lookups scan $db (tcap index $db renews it)"
checks "other bytes" "$foreign"
if command -v cdb >/dev/null; then
  printf '+3,5:top->entry\n\n' | cdb -c "$db.cdb" && chmod 0644 "$db.cdb"
  checks "a cdb of another writer" "$foreign"
else
  echo "tinycdb's cdb is not installed: a cdb of another writer is not tried"
fi
# A folder in its place is no index either.
rm "$db.cdb" && mkdir "$db.cdb"
checks "a folder" "tcap: warning: $db.cdb: untrusted index: not a regular file; lookups scan $db (tcap index $db renews it)"
rmdir "$db.cdb"
checks "no index again" ""

# An index cut short: the lookups whose tables or records are gone scan the
# file, and check names the index, though its identity is whole.
"$tcap" index "$db"
truncate -s 3000 "$db.cdb"
checks "cut in the tables" "tcap: warning: $db.cdb: malformed index: a hash table lies past its end or over its records; lookups scan $db (tcap index $db renews it)"
big=$work/big
awk 'BEGIN { for (i = 0; i < 3000; ++i) printf "t%d|terminal %d:co#%d:am:\n", i, i, i }' >"$big"
"$tcap" index "$big"
truncate -s 70000 "$big.cdb"
out=$("$tcap" check "$big" 2>&1)
[ $? = 0 ] && [ "$out" = "tcap: warning: $big.cdb: malformed index: a hash table lies past its end or over its records; lookups scan $big (tcap index $big renews it)" ] ||
  bad "big index cut at 70000 bytes: $out"
exit $fail
