/*
 * Built against an installed tree through pkg-config and placed in the
 * tree's bin folder with a run path relative to itself, then run with no
 * environment at all: it must load the tree's own library, and the library
 * must find the tree's own database.
 *
 * usage: main LIBRARY
 *   LIBRARY: the tree's shared object, which must be the one loaded.
 * Prints the cursor motion of vt100 to column 10, line 5.
 */
#define _GNU_SOURCE /* dl_iterate_phdr, realpath */
#include <termcap.h>

#include <limits.h>
#include <link.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char loaded[PATH_MAX];

static int find_termcap(struct dl_phdr_info *info, size_t size, void *data) {
  const char *base = strrchr(info->dlpi_name, '/');
  (void)size;
  (void)data;
  base = base != NULL ? base + 1 : info->dlpi_name;
  if (strncmp(base, "libtermcap", 10) == 0 && realpath(info->dlpi_name, loaded) == NULL)
    loaded[0] = '\0';
  return 0;
}

int main(int argc, char **argv) {
  char bp[1024], area[1024], *ap = area, *cm;
  char want[PATH_MAX];
  if (argc != 2) return 2;
  dl_iterate_phdr(find_termcap, NULL);
  if (realpath(argv[1], want) == NULL || strcmp(want, loaded) != 0) {
    fprintf(stderr, "loaded '%s', not '%s'\n", loaded, argv[1]);
    return 1;
  }
  /* Stands only in this tree's copy of the database. */
  if (tgetent(bp, "relocation-check") != 1) {
    fprintf(stderr, "relocation-check not found: not this tree's database\n");
    return 1;
  }
  if (tgetent(bp, "vt100") != 1 || (cm = tgetstr("cm", &ap)) == NULL) {
    fprintf(stderr, "vt100 not found, or without cm\n");
    return 1;
  }
  fputs(tgoto(cm, 10, 5), stdout);
  return fflush(stdout) == 0 ? 0 : 1;
}
