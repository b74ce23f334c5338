// The few operating-system services the library needs, behind small
// contracts so that the rest of the code stays portable.
#pragma once

namespace platform {

// The value of environment variable `name`, or nullptr when it is unset or
// the process runs with privileges that it was not started with (set-user-ID
// or set-group-ID, file capabilities): such a process must not read the
// files that its caller names.  name != nullptr.
const char *environment(const char *name) noexcept;

// True when the process runs with privileges that it was not started with.
bool privileged() noexcept;

// Stores the console's size in *cols and *lines: the window size of the
// terminal on standard output, else standard error, else standard input,
// else the controlling terminal; else COLUMNS and LINES when both are
// positive numbers; else 80 columns and 24 lines.  A terminal that reports
// 0 in either dimension is passed over.  Never fails.
// cols != nullptr, lines != nullptr.
void console_size(int *cols, int *lines) noexcept;

// True when `text` begins with a drive designator followed by a directory
// separator: an ASCII letter, ':' and then '/' or '\'.  A bare "x:" is not
// one, so that an entry such as "x:co#80:" is never taken for a file name.
// text != nullptr.
bool has_drive_designator(const char *text) noexcept;

// Opens the database file `path` for reading, never blocking: a descriptor
// when it is a regular file or a pipe (a pipe blocks again in read(), so
// that one with a writer is read to its end), else -1 with nothing left
// open.  Directories, devices and sockets count as files that do not open.
// known_regular: the caller found a regular file at path a moment ago
// (file_status), and the open takes that for the file's kind instead of
// asking again.
int open_database(const char *path, bool known_regular = false) noexcept;

// Reads up to `size` bytes of the database file open on fd into buf, in one
// call: the number of bytes read, 0 at the end of the file, or a negative
// number when the read fails.  fd from open_database, buf has room for size.
int read_block(int fd, char *buf, int size) noexcept;

// Closes a descriptor that open_database or open_index gave.
void close_database(int fd) noexcept;

// What the index of a database file is checked against: the file's identity
// (every edit, replacement or copy over it changes one of these) and who may
// read and write it.
struct FileStatus {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  unsigned long long size = 0;
  long long modified = 0;  // seconds, then nanoseconds
  long long modified_ns = 0;
  long long changed = 0;  // status change: a copy that keeps the modification time
  long long changed_ns = 0;
  unsigned owner = 0;
  unsigned group = 0;
  unsigned mode = 0;  // permission bits
  bool regular = false;
};

// The status of the file at `path`, following symbolic links: false when
// there is none (then the file would not open either).  st != nullptr.
bool file_status(const char *path, FileStatus *st) noexcept;

// The status of the file open on fd.
bool file_status(int fd, FileStatus *st) noexcept;

// Whether this process can surely read a regular file of this status: world
// and group readable, or the process's effective user owns it and may read.
bool surely_readable(const FileStatus &st) noexcept;

// Opens an index file for reading, never blocking: a descriptor, or -1
// when there is no file at path, or -2 when there is one that does not open.
int open_index(const char *path) noexcept;

// One piece of a read at an offset: len bytes into to.
struct ReadPart {
  char *to;
  int len;
};

// Reads the file open on fd from `offset` on into the pieces in turn, in one
// call: the number of bytes read (short at the end of the file), or a
// negative number when the read fails.  offset >= 0, n >= 1.
long read_at(int fd, unsigned long long offset, const ReadPart *parts, int n) noexcept;

// The path by which the loader loaded the file that holds the library's
// code (for a static library, the program's), or nullptr when unknown.
// Stays valid while the library is loaded.
const char *library_file() noexcept;

// Writes the n bytes at msg to descriptor 2 in one call; the result is
// deliberately ignored, there is nowhere left to report a failure.
void write_diagnostic(const char *msg, unsigned long n) noexcept;

// True when the processor has AVX2 with BMI1 and BMI2 (every processor
// with AVX2 has them) and the system saves the AVX registers: asked once,
// then remembered.  Always false off x86-64.
bool has_avx2() noexcept;

}  // namespace platform
