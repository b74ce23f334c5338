/* Looks up each name read from standard input, one a line, and prints the
 * name, what tgetent returned and the entry it left in the buffer, one line
 * each: the same output for the same database, whatever the machine and
 * whether an index answers or the scan does. */
#include <stdio.h>
#include <string.h>

#include "termcap.h"

int main(void) {
  char name[256], entry[1024];
  while (fgets(name, sizeof name, stdin) != NULL) {
    int result;
    name[strcspn(name, "\n")] = '\0';
    entry[0] = '\0';
    result = tgetent(entry, name);
    printf("%s\t%d\t%s\n", name, result, result == 1 ? entry : "");
  }
  return ferror(stdout) || fflush(stdout) != 0;
}
