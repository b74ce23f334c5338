#!/bin/sh
# Runs `tcap probe` in a real terminal emulator: a detached tmux pane of 80
# columns and 24 lines (or wider), under our tmux entry or a broken copy of it, and
# compares the report's lines, its exit status and the screen it leaves.
# Skipped (77) when tmux is missing.
#
# usage: tmux_test.sh TCAP DATABASE CASE
set -u
tcap=$1 db=$2 case=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../tmux_lib.sh"

# Broken copies: the first definition of a capability wins over tc=.
cat >"$tmp/broken.dat" <<'END'
no-i:cm=\E[%d;%dH:tc=tmux-256color:
nd2:nd=\E[2C:tc=tmux-256color:
no-am:am@:tc=tmux-256color:
no-xn:xn@:tc=tmux-256color:
params:RI=\E[%dC:LE=\E[%dD:UP=\E[%dA:DO=\E[%dB:ch=\E[%i%dG:cv=\E[%i%dd:tc=tmux-256color:
END

# CASE: the terminal, a command run before the probe, the exit status, and
# the lines that the report must hold (after the entry's name).
setup=: cols=80 lines=24
case $case in
  pass)
    term=tmux-256color status=0
    want='entries named after it: tmux-256color (TERM), tmux|  ok            size: the terminal is 80x24 as the system and the entry say|  ok            am/xn: the terminal wraps before the next character (am and xn)|  ok            cs: in the region of lines 10 to 14, then the whole screen|  ok            ti/te: both answered, te put the cursor back at 1,1' ;;
  cm)
    term=no-i status=1
    want='  wrong         cm: expected 1,80, observed 1,79; expected 24,1, observed 23,1; expected 24,80, observed 23,79; expected 12,40, observed 11,39|  not checked   cs: in the region of lines 10 to 14: cm to its last line: expected 14,6, observed 13,5' ;;
  nd)
    term=nd2 status=1
    want='  wrong         nd: from 12,40: expected 12,41, observed 12,42' ;;
  am)
    term=no-am status=1
    want='  wrong         am/xn: after a character at 12,80: expected 12,80, observed 12,80; after a second: expected 12,80, observed 13,2; the terminal wraps before the next character (am and xn), the entry says no am' ;;
  xn)
    term=no-xn status=1
    want='  wrong         am/xn: after a character at 12,80: expected 13,1, observed 12,80; after a second: expected 13,2, observed 13,2; the terminal wraps before the next character (am and xn), the entry says am without xn' ;;
  params)
    term=params status=0
    want='  ok            RI: from 12,40 to 12,43|  ok            LE: from 12,40 to 12,37|  ok            UP: from 12,40 to 9,40|  ok            DO: from 12,40 to 15,40|  ok            ch: from 12,40 to 12,5|  ok            cv: from 12,40 to 5,40' ;;
  wide)
    term=tmux-256color status=0 cols=120 lines=40
    want='  ok            size: the terminal is 120x40 as the system and the entry say|  ok            cm: the corners and the middle, and column 101 (three digits)' ;;
  stty)
    term=tmux-256color status=1 setup='stty rows 10 cols 40'
    want='  wrong         size: the terminal is 80x24, the system says 40x10, the entry co#40 li#10; mend with: stty rows 24 cols 80' ;;
  *) echo "unknown case $case"; exit 2 ;;
esac

# The pane runs the probe, records its status, then idles until the server
# is killed, so that nothing ends the pane while it is read.
tm new-session -d -x $cols -y $lines \
  "$setup; env -u TERMCAP TERMPATH='$tmp/broken.dat $db' '$tcap' -T $term probe 2>'$tmp/errors'; echo \$? >'$tmp/status'; exec sleep 600" ||
  { echo "tmux cannot start a session"; exit 1; }
has_status() { [ -s "$tmp/status" ]; }
if ! wait_for has_status; then
  echo "$case: the probe did not finish"
  tm capture-pane -p
  exit 1
fi
# The report as the pane shows it, wrapped lines joined; the cursor and the
# screen (normal or alternate) that the probe leaves.
report_done() {
  tm capture-pane -p -J -S - | sed 's/ *$//' >"$tmp/report" &&
    [ "$(grep -c '' "$tmp/report")" -gt 20 ]
}
wait_for report_done
fail=0
if [ "$(cat "$tmp/status")" != "$status" ]; then
  echo "$case: exit status $(cat "$tmp/status"), expected $status"
  fail=1
fi
[ -s "$tmp/errors" ] && { echo "$case: errors:"; cat "$tmp/errors"; fail=1; }
grep -qx "entry: $term" "$tmp/report" || { echo "$case: the report does not begin"; fail=1; }
grep -q '^version report: tmux [0-9]' "$tmp/report" || { echo "$case: tmux does not name itself"; fail=1; }
echo "$want" | tr '|' '\n' >"$tmp/want"
while IFS= read -r line; do
  grep -qxF -- "$line" "$tmp/report" || { echo "$case: missing: $line"; fail=1; }
done <"$tmp/want"
# Every line that is not expected is ok or not checked.
if grep '^  wrong' "$tmp/report" | grep -vxF -f "$tmp/want" >"$tmp/extra"; then
  echo "$case: also wrong:"; cat "$tmp/extra"; fail=1
fi
[ "$(tm display -p '#{alternate_on}')" = 0 ] || { echo "$case: left in the alternate screen"; fail=1; }
[ $fail = 0 ] || { echo "--- report:"; cat "$tmp/report"; }
exit $fail
