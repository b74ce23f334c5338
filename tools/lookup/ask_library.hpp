// Asks the library what entries resolve to: tgetent in a child process, over
// copies of the files held in memory (no folder, nothing left behind).  The answers are the
// library's own results (the result of tgetent and the entry it leaves),
// never its messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tcap {

// One lookup: `entry` stands alone in the first file of the search list,
// followed by the files [first_file, end_file) of those prepared; tgetent
// looks up `name`, which the entry carries.  Where `own` holds a text for a
// file (own[0] for first_file), that text stands in for the prepared copy.
struct Question {
  std::string entry;
  std::string name;
  std::size_t first_file = 0;
  std::size_t end_file = 0;
  std::vector<std::optional<std::string>> own;  // empty, or one per file
};

struct Answer {
  bool asked = false;  // false when the child died on this question
  int result = 0;
  std::string text;    // the entry buffer after tgetent
};

// The files, copied into memory, and the child processes that run tgetent
// over them: the library's lookups, walled off from this process.
class LookupSandbox {
 public:
  LookupSandbox() = default;
  LookupSandbox(const LookupSandbox &) = delete;
  LookupSandbox &operator=(const LookupSandbox &) = delete;
  ~LookupSandbox();
  // Copies the files into memory.
  bool prepare(const std::vector<std::string_view> &files, std::string *error);
  std::vector<Answer> ask(const std::vector<Question> &questions) const;

 private:
  std::vector<int> files_;  // descriptors of the copies
};

}  // namespace tcap
