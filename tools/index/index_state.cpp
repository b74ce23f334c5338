// The library's verdict on an index, and when it refuses one, why: the
// reasons are read here from the index's first bytes and the two files'
// status, in the order the library checks them.
#include "index_state.hpp"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "index.hpp"
#include "src/index.hpp"

namespace tcap {
namespace {

constexpr std::size_t identity_at = index_header_size;  // the first record
constexpr std::string_view identity_key = index_identity_key;
constexpr std::string_view magic = index_magic;
constexpr std::size_t identity_size = 8 + 7 * 8;

std::string why_refused(const std::string &file, const std::string &path, IndexState::Kind *kind) {
  struct stat data{}, index{};
  *kind = IndexState::unused;
  if (stat(file.c_str(), &data) != 0 || !S_ISREG(data.st_mode))
    return file + " is not a regular file";
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *kind = errno == ENOENT ? IndexState::none : IndexState::unused;
    return std::string("cannot be read: ") + std::strerror(errno);
  }
  std::string head(8 + identity_key.size() + identity_size + 8, '\0');
  const bool read_whole =
      fstat(fd, &index) == 0 &&
      pread(fd, head.data(), head.size(), identity_at) == static_cast<ssize_t>(head.size());
  close(fd);
  if (!S_ISREG(index.st_mode)) {
    *kind = IndexState::untrusted;
    return "not a regular file";
  }
  if ((index.st_mode & ~data.st_mode & 022) != 0) {
    *kind = IndexState::untrusted;
    return "others may write it, and not " + file;
  }
  *kind = IndexState::foreign;
  const std::string_view h(head);
  if (!read_whole || h.substr(8, identity_key.size()) != identity_key ||
      h.substr(8 + identity_key.size(), magic.size()) != magic)
    return "not an index that tcap index writes";
  if (h.substr(8 + identity_key.size() + magic.size(), identity_size) != index_identity(data)) {
    *kind = IndexState::stale;
    return file + " changed since it was indexed";
  }
  *kind = IndexState::unused;
  return "the library does not use it for this process";
}

}  // namespace

IndexState index_state(const std::string &file) {
  IndexState s;
  s.path = file + ".cdb";
  char buf[1024];
  // Any name does: the library answers from the index, or scans for want
  // of a usable one.
  switch (internal::consult_index(file.c_str(), "", buf, 1)) {
    case internal::IndexAnswer::no_file: return s;
    case internal::IndexAnswer::no_index: s.why = why_refused(file, s.path, &s.kind); break;
    default: s.kind = IndexState::used; break;
  }
  return s;
}

bool answered_by_index(const std::string &file, const char *name, int depth) {
  char buf[1024];
  return internal::consult_index(file.c_str(), name, buf, depth) == internal::IndexAnswer::found;
}

}  // namespace tcap
