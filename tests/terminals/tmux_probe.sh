#!/bin/sh
# Runs the probe on a real terminal emulator under one of our entries: a
# detached tmux session of 40 columns and 12 lines, with TERM naming the
# entry and TERMPATH our database.  Types the four cursor keys once the
# probe waits for them, then compares the screen, with each cell's
# attributes, the cursor and the alternate screen with what the probe must
# leave.  tmux
# interprets the same sequences whatever TERM says, so one expected screen
# serves every entry.  Skipped (77) when tmux is missing.
#
# A DATABASE of "-" sets no TERMPATH and no HOME: the entry comes from the
# default list, for a terminal that only the imported terminfo database of
# the build holds (skipped when the machine has no compiled entry of it).
#
# usage: tmux_probe.sh PROBE DATABASE TERMINAL EXPECTED_SCREEN
set -u
probe=$1 db=$2 term=$3 expected=$4
here=$(cd "$(dirname "$0")" && pwd)
if [ "$db" = - ]; then
  first=$(printf %s "$term" | cut -c1)
  [ -f "/lib/terminfo/$first/$term" ] || [ -f "/usr/share/terminfo/$first/$term" ] ||
    { echo "$term: the machine has no compiled entry to import"; exit 77; }
  database="-u TERMPATH -u HOME"
else
  database="TERMPATH='$db'"
fi
. "$here/../tmux_lib.sh"

# The pane runs the probe, records its status, then idles until the server
# is killed, so that nothing ends the pane while it is read.
tm new-session -d -x 40 -y 12 \
  "env -u TERMCAP $database TERM='$term' '$probe' 2>'$tmp/errors'; echo \$? >'$tmp/status'; exec sleep 600" ||
  { echo "tmux cannot start a session"; exit 1; }

# The screen as text, each run of attributes marked (see sgr.awk).
capture() { tm capture-pane -p -e | awk -f "$here/sgr.awk" >"$tmp/screen"; }
awaits_keys() { [ -s "$tmp/status" ] || { capture && grep -q '^keys: *$' "$tmp/screen"; }; }
has_status() { [ -s "$tmp/status" ]; }
screen_done() {
  capture && tm display -p '#{cursor_x},#{cursor_y} #{alternate_on}' >"$tmp/cursor" &&
    cmp -s "$tmp/screen" "$expected" && [ "$(cat "$tmp/cursor")" = "0,10 1" ]
}

if ! wait_for awaits_keys; then
  echo "$term: the probe never asked for the keys"
  cat "$tmp/screen"
  exit 1
fi
tm send-keys Up Down Right Left
if ! wait_for has_status; then
  echo "$term: the probe did not finish"
  exit 1
fi
if [ "$(cat "$tmp/status")" != 0 ]; then
  echo "$term: the probe failed with status $(cat "$tmp/status")"
  cat "$tmp/errors"
  tm capture-pane -p
  exit 1
fi
# tmux reads the pane's output on its own time: wait until the screen is
# complete rather than for a fixed while.
if ! wait_for screen_done; then
  echo "$term: screen differs from $expected:"
  diff "$expected" "$tmp/screen"
  echo "cursor and alternate screen: $(cat "$tmp/cursor"), expected 0,10 1"
  exit 1
fi
exit 0
