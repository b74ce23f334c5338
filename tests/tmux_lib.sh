# Sourced by the tests that run programs in a real terminal emulator.  Exits
# 77 (skipped) when tmux is missing; otherwise sets $tmp, a private folder
# removed at exit with the tmux server, and defines:
#   tm ARGS...              tmux on that private server, no configuration file,
#                           never the caller's session;
#   wait_for COMMAND...     runs COMMAND until it succeeds, for up to 20 seconds;
#   check_demo EXPECTED     checks the screen demo run in the session's pane,
#                           whose status the pane wrote to $tmp/status.
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }

tmp=$(mktemp -d) || exit 2
sock=$tmp/socket
tm() { env -u TMUX tmux -S "$sock" -f /dev/null "$@"; }
trap 'tm kill-server >/dev/null 2>&1; rm -rf "$tmp"' EXIT

wait_for() {
  i=0
  while ! "$@"; do
    i=$((i + 1))
    [ $i -ge 200 ] && return 1
    sleep 0.1
  done
}

# The demo's screen and cursor, then its two highlighted words.  tmux reads
# the pane's output on its own time: wait until the screen is complete rather
# than for a fixed while.
check_demo() {
  expected=$1
  demo_status() { [ -s "$tmp/status" ]; }
  demo_screen() {
    tm capture-pane -p >"$tmp/screen" &&
      tm display -p '#{cursor_x},#{cursor_y}' >"$tmp/cursor" &&
      cmp -s "$tmp/screen" "$expected" && [ "$(cat "$tmp/cursor")" = 0,9 ]
  }
  wait_for demo_status || { echo "the demo did not finish"; return 1; }
  if [ "$(cat "$tmp/status")" != 0 ]; then
    echo "the demo failed with status $(cat "$tmp/status")"
    tm capture-pane -p
    return 1
  fi
  if ! wait_for demo_screen; then
    echo "screen differs from $expected:"
    diff "$expected" "$tmp/screen"
    echo "cursor at $(cat "$tmp/cursor"), expected 0,9"
    return 1
  fi
  # capture-pane -e writes each cell's SGR state in front of it.
  esc=$(printf '\033')
  tm capture-pane -p -e >"$tmp/attributes"
  fail=0
  grep -q "${esc}\[[0-9;]*7m\(${esc}\[[0-9;]*m\)*standout" "$tmp/attributes" ||
    { echo "'standout' is not in reverse video"; fail=1; }
  grep -q "${esc}\[[0-9;]*4m\(${esc}\[[0-9;]*m\)*underlined" "$tmp/attributes" ||
    { echo "'underlined' is not underlined"; fail=1; }
  [ $fail = 0 ] || sed -n l "$tmp/attributes"
  return $fail
}
