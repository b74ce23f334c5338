// Serves reads of the benchmark's database files from memory, for
// bench/report.sh: loaded with LD_PRELOAD, it takes the place of open, read
// and close for the whole process, the library under test included.  A file
// opened for reading whose path starts with $TERMCAP_BENCH_MEMORY_READS is
// read once, on its first opening, and from then on each read copies from
// that copy.  Both sides of a lookup benchmark then pay a memcpy for their
// reads instead of a system call, and the difference between them is the
// cost of the scan alone, which a machine with dear reads hides.
//
// Made for the benchmark binary: one thread, few files, none of them
// changed once read.  Everything else goes to the system unchanged.
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct File {
  char path[512];
  char *data;
  long size;
};

constexpr int max_files = 64, max_fds = 1024;
File files[max_files];
int file_count = 0;
struct Open {
  const File *file;
  long offset;
} fds[max_fds];

// The copy of the file at path, read on first use with the system's calls;
// null when it cannot be had.  The copy is mapped, not allocated: the
// benchmarks count heap calls.
const File *load(const char *path) {
  for (int i = 0; i < file_count; ++i)
    if (strcmp(files[i].path, path) == 0) return &files[i];
  if (file_count == max_files || strlen(path) >= sizeof files[0].path) return nullptr;
  const int fd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, O_RDONLY | O_CLOEXEC));
  if (fd < 0) return nullptr;
  struct stat st;
  void *data = MAP_FAILED;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    data = mmap(nullptr, static_cast<size_t>(st.st_size) + 1, PROT_READ | PROT_WRITE,
                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) {
    syscall(SYS_close, fd);
    return nullptr;
  }
  File &f = files[file_count];
  f.data = static_cast<char *>(data);
  f.size = 0;
  while (f.size < st.st_size) {
    const long n = syscall(SYS_read, fd, f.data + f.size, st.st_size - f.size);
    if (n <= 0) break;
    f.size += n;
  }
  syscall(SYS_close, fd);
  strcpy(f.path, path);
  ++file_count;
  return &f;
}

int opened(int fd, const char *path, int flags) {
  if (fd < 0 || fd >= max_fds) return fd;
  fds[fd] = {nullptr, 0};
  const char *prefix = getenv("TERMCAP_BENCH_MEMORY_READS");
  if (prefix != nullptr && *prefix != '\0' && (flags & O_ACCMODE) == O_RDONLY &&
      strncmp(path, prefix, strlen(prefix)) == 0)
    fds[fd].file = load(path);
  return fd;
}

int open_at(const char *path, int flags, va_list args) {
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, mode_t) : 0;
  return opened(static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode)), path, flags);
}

}  // namespace

extern "C" {

int open(const char *path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const int fd = open_at(path, flags, args);
  va_end(args);
  return fd;
}

// The same entry point under its large-file name.
int open64(const char *path, int flags, ...) __attribute__((alias("open")));

ssize_t read(int fd, void *buf, size_t n) {
  if (fd >= 0 && fd < max_fds && fds[fd].file != nullptr) {
    const File &f = *fds[fd].file;
    const long left = f.size - fds[fd].offset;
    if (left <= 0) return 0;
    if (n > static_cast<size_t>(left)) n = static_cast<size_t>(left);
    memcpy(buf, f.data + fds[fd].offset, n);
    fds[fd].offset += static_cast<long>(n);
    return static_cast<ssize_t>(n);
  }
  return syscall(SYS_read, fd, buf, n);
}

int close(int fd) {
  if (fd >= 0 && fd < max_fds) fds[fd] = {nullptr, 0};
  return static_cast<int>(syscall(SYS_close, fd));
}
}
