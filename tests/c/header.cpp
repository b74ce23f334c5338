/*
 * Compiled once for every language mode that the header supports, with
 * every warning an error: it declares what it promises in each.
 */
#include "termcap.h"

static int out(int c) { return c; }

int main(void) {
  char entry[1024], area[64], *ap = area;
  char *(*motion)(const char *, int, int) = tgoto;
  int found = tgetent(entry, "header:co#7:");
  tputs(motion("%d", 0, 1000), 1, out);
  BC = UP = 0;
  PC = 0;
  ospeed = 0;
  return found + tgetnum("co") + tgetflag("am") + (tgetstr("cm", &ap) != 0) == 0 ? 1 : 0;
}
