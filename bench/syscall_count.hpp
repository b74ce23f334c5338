// What libtermcap_syscall_count.so counts, shared by the module and the
// benchmarks that ask it: the kinds of calls, in the order of its counts.
#pragma once

namespace syscall_count {

enum Kind {
  open_ok,      // open, openat: a descriptor
  open_failed,  // open, openat: -1 (a file that is not there)
  stat_ok,      // stat, lstat, fstatat, statx by path
  stat_failed,
  fstat,
  pread,  // pread, preadv and their variants
  read,   // read, readv
  close,
  other,    // fcntl, geteuid, getuid, write, access
  console,  // the console-size query: ioctl, and open and close of /dev/tty
  kinds
};

constexpr const char *kind_names[kinds] = {"open",  "open_failed", "stat",  "stat_failed",
                                           "fstat", "pread",       "read",  "close",
                                           "other", "console"};

// The module's entry points, found with dlsym(RTLD_DEFAULT, ...) when it is
// preloaded.  start clears the counts; stop ends the count, copies the
// counts into counts[kinds] and the calls in order into trace (runs of one
// call written once with *N, a failed call marked with !), cut to `room`.
using Start = void (*)();
using Stop = void (*)(long *counts, char *trace, unsigned long room);
constexpr const char start_symbol[] = "termcap_syscall_count_start";
constexpr const char stop_symbol[] = "termcap_syscall_count_stop";

}  // namespace syscall_count
