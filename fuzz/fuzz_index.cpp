// The index reader over hostile indexes, with the scan as its oracle.
//
// Input: a mode byte, the name looked up and the database file (texts ended
// by NUL), then the rest: index bytes.  By mode & 3:
//   0  the index that tcap index writes for the file;
//   1  that index with the rest of the input XORed into it from an offset
//      (two more bytes after the mode);
//   2  the rest as the index, its identity record made the file's;
//   3  the rest as the index, as it stands.
// Modes 0 and 3 must give exactly the lookup without an index (result,
// entry and standard error); 1 and 2 may give other entries (an index that
// matches its file is believed) but never read or write out of bounds,
// never loop, and always leave a terminated entry of at most 1023 bytes.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "fuzz_support.hpp"
#include "index_writer.hpp"
#include "src/index_format.hpp"
#include "temp_dir.hpp"

namespace {

void enter_workdir() {
  static bool entered = false;
  if (entered) return;
  entered = true;
  static const tt::TempDir workdir("termcap-fuzz-index", tt::TempDir::Backing::memory);
  if (chdir(workdir.root().c_str()) != 0) abort();
  unsetenv("TERMCAP");
  setenv("TERMPATH", "db", 1);
  setenv("COLUMNS", "80", 1);
  setenv("LINES", "24", 1);
}

void write_file(const char *path, const std::string &content) {
  fz::write_file(path, content, 0644);
}

struct Lookup {
  int result = 0;
  std::string entry;
  std::string err;
};

Lookup look(const std::string &name) {
  static const int err_fd = memfd_create("fuzz-index-stderr", MFD_CLOEXEC);
  if (ftruncate(err_fd, 0) != 0 || lseek(err_fd, 0, SEEK_SET) != 0) abort();
  const int saved = dup(2);
  dup2(err_fd, 2);
  // Exactly the entry's size, so that a sanitizer sees a write past it.
  const std::unique_ptr<char[]> bp(new char[1024]);
  Lookup l;
  l.result = tgetent(bp.get(), name.c_str());
  dup2(saved, 2);
  close(saved);
  if (l.result == 1) {
    const void *nul = memchr(bp.get(), 0, 1024);
    FZ_CHECK(nul != nullptr);
    l.entry = bp.get();
  }
  const off_t n = lseek(err_fd, 0, SEEK_END);
  l.err.resize(static_cast<size_t>(n));
  if (n > 0 && pread(err_fd, l.err.data(), l.err.size(), 0) != n) abort();
  return l;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  enter_workdir();
  fz::Fields in(data, size);
  const auto mode = in.take<uint8_t>() & 3;
  const auto offset = mode == 1 ? in.take<uint16_t>() : uint16_t{0};
  const std::string name = in.text();
  const std::string db = in.text();
  const std::string rest = in.rest();
  write_file("db", db);
  struct stat st{};
  if (stat("db", &st) != 0) abort();
  const std::string identity = tcap::index_identity(st);

  std::string index;
  if (mode == 3) {
    index = rest;
  } else if (mode == 2) {
    index = rest;
    namespace fmt = index_format;  // the identity in the identity record:
    constexpr size_t at =
        fmt::identity_at + fmt::record_head + fmt::identity_key_len + fmt::magic_len;
    if (index.size() > at) index.replace(at, std::min(identity.size(), index.size() - at), identity);
  } else {
    index = tcap::build_index(db, identity);
    for (size_t i = 0; mode == 1 && i < rest.size() && offset + i < index.size(); ++i)
      index[offset + i] ^= rest[i];
  }
  unlink("db.cdb");
  const Lookup without = look(name);
  write_file("db.cdb", index);
  const Lookup with = look(name);
  FZ_CHECK(with.entry.size() <= 1023);
  if (mode == 0 || mode == 3) {
    FZ_CHECK(with.result == without.result);
    FZ_CHECK(with.entry == without.entry);
    FZ_CHECK(with.err == without.err);
  }
  return 0;
}
