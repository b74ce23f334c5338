// A C++ program built against the installed package through find_package.
// It checks that it was compiled with our header, that it runs our installed
// library, and that the public names work from C++.
//
// usage: app LIBRARY | static   (see tests/package/c/main.c)
#include <termcap.h>

#include <link.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef TERMCAP_API
#error "termcap.h is not the header of this package"
#endif
// Only our header declares the functions noexcept for C++.
static_assert(noexcept(tgetent(nullptr, nullptr)), "termcap.h lacks noexcept");
static_assert(noexcept(tputs(nullptr, 0, nullptr)), "termcap.h lacks noexcept");

namespace {

int failures = 0;

// A failed check only counts and lets the run go on, so one run reports all failures; conditions
// must therefore guard their own null pointers.
void check(bool ok, const char *what) {
  if (!ok) {
    std::fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

std::vector<std::string> loaded_termcap_objects() {
  std::vector<std::string> found;
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *data) {
        std::string path = info->dlpi_name;
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept.
        std::string base = path.substr(path.rfind('/') + 1);
        if (base.rfind("libtermcap", 0) == 0)
          static_cast<std::vector<std::string> *>(data)->push_back(path);
        // A nonzero value would end the walk before the remaining objects are seen.
        return 0;
      },
      &found);
  return found;
}

// Resolves symbolic links so that two names of one file compare equal; "" when the path cannot be
// resolved.
std::string real(const std::string &path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) != nullptr ? buf : "";
}

// Shared with collect, because tputs takes a plain function pointer that can carry no state.
std::string sent;
int collect(int c) {
  sent.push_back(static_cast<char>(c));
  return c;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s LIBRARY|static\n", argv[0]);
    return 2;
  }
  const std::vector<std::string> objects = loaded_termcap_objects();
  if (std::string(argv[1]) == "static") {
    check(objects.empty(), "no libtermcap object is loaded in a static build");
  } else {
    check(objects.size() == 1, "exactly one libtermcap object is loaded");
    // The emptiness tests come first: they guard objects[0] and keep two unresolvable paths from
    // matching as "".
    check(!objects.empty() && !real(argv[1]).empty() && real(objects[0]) == real(argv[1]),
          "the loaded libtermcap is the installed one");
    for (const std::string &o : objects) std::fprintf(stderr, "loaded: %s\n", o.c_str());
  }

  char bp[1024];
  char area[1024];
  // tgetstr stores each string here and moves ap past it, so area must outlive cl, cm and pc.
  char *ap = area;
  check(tgetent(bp, "probe") == 1, "tgetent finds probe");
  check(std::string(bp).rfind("probe:co#", 0) == 0, "the entry starts with the console size");
  check(tgetflag("am") == 1 && tgetflag("xn") == 1 && tgetflag("bs") == 0, "flags");
  check(tgetnum("it") == 8 && tgetnum("xx") == -1, "numbers");
  const char *cl = tgetstr("cl", &ap);
  check(cl != nullptr && std::string(cl) == "\033[H\033[J", "string cl decoded");

  const char *cm = tgetstr("cm", &ap);
  // tgoto takes the column before the row; both count from 0, so 79, 23 becomes row 24, column 80.
  check(cm != nullptr && std::string(tgoto(cm, 79, 23)) == "\033[24;80H", "tgoto cm 79 23");

  char *pc = tgetstr("pc", &ap);
  PC = pc != nullptr ? pc[0] : '\0';
  ospeed = 13;
  // The star multiplies 2 ms by the 3 lines: 6 ms at 9600 baud (ospeed 13), ten bits a character,
  // is 5.76, rounded to 6 pads.
  tputs("2*X", 3, collect);
  check(sent == "X@@@@@@", "tputs pads with PC at ospeed");

  check(tgetent(bp, "no-such-terminal") == 0, "tgetent of an unknown name");

  if (failures != 0) return 1;
  std::puts("C++ consumer: all checks passed");
  return 0;
}
