// The few operating-system services the library needs, behind small
// contracts so that the rest of the code stays portable.
#pragma once

namespace platform {

// Stores the window size of the terminal on standard output, else standard
// error, else standard input, in *cols and *lines.  A descriptor that is no
// terminal, or reports a zero size, is passed over; with none left the size
// is 80 columns and 24 lines.  Never fails.  cols != nullptr, lines != nullptr.
void console_size(int *cols, int *lines) noexcept;

// True when `text` begins with a drive designator followed by a directory
// separator: an ASCII letter, ':' and then '/' or '\'.  A bare "x:" is not
// one, so that an entry such as "x:co#80:" is never taken for a file name.
// text != nullptr.
bool has_drive_designator(const char *text) noexcept;

// Writes the n bytes at msg to descriptor 2 in one call; the result is
// deliberately ignored, there is nowhere left to report a failure.
void write_diagnostic(const char *msg, unsigned long n) noexcept;

}  // namespace platform
