// Linux side of the platform layer.
#include "platform.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

void console_size(int *cols, int *lines) noexcept {
  constexpr int fds[] = {STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO};
  for (int fd : fds) {
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      *cols = ws.ws_col;
      *lines = ws.ws_row;
      return;
    }
  }
  *cols = 80;
  *lines = 24;
}

bool has_drive_designator(const char *text) noexcept {
  const unsigned char letter = static_cast<unsigned char>(text[0] | 0x20);
  return letter >= 'a' && letter <= 'z' && text[1] == ':' &&
         (text[2] == '/' || text[2] == '\\');
}

void write_diagnostic(const char *msg, unsigned long n) noexcept {
  if (write(STDERR_FILENO, msg, n) < 0) {
    // Can't recover from a failed write to standard error.
  }
}

}  // namespace platform
