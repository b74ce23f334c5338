/*
 * A C99 program built against the installed package through pkg-config.
 * It checks that it was compiled with our header, that it runs our installed
 * library, and that the ten public names work from C.
 *
 * usage: main LIBRARY | static
 *   LIBRARY: the installed shared object that must hold the library;
 *   static: the library is linked in, no libtermcap object may be loaded.
 * TERMPATH names the test database.
 */
#define _GNU_SOURCE /* dl_iterate_phdr, realpath */
#include <termcap.h>

#include <link.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if !defined(TERMCAP_API) || !defined(TERMCAP_NOEXCEPT)
#error "termcap.h is not the header of this package"
#endif

static int failures = 0;

static void check(int ok, const char *what) {
  if (!ok) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

/* Every loaded object whose file name starts with "libtermcap". */
struct loaded {
  int count;
  char path[PATH_MAX];
};

static int find_termcap(struct dl_phdr_info *info, size_t size, void *data) {
  struct loaded *found = (struct loaded *)data;
  const char *base = strrchr(info->dlpi_name, '/');
  (void)size;
  base = base != NULL ? base + 1 : info->dlpi_name;
  if (strncmp(base, "libtermcap", 10) == 0) {
    if (found->count++ == 0) {
      strncpy(found->path, info->dlpi_name, sizeof found->path - 1);
    }
  }
  return 0;
}

static char sent[64];
static size_t nsent = 0;

static int collect(int c) {
  if (nsent < sizeof sent) sent[nsent++] = (char)c;
  return c;
}

int main(int argc, char **argv) {
  struct loaded found;
  char bp[1024], area[1024], *ap = area;
  char *cm, *cl, *up, *le, *pc;
  char want[PATH_MAX], got[PATH_MAX];

  if (argc != 2) {
    fprintf(stderr, "usage: %s LIBRARY|static\n", argv[0]);
    return 2;
  }

  /* The library that runs is ours: the installed file, or none at all. */
  memset(&found, 0, sizeof found);
  dl_iterate_phdr(find_termcap, &found);
  if (strcmp(argv[1], "static") == 0) {
    check(found.count == 0, "no libtermcap object is loaded in a static build");
  } else {
    check(found.count == 1, "exactly one libtermcap object is loaded");
    check(realpath(argv[1], want) != NULL, "the installed library exists");
    check(found.count == 1 && realpath(found.path, got) != NULL &&
              strcmp(want, got) == 0,
          "the loaded libtermcap is the installed one");
    if (failures) fprintf(stderr, "loaded: %s\nwanted: %s\n", found.path, argv[1]);
  }

  /* The data items start null or zero. */
  check(BC == NULL && UP == NULL && PC == 0 && ospeed == 0, "data items start null");

  check(tgetent(bp, "probe") == 1, "tgetent finds probe");
  check(strncmp(bp, "probe:co#", 9) == 0, "the entry starts with the console size");
  check(tgetnum("co") > 0 && tgetnum("li") > 0, "co and li are set");
  check(tgetflag("xn") == 1, "own flag xn");
  check(tgetflag("am") == 1, "flag am taken over through tc=");
  check(tgetflag("bs") == 0, "absent flag bs");
  check(tgetnum("it") == 8, "number it#8 taken over through tc=");
  check(tgetnum("xx") == -1, "absent number");
  cl = tgetstr("cl", &ap);
  check(cl != NULL && strcmp(cl, "\033[H\033[J") == 0, "string cl decoded");
  check(tgetstr("zz", &ap) == NULL, "absent string");

  cm = tgetstr("cm", &ap);
  check(cm != NULL && strcmp(tgoto(cm, 10, 5), "\033[6;11H") == 0, "tgoto cm 10 5");
  check(strcmp(tgoto(NULL, 1, 1), "OOPS") == 0, "tgoto of NULL");

  /* Values 0, 4 and 10 are not sent raw: the motion goes one further and
   * BC or UP, set by the program, moves back. */
  up = tgetstr("up", &ap);
  le = tgetstr("le", &ap);
  UP = up;
  BC = le;
  check(up != NULL && le != NULL && strcmp(tgoto("%.%.", 0, 10), "\013\001\033[A\b") == 0,
        "tgoto appends UP and BC");
  UP = NULL;
  BC = NULL;

  /* 2 ms per line for 3 lines at 9600 baud: 6 pad characters. */
  pc = tgetstr("pc", &ap);
  PC = pc != NULL ? pc[0] : 0;
  ospeed = 13;
  tputs("2*X", 3, collect);
  check(nsent == 7 && memcmp(sent, "X@@@@@@", 7) == 0, "tputs pads with PC at ospeed");

  check(tgetent(bp, "no-such-terminal") == 0, "tgetent of an unknown name");

  if (failures) return 1;
  puts("C consumer: all checks passed");
  return 0;
}
