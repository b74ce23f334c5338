// The temporary file that a signal removes (temp_file.hpp).
#include "temp_file.hpp"

#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace tcap {

namespace {

// What the handler reads: a fixed buffer and a flag, nothing that a signal
// could find half written.
char held[PATH_MAX];
volatile sig_atomic_t holding = 0;
constexpr int ending[] = {SIGINT, SIGTERM, SIGHUP};

// Async-signal-safe: unlink(2), then the default action, delivered once
// the handler returns (the signal is blocked until then).
extern "C" void remove_and_end(int sig) {
  if (holding != 0) unlink(held);
  signal(sig, SIG_DFL);
  raise(sig);
}

void install_once() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int sig : ending) {
    struct sigaction now{}, before{};
    if (sigaction(sig, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    now.sa_handler = remove_and_end;
    sigemptyset(&now.sa_mask);
    for (const int other : ending) sigaddset(&now.sa_mask, other);
    sigaction(sig, &now, nullptr);
  }
}

}  // namespace

int make_temp(char *templ) {
  const size_t n = strlen(templ);
  if (n >= sizeof held) {
    errno = ENAMETOOLONG;
    return -1;
  }
  install_once();
  // No signal between the file's creation and its path being held.
  sigset_t block, before;
  sigemptyset(&block);
  for (const int sig : ending) sigaddset(&block, sig);
  sigprocmask(SIG_BLOCK, &block, &before);
  const int fd = mkstemp(templ);
  const int error = errno;
  if (fd >= 0) {
    memcpy(held, templ, n + 1);
    holding = 1;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return fd;
}

void release_temp() { holding = 0; }

}  // namespace tcap
