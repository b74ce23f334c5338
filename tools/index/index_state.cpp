// The library's verdict on an index, and when it refuses one, its reason in
// words: the reader (src/index.cpp, compiled into tcap) says why, and the
// words here only name what it says, users and groups by name where the
// passwd and group databases have them.
#include "index_state.hpp"

#include <grp.h>
#include <pwd.h>

#include "src/index.hpp"
#include "src/index_format.hpp"
#include "src/internal.hpp"

namespace tcap {
namespace {

using internal::Answer;

std::string user_name(unsigned uid) {
  const passwd *p = getpwuid(uid);
  return p != nullptr ? std::string(p->pw_name) : "uid " + std::to_string(uid);
}

std::string group_name(unsigned gid) {
  const group *g = getgrgid(gid);
  return g != nullptr ? std::string(g->gr_name) : "gid " + std::to_string(gid);
}

std::string stale_why(unsigned char field, const std::string &file) {
  namespace fmt = index_format;
  const char *what = field == fmt::id_device        ? "device"
                     : field == fmt::id_inode       ? "inode"
                     : field == fmt::id_size        ? "size"
                     : field <= fmt::id_modified_ns ? "modification time"
                                                    : "status change time";
  return file + " changed since it was indexed (its " + what + " differs)";
}

std::string untrusted_why(const Answer &a, const std::string &file) {
  using internal::Distrust;
  switch (static_cast<Distrust>(a.why)) {
    case Distrust::not_regular:
      return "not a regular file";
    case Distrust::owner:
      return "owned by " + user_name(a.index_id) + "; the file is " + user_name(a.data_id) + "'s";
    case Distrust::group_write:
      return "its group may write it, and not " + file;
    case Distrust::other_group:
      return "group " + group_name(a.index_id) + " may write it; the file's group is " +
             group_name(a.data_id);
    case Distrust::other_write:
      return "others may write it, and not " + file;
  }
  return "not trusted";
}

std::string malformed_why(unsigned char flaw) {
  using internal::Flaw;
  switch (static_cast<Flaw>(flaw)) {
    case Flaw::truncated:
      return "it ends before its identity";
    case Flaw::table:
      return "a hash table lies past its end or over its records";
    case Flaw::slots:
      return "a hash table is cut short";
    case Flaw::record:
      return "a record lies outside the records or is cut short";
    case Flaw::value:
      return "an entry is too long, holds a NUL or has no ':'";
    case Flaw::kind:
      return "a record of a kind that the format does not have";
  }
  return "malformed";
}

// The state that the library's answer tells of.
IndexState state_of(const Answer &a, const std::string &file) {
  IndexState s;
  s.path = file + ".cdb";
  s.refused = a.refused();
  switch (a.kind) {
    case Answer::stale:
      s.kind = "stale", s.why = stale_why(a.why, file);
      break;
    case Answer::untrusted:
      s.kind = "untrusted", s.why = untrusted_why(a, file);
      break;
    case Answer::malformed:
      s.kind = "malformed", s.why = malformed_why(a.why);
      break;
    case Answer::foreign:
      s.kind = "foreign";
      s.why = a.why == static_cast<unsigned char>(internal::Foreign::other_version)
                  ? "written by another version of tcap index"
                  : "not an index that tcap index writes";
      break;
    default:
      if (s.refused) s.kind = "unreadable", s.why = "it does not open";
      break;
  }
  return s;
}

Answer ask(const std::string &file, const char *name, int depth) {
  char buf[internal::entry_size];
  return internal::consult_index(file.c_str(), name, buf, depth);
}

}  // namespace

IndexState index_state(const std::string &file, const std::vector<std::string_view> &names) {
  // Any name asks for the identity and the trust; each name of the file
  // reads its table and record as its lookup would.
  Answer a = ask(file, "", 1);
  for (std::size_t i = 0; i < names.size() && (a.kind >= Answer::scan); ++i)
    a = ask(file, std::string(names[i]).c_str(), 1);
  return state_of(a, file);
}

IndexUse index_use(const std::string &file, const std::string &name, int depth) {
  const Answer a = ask(file, name.c_str(), depth);
  return {a.kind == Answer::found, state_of(a, file)};
}

}  // namespace tcap
