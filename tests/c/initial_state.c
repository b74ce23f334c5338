/*
 * A process that has never called tgetent: the queries answer absent, and
 * BC, UP, PC and ospeed are still null or zero, as tgoto and tputs show.
 */
#include <stdio.h>
#include <string.h>

#include "termcap.h"

static int failures;

static void expect(int ok, const char *what) {
  if (!ok) {
    ++failures;
    fprintf(stderr, "failed: %s\n", what);
  }
}

static int calls;
static int last;

static int record(int c) {
  ++calls;
  last = c;
  return c;
}

int main(void) {
  char area[8], *ap = area;
  const char *motion;

  expect(tgetnum("co") == -1, "tgetnum before tgetent");
  expect(tgetflag("am") == 0, "tgetflag before tgetent");
  expect(tgetstr("cm", &ap) == NULL, "tgetstr before tgetent");
  expect(ap == area, "area untouched before tgetent");

  /* UP null: line 0 goes out raw; BC null: column 0 becomes 1 and "\b". */
  motion = tgoto("%.%.", 0, 0);
  expect(motion[0] == '\0' && memcmp(motion + 1, "\x01\b", 3) == 0, "tgoto with BC, UP unset");

  /* ospeed 0: no padding. */
  tputs("50X", 1, record);
  expect(calls == 1 && last == 'X', "tputs with ospeed unset");

  return failures == 0 ? 0 : 1;
}
