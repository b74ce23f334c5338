// Counts the system calls that a lookup makes, for bench/report.sh: loaded
// with LD_PRELOAD, it takes the place of the C library's file and terminal
// calls for the whole process, passes each on to the C library, and while a
// benchmark has started a count (syscall_count.hpp) tallies it by kind and
// notes it in order.  Made for the benchmark binary: one thread.
#include "syscall_count.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>

namespace {

using namespace syscall_count;

// Wraps C library calls and records which ones happen between a start and a stop. Each wrapper
// finds the real function once, keeps it in a static, forwards the call and tells note the
// outcome; opens and path-based stats go through opened and stated, which choose the kind. note
// does nothing unless counting is on; otherwise it raises a count and extends the current run,
// which flush_run writes to the trace when a different call follows or the count stops. All of
// this state is plain globals without locks, so it relies on a single thread.
bool counting = false;
long counts[kinds];
int console_fd = -1;  // /dev/tty, opened by the console-size query

// The calls in order, a run of one call written once with *N.
char trace[4096];
// The length alone marks the end of the trace; flush_run writes no terminator.
unsigned long trace_len = 0;
// Text of the run in progress, meaningful only while repeats is above zero.
char last[24];
long repeats = 0;

// Moves the pending run into the trace: three reads after an open add " read*3". A run that does
// not fit is dropped whole, while its calls remain in the counts.
void flush_run() {
  if (repeats == 0) return;
  char item[48];
  const int n = repeats > 1 ? snprintf(item, sizeof item, "%s%s*%ld", trace_len ? " " : "", last, repeats)
                            : snprintf(item, sizeof item, "%s%s", trace_len ? " " : "", last);
  if (n > 0 && trace_len + static_cast<unsigned long>(n) < sizeof trace) {
    memcpy(trace + trace_len, item, static_cast<unsigned long>(n));
    trace_len += static_cast<unsigned long>(n);
  }
  repeats = 0;
}

// A failed call has a text of its own, so it breaks a run: one good open and two failed ones read
// "open open!*2".
void note(Kind kind, const char *name, bool failed) {
  if (!counting) return;
  ++counts[kind];
  char item[sizeof last];
  snprintf(item, sizeof item, "%s%s", name, failed ? "!" : "");
  // The test of repeats matters after a start, which resets it but leaves old text in `last`.
  if (repeats > 0 && strcmp(item, last) == 0) {
    ++repeats;
    return;
  }
  // Must come before the copy, because flush_run still reads the old text from `last`.
  flush_run();
  strcpy(last, item);
  repeats = 1;
}

// The C library's function of this name.
template <class F>
F next(const char *name) {
  // RTLD_NEXT searches the objects after this one. A default search could find the wrapper itself,
  // which would then call itself without end. F has to match the real signature, as the cast
  // checks nothing.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Opening the terminal counts as part of the console-size query and its descriptor is remembered,
// so that close can recognise it. Returns fd unchanged.
int opened(int fd, const char *path, const char *name) {
  if (counting && strcmp(path, "/dev/tty") == 0) {
    note(console, "open-tty", fd < 0);
    console_fd = fd;
  } else {
    note(fd < 0 ? open_failed : open_ok, name, fd < 0);
  }
  return fd;
}

int stated(int result, const char *name) {
  note(result == 0 ? stat_ok : stat_failed, name, result != 0);
  return result;
}

}  // namespace

extern "C" {

// Exported because callers find it by name with dlsym. Calling it again discards the earlier
// counts, trace and unfinished run.
__attribute__((visibility("default"))) void termcap_syscall_count_start() {
  memset(counts, 0, sizeof counts);
  trace_len = 0;
  repeats = 0;
  trace[0] = '\0';
  console_fd = -1;
  counting = true;
}

// `out` must have room for `kinds` longs. With a `room` of 0 nothing is written to `text`.
__attribute__((visibility("default"))) void termcap_syscall_count_stop(long *out, char *text,
                                                                       unsigned long room) {
  counting = false;
  // The last run is still pending, since no different call came after it to push it out.
  flush_run();
  memcpy(out, counts, sizeof counts);
  if (room > 0) {
    // Keeps one byte for the terminator: "open read" with a room of 5 becomes "open".
    const unsigned long n = trace_len < room - 1 ? trace_len : room - 1;
    memcpy(text, trace, n);
    text[n] = '\0';
  }
}

// Declares `mode` in the function that uses it, and has to be a macro because va_start works only
// inside the variadic function itself. Without a creation flag mode stays 0, and the real call
// ignores it.
#define TAKE_MODE(flags)                                       \
  mode_t mode = 0;                                             \
  if (((flags) & (O_CREAT | O_TMPFILE)) != 0) {                \
    va_list args;                                              \
    va_start(args, flags);                                     \
    mode = va_arg(args, mode_t);                               \
    va_end(args);                                              \
  }

int open(const char *path, int flags, ...) {
  TAKE_MODE(flags)
  static auto real = next<int (*)(const char *, int, ...)>("open");
  return opened(real(path, flags, mode), path, "open");
}
// Noted as "open", so that both names fall into the same run; openat64 is likewise noted as
// "openat".
int open64(const char *path, int flags, ...) {
  TAKE_MODE(flags)
  static auto real = next<int (*)(const char *, int, ...)>("open64");
  return opened(real(path, flags, mode), path, "open");
}
int openat(int dir, const char *path, int flags, ...) {
  TAKE_MODE(flags)
  static auto real = next<int (*)(int, const char *, int, ...)>("openat");
  return opened(real(dir, path, flags, mode), path, "openat");
}
int openat64(int dir, const char *path, int flags, ...) {
  TAKE_MODE(flags)
  static auto real = next<int (*)(int, const char *, int, ...)>("openat64");
  return opened(real(dir, path, flags, mode), path, "openat");
}

int stat(const char *path, struct stat *st) noexcept {
  static auto real = next<int (*)(const char *, struct stat *)>("stat");
  return stated(real(path, st), "stat");
}
int lstat(const char *path, struct stat *st) noexcept {
  static auto real = next<int (*)(const char *, struct stat *)>("lstat");
  return stated(real(path, st), "lstat");
}
int fstatat(int dir, const char *path, struct stat *st, int flags) noexcept {
  static auto real = next<int (*)(int, const char *, struct stat *, int)>("fstatat");
  // An empty path with AT_EMPTY_PATH asks about the descriptor itself, which is what fstat does,
  // so it is counted there and not as a lookup by path.
  if (path[0] == '\0' && (flags & AT_EMPTY_PATH) != 0) {
    const int result = real(dir, path, st, flags);
    // The qualifier is needed: plain `fstat` could mean either the enumerator or the function.
    note(syscall_count::fstat, "fstat", result != 0);
    return result;
  }
  return stated(real(dir, path, st, flags), "fstatat");
}
int statx(int dir, const char *path, int flags, unsigned mask, struct statx *st) noexcept {
  static auto real = next<int (*)(int, const char *, int, unsigned, struct statx *)>("statx");
  return stated(real(dir, path, flags, mask, st), "statx");
}
int fstat(int fd, struct stat *st) noexcept {
  static auto real = next<int (*)(int, struct stat *)>("fstat");
  const int result = real(fd, st);
  note(syscall_count::fstat, "fstat", result != 0);
  return result;
}

ssize_t read(int fd, void *buf, size_t n) {
  static auto real = next<ssize_t (*)(int, void *, size_t)>("read");
  const ssize_t result = real(fd, buf, n);
  // Only a negative result is a failure; the 0 at end of file is noted as an ordinary read.
  note(syscall_count::read, "read", result < 0);
  return result;
}
// Adds to the same count as read, but appears under its own name in the trace.
ssize_t readv(int fd, const iovec *v, int n) {
  static auto real = next<ssize_t (*)(int, const iovec *, int)>("readv");
  const ssize_t result = real(fd, v, n);
  note(syscall_count::read, "readv", result < 0);
  return result;
}
ssize_t pread(int fd, void *buf, size_t n, off_t at) {
  static auto real = next<ssize_t (*)(int, void *, size_t, off_t)>("pread");
  const ssize_t result = real(fd, buf, n, at);
  note(syscall_count::pread, "pread", result < 0);
  return result;
}
// Noted as "pread", whichever offset type the caller was built with; preadv64 is treated in the
// same way.
ssize_t pread64(int fd, void *buf, size_t n, off64_t at) {
  static auto real = next<ssize_t (*)(int, void *, size_t, off64_t)>("pread64");
  const ssize_t result = real(fd, buf, n, at);
  note(syscall_count::pread, "pread", result < 0);
  return result;
}
ssize_t preadv(int fd, const iovec *v, int n, off_t at) {
  static auto real = next<ssize_t (*)(int, const iovec *, int, off_t)>("preadv");
  const ssize_t result = real(fd, v, n, at);
  note(syscall_count::pread, "preadv", result < 0);
  return result;
}
ssize_t preadv64(int fd, const iovec *v, int n, off64_t at) {
  static auto real = next<ssize_t (*)(int, const iovec *, int, off64_t)>("preadv64");
  const ssize_t result = real(fd, v, n, at);
  note(syscall_count::pread, "preadv", result < 0);
  return result;
}

int close(int fd) {
  static auto real = next<int (*)(int)>("close");
  // Decided before the call, while the descriptor still belongs to the terminal.
  const bool tty = counting && fd == console_fd && fd >= 0;
  const int result = real(fd);
  if (tty) {
    note(console, "close-tty", result != 0);
    // The system may hand the same number out again. If the terminal was 5 and a file then gets 5,
    // closing that file must count as a plain close.
    console_fd = -1;
  } else {
    note(syscall_count::close, "close", result != 0);
  }
  return result;
}

int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list args;
  va_start(args, request);
  void *arg = va_arg(args, void *);
  va_end(args);
  static auto real = next<int (*)(int, unsigned long, ...)>("ioctl");
  const int result = real(fd, request, arg);
  note(console, "ioctl", result != 0);
  return result;
}

int fcntl(int fd, int command, ...) {
  va_list args;
  va_start(args, command);
  // Fetched and passed on as a pointer, whether the command takes an int or an address.
  void *arg = va_arg(args, void *);
  va_end(args);
  static auto real = next<int (*)(int, int, ...)>("fcntl");
  const int result = real(fd, command, arg);
  // Commands such as F_DUPFD return positive values on success, so only negative ones are marked
  // as failed.
  note(other, "fcntl", result < 0);
  return result;
}

uid_t geteuid() noexcept {
  static auto real = next<uid_t (*)()>("geteuid");
  // This call cannot fail, so it may be noted before it is made.
  note(other, "geteuid", false);
  return real();
}
uid_t getuid() noexcept {
  static auto real = next<uid_t (*)()>("getuid");
  note(other, "getuid", false);
  return real();
}
int access(const char *path, int how) noexcept {
  static auto real = next<int (*)(const char *, int)>("access");
  const int result = real(path, how);
  note(other, "access", result != 0);
  return result;
}
ssize_t write(int fd, const void *buf, size_t n) {
  static auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
  const ssize_t result = real(fd, buf, n);
  // A short write is still a success here; every write of the process during a count is included,
  // not just those of the lookup.
  note(other, "write", result < 0);
  return result;
}

}  // extern "C"
