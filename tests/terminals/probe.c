/*
 * probe: draws a fixed screen through the entry of $TERM, then reads the
 * four cursor keys.  The tmux test runs it in a pane of 40 columns and 12
 * lines and reads the pane back, so the screen below must come out the same
 * for every entry whose sequences tmux interprets:
 *
 *   line 0   "0,0" at column 0, "36,0" at column 36   (cl, cm)
 *   line 1   "4,1" at column 4, "10,1" at column 10   (cm, two digits)
 *   line 2   "ABCDE": 20 letters, cut at column 5      (ce)
 *   line 3   "standout" in standout, then " plain"    (so, se)
 *   line 4   "underline" underlined, then " plain"    (us, ue)
 *   line 5   "bold" in bold, then " plain"            (md, me)
 *   line 6   "red" on colour 1, "blue" on background 4 (AF, AB, me)
 *   line 9   "keys: " and then "ok" when the keys that arrive after ks are
 *            ku, kd, kr and kl in this order, else what arrived, escaped
 *
 * It starts with ti, so all of this is on the alternate screen, and before
 * cl it fills the screen with text that cl must remove; at the end it sends
 * ke and leaves the cursor at column 0 of line 10, still on the alternate
 * screen.
 * Exit status: 0 done, 1 no entry or a capability missing, 2 no terminal.
 */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include "termcap.h"

static char entry[1024]; /* must outlive the queries */
static char strings[1024];

static int put(int c) { return putchar(c); }

static const char *need(const char *id, char **area) {
  const char *s = tgetstr(id, area);
  if (s == NULL) {
    fprintf(stderr, "probe: the entry has no '%s'\n", id);
    exit(1);
  }
  return s;
}

static const char *cm;

static void move_to(int col, int line) { tputs(tgoto(cm, col, line), 1, put); }

/* Text between the strings that start and end an attribute. */
static void styled(const char *on, const char *text, const char *off) {
  tputs(on, 1, put);
  fputs(text, stdout);
  tputs(off, 1, put);
}

/* Reads up to want bytes, waiting at most 10 seconds for each. */
static size_t read_keys(char *buf, size_t want) {
  size_t got = 0;
  while (got < want) {
    const ssize_t n = read(0, buf + got, want - got);
    if (n <= 0) break;
    got += (size_t)n;
  }
  return got;
}

int main(void) {
  const char *term = getenv("TERM");
  if (term == NULL || tgetent(entry, term) != 1) {
    fprintf(stderr, "probe: no entry for terminal '%s'\n", term ? term : "");
    return 1;
  }
  char *area = strings;
  const char *cl = need("cl", &area), *ce = need("ce", &area);
  const char *so = need("so", &area), *se = need("se", &area);
  const char *us = need("us", &area), *ue = need("ue", &area);
  const char *md = need("md", &area), *me = need("me", &area);
  const char *af = need("AF", &area), *ab = need("AB", &area);
  const char *ks = need("ks", &area), *ke = need("ke", &area);
  const char *ti = need("ti", &area);
  const char *keys[4];
  keys[0] = need("ku", &area);
  keys[1] = need("kd", &area);
  keys[2] = need("kr", &area);
  keys[3] = need("kl", &area);
  cm = need("cm", &area);
  BC = tgetstr("bc", &area);
  UP = tgetstr("up", &area);

  struct termios saved, raw;
  if (tcgetattr(0, &saved) != 0) {
    fprintf(stderr, "probe: standard input is no terminal\n");
    return 2;
  }

  tputs(ti, 1, put);
  for (int line = 0; line < 12; ++line) printf("\r\nleft over %d", line);
  tputs(cl, tgetnum("li"), put);

  move_to(0, 0);
  fputs("0,0", stdout);
  move_to(36, 0);
  fputs("36,0", stdout);
  move_to(10, 1);
  fputs("10,1", stdout);
  move_to(4, 1);
  fputs("4,1", stdout);

  move_to(0, 2);
  fputs("ABCDEFGHIJKLMNOPQRST", stdout);
  move_to(5, 2);
  tputs(ce, 1, put);

  move_to(0, 3);
  styled(so, "standout", se);
  fputs(" plain", stdout);

  move_to(0, 4);
  styled(us, "underline", ue);
  fputs(" plain", stdout);

  move_to(0, 5);
  styled(md, "bold", me);
  fputs(" plain", stdout);

  /* One-parameter strings take their parameter as tgoto's line. */
  move_to(0, 6);
  styled(tgoto(af, 0, 1), "red", me);
  fputc(' ', stdout);
  styled(tgoto(ab, 0, 4), "blue", me);
  fputs(" plain", stdout);

  /* The keys: no echo, no line editing, 10 seconds for each read. */
  raw = saved;
  raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 100;
  tcsetattr(0, TCSANOW, &raw);
  tputs(ks, 1, put);
  move_to(0, 9);
  fputs("keys: ", stdout);
  fflush(stdout);

  char want[256] = "", got[256];
  for (int i = 0; i < 4; ++i) strncat(want, keys[i], sizeof want - strlen(want) - 1);
  const size_t n = read_keys(got, strlen(want));
  if (n == strlen(want) && memcmp(got, want, n) == 0) {
    fputs("ok", stdout);
  } else {
    for (size_t i = 0; i < n; ++i) {
      const unsigned char c = (unsigned char)got[i];
      if (c == 033)
        fputs("\\E", stdout);
      else if (c < 32 || c >= 127)
        printf("\\%03o", c);
      else
        putchar(c);
    }
    if (n == 0) fputs("nothing", stdout);
  }
  tputs(ke, 1, put);
  tcsetattr(0, TCSANOW, &saved);
  move_to(0, 10);
  return fflush(stdout) == 0 ? 0 : 1;
}
