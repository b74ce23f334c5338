/*
 * BC, UP, PC and ospeed used as plain extern variables of the program.  The
 * program's references then bind to copies in the executable (copy
 * relocations), and the library must read those copies: values set here
 * have to show up in what tgoto and tputs produce.
 */
#include <stdio.h>
#include <string.h>

#include "termcap.h"

static char sent[16];
static int nsent;

static int record(int c) {
  if (nsent < (int)sizeof sent) sent[nsent] = (char)c;
  ++nsent;
  return c;
}

static int failures;

static void expect_bytes(const char *what, const char *got, int ngot, const char *want,
                         int nwant) {
  int i;
  if (ngot == nwant && memcmp(got, want, (size_t)nwant) == 0) return;
  ++failures;
  fprintf(stderr, "%s: got", what);
  for (i = 0; i < ngot && i < (int)sizeof sent; ++i) fprintf(stderr, " %02x", (unsigned char)got[i]);
  fprintf(stderr, ", want");
  for (i = 0; i < nwant; ++i) fprintf(stderr, " %02x", (unsigned char)want[i]);
  fprintf(stderr, "\n");
}

int main(void) {
  static char bc[] = "<", up[] = "^";
  const char *motion;

  BC = bc;
  UP = up;
  PC = '*';
  ospeed = 13; /* 9600 baud: 10 tenths of a millisecond per character */

  /* Line 4 and column 0 are not sent raw: 5 and 1, then UP and BC. */
  motion = tgoto("%.%.", 0, 4);
  expect_bytes("tgoto", motion, (int)strlen(motion), "\x05\x01^<", 4);

  /* 2 ms: two pad characters after the text. */
  tputs("2X", 1, record);
  expect_bytes("tputs", sent, nsent, "X**", 3);

  /* The library sees later changes too. */
  PC = '#';
  ospeed = 14; /* 5 tenths per character */
  nsent = 0;
  tputs("1Y", 1, record);
  expect_bytes("tputs after a change", sent, nsent, "Y##", 3);

  return failures == 0 ? 0 : 1;
}
