#!/bin/sh
# tcap -S on a real terminal: each line typed is answered at once, while the
# input stays open.  Skipped (77) when tmux is missing.
#
# usage: stream_test.sh TCAP DATABASE
set -u
tcap=$1 db=$2
. "$(dirname "$0")/../tmux_lib.sh"

tm new-session -d -x 60 -y 12 \
  "env -u TERMCAP -u COLUMNS -u LINES TERMPATH='$db' '$tcap' -T vt100 -S; echo \"status \$?\"; exec sleep 600" ||
  { echo "tmux cannot start a session"; exit 1; }
shown() { tm capture-pane -p >"$tmp/screen" && grep -qx "$1" "$tmp/screen"; }
gone() { tm capture-pane -p >"$tmp/screen" && ! grep -qx "$1" "$tmp/screen"; }
# The console size comes from the terminal: 60 columns, 12 lines.
for pair in "cols 60" "lines 12" "cols lines 60"; do
  line=${pair% *} answer=${pair##* }
  tm send-keys -l "$line" && tm send-keys Enter
  if ! wait_for shown "$answer"; then
    echo "no answer '$answer' to '$line' on the screen:"
    cat "$tmp/screen"
    exit 1
  fi
  # Cleared for the next line, so that its answer is seen afresh.
  tm send-keys -l "clear" && tm send-keys Enter
  wait_for gone "$answer" || { echo "'clear' did not clear the screen"; exit 1; }
done
# The input is still open: tcap has not ended.
if grep -q "^status" "$tmp/screen"; then
  echo "tcap ended before its input did"
  exit 1
fi
tm send-keys C-d
wait_for shown "status 0" || { echo "no status 0 after the end of input:"; cat "$tmp/screen"; exit 1; }
