#!/bin/sh
# tcap import tmux-256color, then the screen demo under that entry in a real
# tmux of 40 columns and 12 lines: the screen, the cursor and the two
# highlighted words must be what the demo leaves.  Skipped (77) when tmux or
# the compiled tmux-256color entry is missing.
#
# usage: tmux_import_test.sh TCAP DEMO EXPECTED_SCREEN
set -u
tcap=$1 demo=$2 expected=$3
. "$(dirname "$0")/../tmux_lib.sh"

# No database file: nothing loads already, and the import says nothing.
env -u TERMINFO -u TERMINFO_DIRS -u TERMCAP HOME="$tmp" TERMPATH=/nonexistent "$tcap" import tmux-256color >"$tmp/imported" 2>"$tmp/err"
status=$?
if [ $status = 3 ]; then echo "no compiled tmux-256color here"; exit 77; fi
[ $status = 0 ] && [ ! -s "$tmp/err" ] || { echo "import failed ($status)"; cat "$tmp/err"; exit 1; }
"$tcap" check "$tmp/imported" || { echo "the imported entry is not check-clean"; exit 1; }

tm new-session -d -x 40 -y 12 \
  "env -u TERMCAP TERM=tmux-256color TERMPATH='$tmp/imported' '$demo'; echo \$? >'$tmp/status'; exec sleep 600" ||
  { echo "tmux cannot start a session"; exit 1; }
check_demo "$expected"
