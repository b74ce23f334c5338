#!/bin/sh
# Runs the screen demo on a real terminal emulator: a detached tmux session of
# 40 columns and 12 lines, with TERM naming our tmux entry and TERMPATH our
# database.  Compares the screen, the two highlighted words and the cursor
# with what the demo must leave.  Skipped (77) when tmux is missing.
#
# usage: tmux_test.sh DEMO DATABASE EXPECTED_SCREEN
set -u
demo=$1 db=$2 expected=$3
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }

tmp=$(mktemp -d) || exit 2
sock=$tmp/socket
# A private server, no configuration file, never the caller's session.
tm() { env -u TMUX tmux -S "$sock" -f /dev/null "$@"; }
trap 'tm kill-server >/dev/null 2>&1; rm -rf "$tmp"' EXIT

# The pane runs the demo, records its status, then idles until the server
# is killed, so that nothing ends the pane while it is read.
tm new-session -d -x 40 -y 12 \
  "env -u TERMCAP TERM=tmux TERMPATH='$db' '$demo'; echo \$? >'$tmp/status'; exec sleep 600" ||
  { echo "tmux cannot start a session"; exit 1; }

# Waits up to 20 seconds for the command to succeed.
wait_for() {
  i=0
  while ! "$@"; do
    i=$((i + 1))
    [ $i -ge 200 ] && return 1
    sleep 0.1
  done
}
has_status() { [ -s "$tmp/status" ]; }
screen_done() {
  tm capture-pane -p >"$tmp/screen" &&
    tm display -p '#{cursor_x},#{cursor_y}' >"$tmp/cursor" &&
    cmp -s "$tmp/screen" "$expected" && [ "$(cat "$tmp/cursor")" = 0,9 ]
}

if ! wait_for has_status; then
  echo "the demo did not finish"
  exit 1
fi
if [ "$(cat "$tmp/status")" != 0 ]; then
  echo "the demo failed with status $(cat "$tmp/status")"
  tm capture-pane -p
  exit 1
fi
# tmux reads the pane's output on its own time: wait until the screen is
# complete rather than for a fixed while.
if ! wait_for screen_done; then
  echo "screen differs from $expected:"
  diff "$expected" "$tmp/screen"
  echo "cursor at $(cat "$tmp/cursor"), expected 0,9"
  exit 1
fi

# The attributes: capture-pane -e writes each cell's SGR state in front of it.
esc=$(printf '\033')
tm capture-pane -p -e >"$tmp/attributes"
fail=0
grep -q "${esc}\[[0-9;]*7m\(${esc}\[[0-9;]*m\)*standout" "$tmp/attributes" ||
  { echo "'standout' is not in reverse video"; fail=1; }
grep -q "${esc}\[[0-9;]*4m\(${esc}\[[0-9;]*m\)*underlined" "$tmp/attributes" ||
  { echo "'underlined' is not underlined"; fail=1; }
[ $fail = 0 ] || sed -n l "$tmp/attributes"
exit $fail
