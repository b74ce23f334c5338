/*
 * Loads the library given as the first argument and looks up the terminal
 * named by the second.  Prints "AT_SECURE|result|entry".  The privileged
 * test runs a set-user-ID copy of it.
 */
#include <dlfcn.h>
#include <stdio.h>
#include <sys/auxv.h>
#include <unistd.h>

int main(int argc, char **argv) {
  char entry[1024];
  void *library;
  int (*load)(char *, const char *);
  int result;
  if (argc != 3) return 2;
  library = dlopen(argv[1], RTLD_NOW);
  if (library == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 3;
  }
  *(void **)&load = dlsym(library, "tgetent");
  if (load == NULL) return 4;
  entry[0] = '\0';
  result = load(entry, argv[2]);
  printf("%lu|%d|%s", getauxval(AT_SECURE), result, entry);
  /* _exit: no exit handlers, among them a sanitizer's leak check, which
   * cannot run in a set-user-ID process. */
  _exit(fflush(stdout) == 0 ? 0 : 1);
}
