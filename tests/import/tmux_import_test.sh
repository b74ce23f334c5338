#!/bin/sh
# tcap import tmux-256color, then the screen demo under that entry in a real
# tmux of 40 columns and 12 lines: the screen, the cursor and the two
# highlighted words must be what the demo leaves.  Skipped (77) when tmux or
# the compiled tmux-256color entry is missing.
#
# usage: tmux_import_test.sh TCAP DEMO EXPECTED_SCREEN
set -u
tcap=$1 demo=$2 expected=$3
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }

tmp=$(mktemp -d) || exit 2
sock=$tmp/socket
tm() { env -u TMUX tmux -S "$sock" -f /dev/null "$@"; }
trap 'tm kill-server >/dev/null 2>&1; rm -rf "$tmp"' EXIT

env -u TERMINFO -u TERMINFO_DIRS HOME="$tmp" "$tcap" import tmux-256color >"$tmp/imported" 2>"$tmp/err"
status=$?
if [ $status = 3 ]; then echo "no compiled tmux-256color here"; exit 77; fi
[ $status = 0 ] && [ ! -s "$tmp/err" ] || { echo "import failed ($status)"; cat "$tmp/err"; exit 1; }
"$tcap" check "$tmp/imported" || { echo "the imported entry is not check-clean"; exit 1; }

tm new-session -d -x 40 -y 12 \
  "env -u TERMCAP TERM=tmux-256color TERMPATH='$tmp/imported' '$demo'; echo \$? >'$tmp/status'; exec sleep 600" ||
  { echo "tmux cannot start a session"; exit 1; }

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

wait_for has_status || { echo "the demo did not finish"; exit 1; }
if [ "$(cat "$tmp/status")" != 0 ]; then
  echo "the demo failed with status $(cat "$tmp/status")"
  tm capture-pane -p
  exit 1
fi
if ! wait_for screen_done; then
  echo "screen differs from $expected:"
  diff "$expected" "$tmp/screen"
  echo "cursor at $(cat "$tmp/cursor"), expected 0,9"
  exit 1
fi
esc=$(printf '\033')
tm capture-pane -p -e >"$tmp/attributes"
fail=0
grep -q "${esc}\[[0-9;]*7m\(${esc}\[[0-9;]*m\)*standout" "$tmp/attributes" ||
  { echo "'standout' is not in reverse video"; fail=1; }
grep -q "${esc}\[[0-9;]*4m\(${esc}\[[0-9;]*m\)*underlined" "$tmp/attributes" ||
  { echo "'underlined' is not underlined"; fail=1; }
[ $fail = 0 ] || sed -n l "$tmp/attributes"
exit $fail
