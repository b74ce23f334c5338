// The terminal side of `tcap probe`: its settings saved and given back on
// every way out, raw mode, questions sent and their answers read with a
// deadline and a bound on their length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tcap::probe {

// A cursor position as the terminal reports it: line and column from 1.
struct Position {
  int row = 0;
  int col = 0;
  bool operator==(const Position &) const = default;
};
std::string row_col(Position p);  // "ROW,COL"

enum class Answer { ok, none, unexpected };

// What the terminal says about itself; empty where it does not answer.
struct Identity {
  std::string primary;    // parameters of CSI ? ... c
  std::string secondary;  // parameters of CSI > ... c
  std::string version;    // the text of DCS > | ... ST
};

// Takes over the terminal on `fd` (standard input, which must be the same
// terminal as standard output): saves its settings, sets raw mode without
// echo (signal keys still work) and catches the signals that end, stop or
// resize the program.  False with errno set when the settings cannot be read
// or set.
bool take_over(int fd, int timeout_ms);
// Gives the terminal back: the leave string (see set_leave), the saved
// settings, input discarded, signal handlers as they were.  Idempotent.
void give_back();

// Bytes written on the way out, also from a signal handler: the reset of the
// scrolling region and the entry's te once ti has been sent.  At most 256.
void set_leave(std::string_view bytes);
// Bytes written again when the program continues after a stop: the entry's
// ti while the probe works in the alternate screen.  At most 256.
void set_enter(std::string_view bytes);

// Set by SIGWINCH and after a stop: what the checks measured may be stale.
bool disturbed();
void clear_disturbed();

// Writes bytes to the terminal; false when that fails.
bool send(std::string_view bytes);

// Asks for the cursor position (CSI 6 n).
Answer ask_position(Position *where);
// Asks the three identity questions and waits for the primary attributes,
// which nearly every terminal answers and which come last.
Answer ask_identity(Identity *who);

// Input that no question expected: how many bytes, and the first of them.
struct Junk {
  std::size_t bytes = 0;
  std::string sample;  // at most the first 24 bytes, raw
};
const Junk &junk();

}  // namespace tcap::probe
