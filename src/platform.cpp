// Linux side of the platform layer.
#include "platform.hpp"

#include "chars.hpp"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace platform {

const char *environment(const char *name) noexcept { return secure_getenv(name); }

bool privileged() noexcept { return getauxval(AT_SECURE) != 0; }

namespace {

// The terminal size on fd, when fd is a terminal that reports both.
bool terminal_size(int fd, int *cols, int *lines) noexcept {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  *cols = ws.ws_col;
  *lines = ws.ws_row;
  return true;
}

// The value of `name` when it is a positive decimal number that fits an
// int, else 0.
int positive_number(const char *name) noexcept {
  const char *s = getenv(name);
  if (s == nullptr || *s == '\0') return 0;
  int v = 0;
  for (; *s != '\0'; ++s) {
    if (!chars::is_digit(*s)) return 0;
    const int d = *s - '0';
    if (v > (0x7fffffff - d) / 10) return 0;
    v = v * 10 + d;
  }
  return v;
}

}  // namespace

void console_size(int *cols, int *lines) noexcept {
  constexpr int fds[] = {STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO};
  for (int fd : fds) {
    if (terminal_size(fd, cols, lines)) return;
  }
  const int tty = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) {
    const bool known = terminal_size(tty, cols, lines);
    close(tty);
    if (known) return;
  }
  const int c = positive_number("COLUMNS");
  const int l = positive_number("LINES");
  if (c > 0 && l > 0) {
    *cols = c;
    *lines = l;
    return;
  }
  *cols = 80;
  *lines = 24;
}

bool has_drive_designator(const char *text) noexcept {
  const unsigned char letter = static_cast<unsigned char>(text[0] | 0x20);
  return letter >= 'a' && letter <= 'z' && text[1] == ':' &&
         (text[2] == '/' || text[2] == '\\');
}

int open_database(const char *path, bool known_regular) noexcept {
  // O_NONBLOCK: a named pipe with no writer, or a device, must not hold the
  // open up.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  // A file put in the place of the regular one in between keeps
  // O_NONBLOCK: a pipe or a terminal with nothing to read ends the read
  // with an error, and a device that never ends gives no more than a pipe
  // whose writer never stops, which is read to its end anyway.
  if (known_regular) return fd;
  struct stat st;
  if (fstat(fd, &st) == 0) {
    if (S_ISREG(st.st_mode)) return fd;
    if (S_ISFIFO(st.st_mode)) {
      const int flags = fcntl(fd, F_GETFL);
      if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) return fd;
    }
  }
  close(fd);
  return -1;
}

int read_block(int fd, char *buf, int size) noexcept {
  return static_cast<int>(read(fd, buf, static_cast<size_t>(size)));
}

void close_database(int fd) noexcept { close(fd); }

namespace {

void take_status(const struct stat &s, FileStatus *st) noexcept {
  st->device = s.st_dev;
  st->inode = s.st_ino;
  st->size = static_cast<unsigned long long>(s.st_size);
  st->modified = s.st_mtim.tv_sec;
  st->modified_ns = s.st_mtim.tv_nsec;
  st->changed = s.st_ctim.tv_sec;
  st->changed_ns = s.st_ctim.tv_nsec;
  st->owner = s.st_uid;
  st->group = s.st_gid;
  st->mode = s.st_mode & 07777;
  st->regular = S_ISREG(s.st_mode);
}

}  // namespace

bool file_status(const char *path, FileStatus *st) noexcept {
  struct stat s;
  if (stat(path, &s) != 0) return false;
  take_status(s, st);
  return true;
}

bool file_status(int fd, FileStatus *st) noexcept {
  struct stat s;
  if (fstat(fd, &s) != 0) return false;
  take_status(s, st);
  return true;
}

bool surely_readable(const FileStatus &st) noexcept {
  // Readable by owner, group and other: every process reads by one of
  // them.  geteuid() costs a call, so it is asked only when needed.
  constexpr unsigned all = S_IRUSR | S_IRGRP | S_IROTH;
  if ((st.mode & all) == all) return true;
  return (st.mode & S_IRUSR) != 0 && st.owner == geteuid();
}

int open_index(const char *path) noexcept {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0) return fd;
  return errno == ENOENT || errno == ENOTDIR ? -1 : -2;
}

long read_at(int fd, unsigned long long offset, const ReadPart *parts, int n) noexcept {
  constexpr int max_parts = 4;
  iovec v[max_parts];
  if (n > max_parts) n = max_parts;
  for (int i = 0; i < n; ++i) v[i] = {parts[i].to, static_cast<size_t>(parts[i].len)};
  return static_cast<long>(preadv(fd, v, n, static_cast<off_t>(offset)));
}

const char *library_file() noexcept {
  Dl_info info;
  if (dladdr(reinterpret_cast<void *>(&library_file), &info) == 0) return nullptr;
  return info.dli_fname;
}

void write_diagnostic(const char *msg, unsigned long n) noexcept {
  if (write(STDERR_FILENO, msg, n) < 0) {
    // Can't recover from a failed write to standard error.
  }
}

bool has_avx2() noexcept {
#if defined(__x86_64__)
  static constinit std::atomic<int> known{-1};
  int usable = known.load(std::memory_order_relaxed);
  if (usable >= 0) return usable != 0;
  unsigned a = 0, b = 0, c = 0, d = 0;
  usable = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) && (c & bit_OSXSAVE) != 0 && (c & bit_AVX) != 0) {
    unsigned lo = 0, hi = 0;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    constexpr unsigned wanted = bit_AVX2 | bit_BMI | bit_BMI2;
    if ((lo & 6) == 6 && __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & wanted) == wanted)
      usable = 1;
  }
  known.store(usable, std::memory_order_relaxed);
  return usable != 0;
#else
  return false;
#endif
}

}  // namespace platform
