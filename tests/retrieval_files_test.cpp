// Which files a database list may name: regular files and pipes are read,
// every other kind of file is passed over like one that does not open, and
// opening never blocks.  Each case runs in a child that an alarm ends, so a
// hang fails the case instead of the run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support.hpp"
#include "termcap.h"

namespace {

constexpr unsigned timeout_seconds = 20;

// tgetent(bp, "ansi") with TERMPATH `list`, under an alarm.
tt::Outcome load_ansi(const std::string &list) {
  return tt::isolated(tt::path_env(list), [] {
    alarm(timeout_seconds);
    char bp[1024];
    const int r = tgetent(bp, "ansi");
    return std::to_string(r) + "|" + bp;
  });
}

// A socket bound to `path`, open for as long as the object lives.
struct BoundSocket {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  explicit BoundSocket(const std::string &path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof addr.sun_path) abort();
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) abort();
  }
  ~BoundSocket() { close(fd); }
};

TEST(RetrievalFiles, OtherKindsOfFileArePassedOver) {
  tt::TempDir dir;
  const std::string db = dir.write("db", "ansi:am:\n");
  const std::string fifo = dir.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir.mkdir("folder");
  const BoundSocket sock(dir.path("sock"));
  const char *kinds[] = {"fifo", "/dev/zero", "/dev/urandom", "/dev/null", "folder", "sock"};
  for (const char *kind : kinds) {
    SCOPED_TRACE(kind);
    const std::string path = kind[0] == '/' ? kind : dir.path(kind);
    const tt::Outcome o = load_ansi(path + " " + db);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "1|ansi:co#80:li#24:am:");
    EXPECT_EQ(o.err, "");
  }
  // All of them at once, and nothing else: nothing found, nothing said.
  const tt::Outcome none =
      load_ansi(fifo + " /dev/zero /dev/urandom " + folder + " " + dir.path("sock"));
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "0|ansi:co#80:li#24:tc=ansi:");
  EXPECT_EQ(none.err, "");
}

// tgetent(bp, name) on a pipe whose writer, a child of its own, runs
// `write_all` on the pipe's write end, under an alarm.
template <class Writer>
tt::Outcome load_from_pipe(const char *name, Writer write_all) {
  return tt::isolated({}, [name, write_all] {
    alarm(timeout_seconds);
    int p[2];
    if (pipe(p) != 0) return std::string("no pipe");
    const pid_t writer = fork();
    if (writer == 0) {
      close(p[0]);
      _exit(write_all(p[1]) ? 0 : 1);
    }
    close(p[1]);
    setenv("TERMPATH", ("/dev/fd/" + std::to_string(p[0])).c_str(), 1);
    char bp[1024];
    const int r = tgetent(bp, name);
    int status = 0;
    waitpid(writer, &status, 0);
    return std::to_string(r) + "|" + bp;
  });
}

bool write_text(int fd, const std::string &text) {
  return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// A pipe with a writer (what a shell hands over for <(command)) is read to
// its end like a file, also when the writer is slow and the data spans many
// reads.
TEST(RetrievalFiles, PipeWithAWriterIsReadToItsEnd) {
  const tt::Outcome o = load_from_pipe("pc", [](int fd) {
    const std::string filler = "#" + std::string(1000, 'c') + "\n";
    for (int i = 0; i < 100; ++i) {
      if (!write_text(fd, filler)) return false;
    }
    usleep(100 * 1000);  // the reader finds the pipe empty, not ended
    return write_text(fd, "ansi|pc:am:bs:\n");
  });
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "1|pc:co#80:li#24:am:bs:");
  EXPECT_EQ(o.err, "");
}

// A pipe whose first read ends 63 bytes into a names field: the name
// comes with the second read, so the field cannot be judged from the
// first one.  The writer waits until the reader has taken the first part.
TEST(RetrievalFiles, NamesFieldAcrossTwoReadsOfAPipe) {
  const tt::Outcome o = load_from_pipe("vt100", [](int fd) {
    if (!write_text(fd, "#comment\n" + std::string(63, 'a'))) return false;
    for (int left = 1; left > 0;) {
      if (ioctl(fd, FIONREAD, &left) != 0) return false;
      if (left > 0) usleep(1000);
    }
    return write_text(fd, "|vt100:am:\n");
  });
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "1|vt100:co#80:li#24:am:");
  EXPECT_EQ(o.err, "");
}

}  // namespace
