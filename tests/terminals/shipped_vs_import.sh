#!/bin/sh
# Compares one entry of our database with what tcap import makes of the
# machine's compiled terminfo entry of the same name, capability by
# capability, both read back through tcap show.  Every capability of the
# import must be in our entry with the same value, unless the database
# explains the difference in a comment line
#
#   # differs: NAME CAP... -- reason
#
# (the list and the reason may go on over the next comment lines), which
# excuses each two-letter CAP of entry NAME.  Capabilities that our
# entry has and the import has not are hand-checked additions and pass.
# Skipped (77) when the machine has no compiled entry of that name.
#
# Also fails when the names field has no description for longname to print.
#
# usage: shipped_vs_import.sh TCAP DATABASE NAME
set -u
tcap=$1 db=$2 name=$3
tmp=$(mktemp -d) || exit 2
trap 'rm -rf "$tmp"' EXIT

# The names field ends with a description, which longname prints.
long=$(env -u TERMCAP HOME="$tmp" TERMPATH="$db" "$tcap" -T "$name" longname) ||
  { echo "$name: tcap longname fails"; exit 1; }
[ "$long" != "$name" ] || { echo "$name: the names field has no description"; exit 1; }

# Against our database alone: the build's imported terminfo database,
# searched after it by default, carries names that the import would then
# leave out, and the room they free changes what fits.
if ! env -u TERMCAP HOME="$tmp" TERMPATH="$db" "$tcap" import "$name" >"$tmp/imported" 2>"$tmp/import-errors"; then
  echo "$name: skipped, no compiled terminfo entry on this machine:"
  cat "$tmp/import-errors"
  exit 77
fi

# The effective capabilities of an entry, one "NAME TYPE VALUE" line each
# (TYPE ! flag, # number, = string), in the escaped form of tcap show.  The
# first two fields are the console's co# and li#, which every entry found
# in a file starts with; the file's own values are the next ones.
effective() {
  env -u TERMCAP HOME="$tmp" TERMPATH="$1" "$tcap" -T "$name" show >"$tmp/show" ||
    { echo "$name: tcap show fails on $1"; cat "$tmp/show"; exit 1; }
  awk '
    /^  / {
      line = substr($0, 3)
      sub(/  \((hidden|cancelled) by an earlier [^)]*\)$/, "", line)
      if (++n <= 2 && line ~ /^(co|li)#/) next
      cap = substr(line, 1, 2); marker = substr(line, 3, 1)
      if (marker == "@") { cancelled[cap] = 1; next }
      type = marker == "#" || marker == "=" ? marker : "!"
      if (cap in cancelled || (cap, type) in seen) next
      seen[cap, type] = 1
      print cap, type, substr(line, 4)
    }' "$tmp/show"
}
effective "$db" >"$tmp/ours"
effective "$tmp/imported" >"$tmp/theirs"

# The capabilities that the database excuses for this entry: the words of a
# differs line up to "--", which may go on over the comment lines after it.
awk -v name="$name" '
  function take(from) {
    for (i = from; i <= NF; i++) {
      if ($i == "--") { open = 0; return }
      print $i
    }
  }
  open && $1 == "#" { take(2); next }
  { open = 0 }
  $1 == "#" && $2 == "differs:" && $3 == name { open = 1; take(4) }' "$db" >"$tmp/excused"

awk -v name="$name" -v excused="$tmp/excused" -v ours="$tmp/ours" '
  function shown(cap, type, value) {
    return type == "!" ? cap : cap type value
  }
  BEGIN {
    while ((getline line <excused) > 0) ok[line] = 1
    while ((getline line <ours) > 0) {
      split(line, f, " ")
      have[f[1], f[2]] = substr(line, 6)
    }
  }
  {
    cap = $1; type = $2; value = substr($0, 6); total++
    if ((cap, type) in have && have[cap, type] == value) {
      if (cap in ok) print name ": note: " cap " is excused but the same as the import"
      same++
      next
    }
    what = (cap, type) in have ? "differs: ours " shown(cap, type, have[cap, type]) ", import" \
                                : "lacks"
    if (cap in ok) { explained++; next }
    print name ": " what " " shown(cap, type, value)
    faults++
  }
  END {
    printf "%s: %d of %d imported capabilities the same, %d explained, %d unexplained\n",
           name, same, total, explained, faults
    exit faults > 0
  }' "$tmp/theirs"
