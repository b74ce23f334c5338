// A terminal looked up through the model over the files that the library
// searches, to say where its entry came from or why it cannot be loaded.
#pragma once

#include <string>
#include <vector>

#include "model.hpp"
#include "tool.hpp"

namespace tcap {

struct Lookup {
  SearchList list;
  std::vector<Database> databases;  // the search list, read
  std::vector<File> files;          // the same, for resolve()
  bool from_termcap = false;        // the entry is the text of TERMCAP
  const char *refused = nullptr;    // why the library refuses the name: nothing is looked up
  Resolution resolution;

  // "FILE:LINE" of an entry of the chain; "$TERMCAP" for Place{}.
  std::string where(Place p) const;
  const Entry *entry(Place p) const;  // null for Place{}
  // The compiled terminfo file that an imported entry was converted from,
  // as the comment of tcap import above it names it; "" for another.
  std::string compiled_source(Place p) const;
  // Why the lookup fails, in a few words.
  std::string failure_reason() const;
  // What the environment may have meant where the library reads it
  // otherwise (a list split at ':', a TERMCAP of ./file or ~/file, names
  // past the 31st), and a compiled terminfo entry that tcap import could
  // convert: for a failed lookup of `term`.
  std::vector<std::string> hints(const char *term) const;
};

// Looks `term` up as tgetent does; `cols` and `lines` head a built entry.
Lookup look_up(const char *term, int cols = 80, int lines = 24);

// Loads the terminal's entry through tgetent into `entry` (entry_max + 1
// bytes).
// When it cannot be loaded, says why in one line and returns false.
bool load(const char *term, char *entry);

// The names field of the entry that the last load() found (the terminal's
// own entry in its file, or the entry in TERMCAP).
std::string own_names();

}  // namespace tcap
