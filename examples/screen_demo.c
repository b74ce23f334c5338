/*
 * screen_demo: a small full-screen program on top of termcap.h alone.
 *
 * Loads the entry of $TERM, clears the screen, draws a box with cursor
 * motions, writes one word in standout and one underlined, and leaves the
 * cursor in column 0 of line 9.  The tmux test runs it and reads the screen
 * back.  Exit status: 0 done, 1 no usable entry for $TERM.
 */
#include <stdio.h>
#include <stdlib.h>

#include "termcap.h"

static char entry[1024];  /* must outlive the queries */
static char strings[1024];

static int put(int c) { return putchar(c); }

/* A capability string, or "" when the terminal lacks it. */
static const char *cap(const char *id, char **area) {
  const char *s = tgetstr(id, area);
  return s != NULL ? s : "";
}

static void move_to(const char *cm, int col, int line) {
  tputs(tgoto(cm, col, line), 1, put);
}

int main(void) {
  const char *term = getenv("TERM");
  if (term == NULL || tgetent(entry, term) != 1) {
    fprintf(stderr, "screen_demo: no entry for terminal '%s'\n", term ? term : "");
    return 1;
  }
  char *area = strings;
  const char *cl = cap("cl", &area), *cm = cap("cm", &area);
  const char *so = cap("so", &area), *se = cap("se", &area);
  const char *us = cap("us", &area), *ue = cap("ue", &area);
  if (*cl == '\0' || *cm == '\0') {
    fprintf(stderr, "screen_demo: terminal '%s' cannot clear or move the cursor\n", term);
    return 1;
  }
  /* What tgoto and tputs read: set by the program, never by the library. */
  BC = tgetstr("bc", &area);
  UP = tgetstr("up", &area);
  const char *pc = tgetstr("pc", &area);
  PC = pc != NULL ? *pc : '\0';

  enum { left = 2, top = 1, width = 24, height = 6 };
  tputs(cl, tgetnum("li"), put);
  for (int line = top; line < top + height; ++line) {
    const int edge = line == top || line == top + height - 1;
    move_to(cm, left, line);
    putchar(edge ? '+' : '|');
    if (edge) {
      for (int i = 2; i < width; ++i) putchar('-');
    } else {
      move_to(cm, left + width - 1, line);
    }
    putchar(edge ? '+' : '|');
  }
  move_to(cm, left + 3, top + 2);
  tputs(so, 1, put);
  fputs("standout", stdout);
  tputs(se, 1, put);
  move_to(cm, left + 3, top + 3);
  tputs(us, 1, put);
  fputs("underlined", stdout);
  tputs(ue, 1, put);
  move_to(cm, 0, 9);
  return fflush(stdout) == 0 ? 0 : 1;
}
