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
int open_database(const char *path) noexcept;

// Reads up to `size` bytes of the database file open on fd into buf, in one
// call: the number of bytes read, 0 at the end of the file, or a negative
// number when the read fails.  fd from open_database, buf has room for size.
int read_block(int fd, char *buf, int size) noexcept;

// Closes a descriptor that open_database gave.
void close_database(int fd) noexcept;

// The path by which the loader loaded the file that holds the library's
// code (for a static library, the program's), or nullptr when unknown.
// Stays valid while the library is loaded.
const char *library_file() noexcept;

// True when something exists at `path`.
bool exists(const char *path) noexcept;

// Writes the n bytes at msg to descriptor 2 in one call; the result is
// deliberately ignored, there is nowhere left to report a failure.
void write_diagnostic(const char *msg, unsigned long n) noexcept;

// True when the processor has AVX2 with BMI1 and BMI2 (every processor
// with AVX2 has them) and the system saves the AVX registers: asked once,
// then remembered.  Always false off x86-64.
bool has_avx2() noexcept;

}  // namespace platform
