#!/bin/sh
# The library inside tmux, with no database named in the environment (the
# build's own is found beside the library):
#  - a pane of 1100 columns: cm to column 1050 puts the text there;
#  - a pane of 132 columns: `tcap co </dev/null >out 2>&1` still says 132,
#    from the controlling terminal.
# Skipped (77) when tmux is missing.
#
# TERM is vt100 (the system database's) unless a third argument names
# another, such as one that only the imported terminfo database holds.
#
# usage: tmux_test.sh MOTION [TCAP] [TERM]
set -u
motion=$1 tcap=${2:-} term=${3:-vt100}
first=$(printf %s "$term" | cut -c1)
[ "$term" = vt100 ] || [ -f "/lib/terminfo/$first/$term" ] ||
  [ -f "/usr/share/terminfo/$first/$term" ] ||
  { echo "$term: the machine has no compiled entry to import"; exit 77; }
. "$(dirname "$0")/../tmux_lib.sh"
clean="cd '$tmp' && env -u HOME -u TERMCAP -u TERMPATH -u COLUMNS -u LINES TERM='$term'"

has() { [ -s "$1" ]; }
fail=0

# A wide pane: the motion to column 1050, line 3 (0-based).
tm new-session -d -s wide -x 1100 -y 10 \
  "$clean '$motion' 1050 3; echo \$? >'$tmp/wide.status'; exec sleep 600" ||
  { echo "tmux cannot start a session"; exit 1; }
[ "$(tm display -p -t wide '#{pane_width}')" = 1100 ] ||
  { echo "tmux gave no pane of 1100 columns"; exit 77; }
x_at_1050() {
  tm capture-pane -p -t wide -S 3 -E 3 >"$tmp/line" &&
    [ "$(cut -c1051 "$tmp/line")" = X ]
}
if ! wait_for has "$tmp/wide.status" || [ "$(cat "$tmp/wide.status")" != 0 ]; then
  echo "the motion program failed: $(cat "$tmp/wide.status" 2>/dev/null)"
  fail=1
elif ! wait_for x_at_1050; then
  echo "X is not at column 1050 of line 3:"
  tm capture-pane -p -t wide | sed -n l | cut -c1-80
  fail=1
fi

# A pane of 132 columns whose program has no terminal on fds 0, 1 and 2.
if [ -n "$tcap" ]; then
  tm new-session -d -s narrow -x 132 -y 20 \
    "$clean '$tcap' co </dev/null >'$tmp/out' 2>&1; echo \$? >'$tmp/co.status'; exec sleep 600"
  if ! wait_for has "$tmp/co.status"; then
    echo "tcap co did not finish"
    fail=1
  elif [ "$(cat "$tmp/co.status")" != 0 ] || [ "$(cat "$tmp/out")" != 132 ]; then
    echo "tcap co wrote '$(cat "$tmp/out")', status $(cat "$tmp/co.status"); want 132"
    fail=1
  fi
fi
exit $fail
