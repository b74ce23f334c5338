#!/bin/sh
# Runs the screen demo on a real terminal emulator: a detached tmux session of
# 40 columns and 12 lines, with TERM naming our tmux entry and TERMPATH our
# database.  Compares the screen, the two highlighted words and the cursor
# with what the demo must leave.  Skipped (77) when tmux is missing.
#
# usage: tmux_test.sh DEMO DATABASE EXPECTED_SCREEN
set -u
demo=$1 db=$2 expected=$3
. "$(dirname "$0")/../tmux_lib.sh"

# The pane runs the demo, records its status, then idles until the server
# is killed, so that nothing ends the pane while it is read.
tm new-session -d -x 40 -y 12 \
  "env -u TERMCAP TERM=tmux TERMPATH='$db' '$demo'; echo \$? >'$tmp/status'; exec sleep 600" ||
  { echo "tmux cannot start a session"; exit 1; }
check_demo "$expected"
