// The terminal side of `tcap probe`.  Everything that a signal handler
// touches is static and fixed in size; the handlers only write, set the
// terminal's settings and re-raise.
#include "probe_tty.hpp"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "tool.hpp"

namespace tcap::probe {

std::string row_col(Position p) { return std::to_string(p.row) + "," + std::to_string(p.col); }

namespace {

int tty = -1;
int timeout_ms = 300;
termios saved{};
termios raw{};
volatile sig_atomic_t active = 0;
volatile sig_atomic_t disturbed_flag = 0;
char leave_bytes[256];
volatile sig_atomic_t leave_len = 0;
char enter_bytes[256];
volatile sig_atomic_t enter_len = 0;
Junk junk_seen;

// The signals that end the program, and those that stop, resume or resize it.
constexpr int ending[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int others[] = {SIGTSTP, SIGCONT, SIGWINCH};
struct sigaction old_ending[sizeof ending / sizeof *ending];
struct sigaction old_others[sizeof others / sizeof *others];

// Async-signal-safe: the terminal as it was found, and nothing typed or
// answered left for the shell to read.
void restore_settings() {
  // On a failed write there is nothing left to do: the settings go back all the same.
  (void)write_all(tty, leave_bytes, static_cast<std::size_t>(leave_len));
  tcsetattr(tty, TCSANOW, &saved);
  tcflush(tty, TCIFLUSH);
}

void on_ending(int sig) {
  restore_settings();
  // The handler was installed with SA_RESETHAND: the signal, blocked while
  // the handler runs, ends the program as soon as it returns.
  raise(sig);
}

void catch_signal(int sig, void (*handler)(int), int flags, struct sigaction *old) {
  struct sigaction sa{};
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigemptyset(&sa.sa_mask);
  for (const int s : ending) sigaddset(&sa.sa_mask, s);
  for (const int s : others) sigaddset(&sa.sa_mask, s);
  sigaction(sig, &sa, old);
}

void on_stop(int) {
  const int saved_errno = errno;
  restore_settings();
  // Stop for real, then take the terminal again when continued.
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  catch_signal(SIGTSTP, on_stop, SA_RESTART, nullptr);
  tcsetattr(tty, TCSANOW, &raw);
  (void)write_all(tty, enter_bytes, static_cast<std::size_t>(enter_len));
  disturbed_flag = 1;
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  if (active) tcsetattr(tty, TCSANOW, &raw);
  disturbed_flag = 1;
  errno = saved_errno;
}

void on_resize(int) { disturbed_flag = 1; }

long long now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// --- Replies -------------------------------------------------------------------

void add_junk(const char *p, std::size_t n) {
  junk_seen.bytes += n;
  const std::size_t room = 24 - std::min<std::size_t>(24, junk_seen.sample.size());
  junk_seen.sample.append(p, std::min(room, n));
}

// One reply being gathered: a control sequence (ESC [ ... final) or a device
// control string (ESC P ... ESC \), at most 160 bytes.  Anything else read
// is junk.
constexpr std::size_t token_max = 160;
enum class State { ground, escape, csi, dcs, dcs_escape };
State state = State::ground;
char token[token_max];
std::size_t token_len = 0;

// What a question waits for, given a complete token without ESC [ or ESC P
// and the final ESC \ of a string: not wanted (junk), taken, or taken as the
// answer that ends the wait.
enum class Take { junk, taken, answer };
using Wanted = Take (*)(char kind, std::string_view body, void *out);

void drop_token() {
  add_junk(token, token_len);
  token_len = 0;
  state = State::ground;
}

// Feeds one byte; true when it completes a token that `want` accepts.
bool take_reply_byte(char b, Wanted want, void *out) {
  const auto c = static_cast<unsigned char>(b);
  if (c == 0x1b && state != State::dcs) {
    if (state != State::ground) drop_token();
    token[0] = b;
    token_len = 1;
    state = State::escape;
    return false;
  }
  if (state == State::ground) {
    add_junk(&b, 1);
    return false;
  }
  if (token_len == token_max) {
    drop_token();
    add_junk(&b, 1);
    return false;
  }
  token[token_len++] = b;
  switch (state) {
    case State::escape:
      if (b == '[') state = State::csi;
      else if (b == 'P') state = State::dcs;
      else drop_token();
      return false;
    case State::csi:
      if (c >= 0x30 && c <= 0x3f) return false;
      if (c < 0x40 || c > 0x7e) {
        drop_token();
        return false;
      }
      break;
    case State::dcs:
      if (c == 0x1b) state = State::dcs_escape;
      else if (c < 0x20 || c > 0x7e) drop_token();
      return false;
    case State::dcs_escape:
      if (b != '\\') {
        drop_token();
        return false;
      }
      break;
    case State::ground:
      break;
  }
  const bool csi = state == State::csi;
  const std::string_view body(token + 2, token_len - (csi ? 2 : 4));
  const Take t = want != nullptr ? want(csi ? 'c' : 'd', body, out) : Take::junk;
  if (t == Take::junk) {
    drop_token();
    return false;
  }
  token_len = 0;
  state = State::ground;
  return t == Take::answer;
}

// Reads until `want` takes a reply or the deadline passes.  What is read
// after the reply in the same chunk is junk.
Answer wait_for(Wanted want, void *out) {
  // Whatever arrived before the question is late or junk.
  if (state != State::ground) drop_token();
  const std::size_t junk_before = junk_seen.bytes;
  const long long deadline = now_ms() + timeout_ms;
  bool found = false;
  while (!found) {
    const long long left = deadline - now_ms();
    if (left <= 0) break;
    pollfd p{tty, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[256];
    const ssize_t n = read(tty, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;  // hung up
    for (ssize_t i = 0; i < n; ++i) {
      if (!found) {
        found = take_reply_byte(buf[i], want, out);
      } else {
        add_junk(buf + i, static_cast<std::size_t>(n - i));
        break;
      }
    }
  }
  if (found) return Answer::ok;
  if (state != State::ground) drop_token();
  return junk_seen.bytes != junk_before ? Answer::unexpected : Answer::none;
}

// Reads a number of 1 to 4 digits at *s; advances *s past it.
bool number(std::string_view *s, int *v) {
  std::size_t i = 0;
  *v = 0;
  while (i < s->size() && i < 5 && (*s)[i] >= '0' && (*s)[i] <= '9')
    *v = *v * 10 + ((*s)[i++] - '0');
  if (i == 0 || i > 4) return false;
  s->remove_prefix(i);
  return true;
}

Take position_reply(char kind, std::string_view body, void *out) {
  if (kind != 'c' || body.empty() || body.back() != 'R') return Take::junk;
  body.remove_suffix(1);
  Position p;
  if (!number(&body, &p.row) || body.empty() || body[0] != ';') return Take::junk;
  body.remove_prefix(1);
  if (!number(&body, &p.col) || !body.empty() || p.row == 0 || p.col == 0) return Take::junk;
  *static_cast<Position *>(out) = p;
  return Take::answer;
}

// Parameters: digits and ';' only.
bool plain_parameters(std::string_view s) {
  return s.find_first_not_of("0123456789;") == std::string_view::npos && s.size() <= 64;
}

Take identity_reply(char kind, std::string_view body, void *out) {
  auto *who = static_cast<Identity *>(out);
  if (kind == 'd') {
    if (body.size() < 2 || body.substr(0, 2) != ">|") return Take::junk;
    who->version = std::string(body.substr(2, 64));
    return Take::taken;  // the wait goes on for the primary attributes
  }
  if (body.size() < 2 || body.back() != 'c') return Take::junk;
  const std::string_view params = body.substr(1, body.size() - 2);
  if (!plain_parameters(params)) return Take::junk;
  if (body[0] == '>') {
    who->secondary = std::string(params);
    return Take::taken;
  }
  if (body[0] != '?') return Take::junk;
  who->primary = std::string(params);
  return Take::answer;
}

}  // namespace

bool take_over(int fd, int timeout) {
  tty = fd;
  timeout_ms = timeout;
  if (tcgetattr(tty, &saved) != 0) return false;
  raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                        ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // ISIG stays: ^C, ^\ and ^Z still stop the probe, through the handlers.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  leave_len = 0;
  for (std::size_t i = 0; i < sizeof ending / sizeof *ending; ++i) {
    sigaction(ending[i], nullptr, &old_ending[i]);
    // A signal ignored by whoever started us stays ignored.
    if (old_ending[i].sa_handler != SIG_IGN)
      catch_signal(ending[i], on_ending, SA_RESETHAND, nullptr);
  }
  catch_signal(SIGTSTP, on_stop, SA_RESTART, &old_others[0]);
  catch_signal(SIGCONT, on_continue, SA_RESTART, &old_others[1]);
  catch_signal(SIGWINCH, on_resize, SA_RESTART, &old_others[2]);
  active = 1;
  if (tcsetattr(tty, TCSANOW, &raw) != 0) {
    const int e = errno;
    give_back();
    errno = e;
    return false;
  }
  tcflush(tty, TCIFLUSH);  // typed ahead: not an answer
  return true;
}

void give_back() {
  if (!active) return;
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  restore_settings();
  active = 0;
  leave_len = 0;
  enter_len = 0;
  for (std::size_t i = 0; i < sizeof ending / sizeof *ending; ++i)
    sigaction(ending[i], &old_ending[i], nullptr);
  for (std::size_t i = 0; i < sizeof others / sizeof *others; ++i)
    sigaction(others[i], &old_others[i], nullptr);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

namespace {
// The handlers read the length, so it is cleared before the bytes change.
void set_bytes(char *buf, std::size_t size, volatile sig_atomic_t *len, std::string_view bytes) {
  *len = 0;
  const std::size_t n = std::min(bytes.size(), size);
  memcpy(buf, bytes.data(), n);
  *len = static_cast<sig_atomic_t>(n);
}
}  // namespace

void set_leave(std::string_view bytes) {
  set_bytes(leave_bytes, sizeof leave_bytes, &leave_len, bytes);
}
void set_enter(std::string_view bytes) {
  set_bytes(enter_bytes, sizeof enter_bytes, &enter_len, bytes);
}

bool disturbed() { return disturbed_flag != 0; }
void clear_disturbed() { disturbed_flag = 0; }

bool send(std::string_view bytes) { return write_all(tty, bytes.data(), bytes.size()); }

Answer ask_position(Position *where) {
  if (!send("\033[6n")) return Answer::none;
  return wait_for(position_reply, where);
}

Answer ask_identity(Identity *who) {
  // The version report, the secondary and the primary attributes, in one
  // write; terminals answer in order, and the primary attributes last.
  if (!send("\033[>0q\033[>c\033[c")) return Answer::none;
  const Answer a = wait_for(identity_reply, who);
  const bool some = !who->version.empty() || !who->secondary.empty();
  return a != Answer::ok && some ? Answer::ok : a;
}

const Junk &junk() { return junk_seen; }

}  // namespace tcap::probe
