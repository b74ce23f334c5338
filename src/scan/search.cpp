// One database file: the entries it holds, read a block at a time, and the
// search of the file for the entry that carries a name.  The one place
// where the search is chosen: AVX2 where the build has it and the
// processor runs it, else the classifiers every machine of the build's
// kind has (SSE2 on x86-64, or the portable ones when the build asks for
// them or the compiler has no SSE2).
#include <string.h>

#include "internal.hpp"
#include "platform.hpp"

#if defined(__SSE2__) && !defined(TERMCAP_PORTABLE_SCAN)
#include "sse2.hpp"
namespace internal {
namespace {
using Baseline = Sse2;
}
}  // namespace internal
#else
#include "portable.hpp"
namespace internal {
namespace {
using Baseline = Portable;
}
}  // namespace internal
#endif

#include "search.hpp"

namespace internal {

int names_carry(const char *e, const char *end, const char *name) noexcept {
  if (e == end) return -1;
  if (*e == '#') return 0;
  for (;;) {
    const char *n = name;
    while (*n != '\0' && e != end && *n == *e) {
      ++n;
      ++e;
    }
    if (e == end) return -1;
    if (*n == '\0' && ends_name[static_cast<unsigned char>(*e)]) return 1;
    // Most names fail at their first character: pass over the rest of the
    // name with one table lookup a byte.
    while (e != end && !ends_name[static_cast<unsigned char>(*e)]) ++e;
    if (e == end) return -1;
    if (*e != '|') return 0;
    ++e;
  }
}

Wanted wanted(const char *name) noexcept {
  return {name, name[0] != '\0' && strpbrk(name, "|:") == nullptr};
}

namespace {

[[gnu::noinline]] int search_baseline(int fd, char *buf, const Wanted &w) noexcept {
  return search_with<Baseline>(fd, buf, w);
}

}  // namespace

// The file is opened here, and each search is out of line, so that neither
// the opening nor the input area of a search is on the stack when the other
// is: the input area has left it, too, by the time the entry found is
// expanded, which nests a search of its own.
int search_file(const char *file, char *buf, const Wanted &w, bool known_regular) noexcept {
  const int fd = platform::open_database(file, known_regular);
  if (fd < 0) return -1;
#if defined(TERMCAP_SCAN_AVX2)
  if (platform::has_avx2()) return search_avx2(fd, buf, w);
#endif
  return search_baseline(fd, buf, w);
}

}  // namespace internal
