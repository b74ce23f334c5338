/*
 * Moves the cursor of the terminal named by TERM to column COL, line LINE
 * with its cm capability, writes "X" there and, given a third argument,
 * the entry's co and li on the next line.
 *   usage: motion COL LINE [size]
 */
#include <stdio.h>
#include <stdlib.h>
#include <termcap.h>

static int out(int c) { return putchar(c); }

int main(int argc, char **argv) {
  static char entry[1024], strings[1024];
  char *area = strings, *cm;
  const char *term = getenv("TERM");
  if (argc < 3 || term == NULL) return 2;
  if (tgetent(entry, term) != 1) return 3;
  if ((cm = tgetstr("cm", &area)) == NULL) return 4;
  tputs(tgoto(cm, atoi(argv[1]), atoi(argv[2])), 1, out);
  putchar('X');
  if (argc > 3) printf("\r\n%d %d", tgetnum("co"), tgetnum("li"));
  return fflush(stdout) == 0 ? 0 : 1;
}
