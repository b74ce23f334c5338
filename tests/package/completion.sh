#!/usr/bin/env bash
# The bash completion of tcap, sourced directly (no bash-completion package)
# and called as bash calls it: COMP_WORDS, COMP_CWORD, then COMPREPLY.
#   completion.sh <completion script> <tcap>
set -u
script=$1 tool=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# shellcheck source=/dev/null
source "$script" || { echo "FAILED: sourcing $script"; exit 1; }
[[ $(complete -p tcap) == "complete -F _tcap tcap" ]] || { echo "FAILED: complete -p tcap: $(complete -p tcap)"; failures=1; }

# complete WORD...: the words of the line, the last being completed.
complete_line() {
  COMP_WORDS=("$tool" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tcap
  ((${#COMPREPLY[@]})) && printf "%s\n" "${COMPREPLY[@]}" | sort
}
# expect "LINE" [+WORD must be offered] [-WORD must not] [=EXACT LIST]
expect() {
  local line=$1; shift
  local -a words
  read -r -a words <<<"$line"
  [[ $line == *" " || -z $line ]] && words+=("")
  local got
  got=$(complete_line "${words[@]}")
  local listed=
  [[ -n $got ]] && listed=$(tr '\n' ' ' <<<"$got")
  for want in "$@"; do
    case $want in
      +*) grep -qx -- "${want#+}" <<<"$got" || { echo "FAILED: tcap $line<TAB> lacks ${want#+}; offers: $listed"; failures=1; } ;;
      -*) ! grep -qx -- "${want#-}" <<<"$got" || { echo "FAILED: tcap $line<TAB> offers ${want#-}"; failures=1; } ;;
      =*) [[ $listed == "${want#=}" ]] || { echo "FAILED: tcap $line<TAB> offers '$listed', want '${want#=}'"; failures=1; } ;;
    esac
  done
}

# Terminal names come from `tcap list` of the files searched.
printf 'alpha|alpha-2|first terminal:co#80:\nxt-one|second:am:\nbeta|third:am:\n' >"$tmp/db"
export TERMPATH=$tmp/db
unset TERMCAP
expect "" +show +list +check +import +probe +longname -cup -am
expect "-T " "=alpha alpha-2 beta xt-one "
expect "-T al" "=alpha alpha-2 "
expect "-Tal" "=-Talpha -Talpha-2 "
expect "show -T b" "=beta "
expect "-T alpha cu" +cup +cub1 +cuu -clear -show
expect "cu" +cup +cuf1
expect "-C c" +cm +cl +co -cup -clear
expect "-T alpha s" +show +setaf +sgr0 +se +so
expect "--ve" "=--version "
expect "-" +-T +-C +-S +--help
expect "cup 1" "="
expect "import -" "=--all --force --into --system -d "
expect "import --" "=--all --force --into --system "
# -S takes its operands from standard input: no commands, no names.
expect "-S " "="
expect "-T alpha -S cu" "="
expect "-S -" "=-C -T "
# show takes -T NAME, once.
expect "show " "=-T "
expect "-T alpha show " "="
expect "show -T alpha " "="

# Files after check and list, folders after import -d.
mkdir "$tmp/dir.d"
: >"$tmp/file.cap"
expect "check $tmp/" "+$tmp/dir.d" "+$tmp/file.cap"
expect "list $tmp/fi" "=$tmp/file.cap "
expect "import -d $tmp/" "=$tmp/dir.d "
expect "import --into $tmp/" "+$tmp/dir.d" "+$tmp/file.cap"
expect "import --into $tmp/fi" "=$tmp/file.cap "

# Names of compiled entries after import: of the folder of -d, else of the
# folders that import searches, $TERMINFO first.
mkdir -p "$tmp/ti/z" "$tmp/ti/7a"
: >"$tmp/ti/z/zeta-1"
: >"$tmp/ti/z/zeta-2"
: >"$tmp/ti/7a/zz"
expect "import -d $tmp/ti ze" "=zeta-1 zeta-2 "
expect "import -d $tmp/ti --force z" "=zeta-1 zeta-2 zz "
TERMINFO=$tmp/ti expect "import zeta" "=zeta-1 zeta-2 "
TERMINFO_DIRS="/nonexistent:$tmp/ti" expect "import zeta" "=zeta-1 zeta-2 "
TERMINFO=$tmp/ti expect "import " +zeta-1 +zz +--into +-d
TERMINFO=$tmp/ti expect "import --all --into $tmp/file.cap ze" "="
TERMINFO=$tmp/ti expect "import --system ze" "="

# With the shipped database (no TERMPATH): tcap -T xt<TAB>.
unset TERMPATH
HOME=$tmp expect "-T xt" +xterm +xterm-256color -vt100

exit $failures
