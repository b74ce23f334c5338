// Properties of the library as a whole rather than of one call: it never
// touches the heap, and the deepest tc= chain that it accepts fits a small
// thread stack.
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "support.hpp"
#include "termcap.h"

#if defined(__SANITIZE_ADDRESS__)
#define TERMCAP_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TERMCAP_TEST_SANITIZED 1
#endif
#endif

// --- Heap interposition --------------------------------------------------------
//
// The allocation functions of this binary take the place of the C library's
// for the whole process, the library under test included, and count every
// call made while `counting` is set.  A sanitizer brings its own allocator,
// which these would bypass, so a sanitized build leaves them out.

namespace {
bool counting = false;
long heap_calls = 0;

[[maybe_unused]] void note() {
  if (counting) ++heap_calls;
}

// Counts heap calls made during a library call; the label of every call that
// made one ends up in `offenders`.
std::string offenders;
template <class F>
auto watched(const char *label, F &&call) {
  const long before = heap_calls;
  counting = true;
  auto result = call();
  counting = false;
  if (heap_calls != before) offenders += std::string(label) + " ";
  return result;
}
}  // namespace

#ifndef TERMCAP_TEST_SANITIZED
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);

void *malloc(size_t n) {
  note();
  return __libc_malloc(n);
}
void *calloc(size_t n, size_t size) {
  note();
  return __libc_calloc(n, size);
}
void *realloc(void *p, size_t n) {
  note();
  return __libc_realloc(p, n);
}
void free(void *p) {
  note();
  __libc_free(p);
}
void *aligned_alloc(size_t align, size_t n) {
  note();
  return __libc_memalign(align, n);
}
void *memalign(size_t align, size_t n) {
  note();
  return __libc_memalign(align, n);
}
int posix_memalign(void **p, size_t align, size_t n) {
  note();
  *p = __libc_memalign(align, n);
  return *p != nullptr ? 0 : ENOMEM;
}
}

namespace {
void *counted_new(size_t n) {
  note();
  if (void *p = __libc_malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void *operator new(size_t n) { return counted_new(n); }
void *operator new[](size_t n) { return counted_new(n); }
void *operator new(size_t n, const std::nothrow_t &) noexcept {
  note();
  return __libc_malloc(n != 0 ? n : 1);
}
void *operator new[](size_t n, const std::nothrow_t &) noexcept {
  note();
  return __libc_malloc(n != 0 ? n : 1);
}
void operator delete(void *p) noexcept { free(p); }
void operator delete[](void *p) noexcept { free(p); }
void operator delete(void *p, size_t) noexcept { free(p); }
void operator delete[](void *p, size_t) noexcept { free(p); }
#endif

namespace {

int sink(int c) { return c; }

// One call of every kind along every path that reads files, writes
// diagnostics, cuts text or fails; returns the labels of those that used the
// heap, and how many calls in all were watched.
std::string exercise_everything(const std::string &db) {
  char bp[1024], area[2048], *ap = area;
  std::string log;
  auto entry = [&](const char *label, const char *name) {
    log += std::to_string(watched(label, [&] { return tgetent(bp, name); }));
  };
  auto queries = [&](const char *label) {
    for (const char *id : {"co", "li", "am", "xx", "cm", "st", "c", ""}) {
      watched(label, [&] { return tgetnum(id); });
      watched(label, [&] { return tgetflag(id); });
      watched(label, [&] { return tgetstr(id, &ap) != nullptr; });
      if (ap > area + 1024) ap = area;
    }
  };

  setenv("TERMPATH", ("/missing " + db).c_str(), 1);
  entry("tgetent chain", "ansi");
  queries("queries after a chain");
  entry("tgetent continued lines", "cont");
  entry("tgetent not found", "nowhere");
  entry("tgetent bad entry", "bad");
  entry("tgetent loop", "loop");
  entry("tgetent too long", "long");
  entry("tgetent long name", std::string(5000, 'n').c_str());
  entry("tgetent null name", nullptr);
  queries("queries after a failure");
  log += std::to_string(watched("tgetent null buffer", [&] { return tgetent(nullptr, "ansi"); }));

  setenv("TERMCAP", "x|y:am:st=\\E[%d^@\\101:tc=ansi:", 1);
  entry("tgetent TERMCAP entry", "y");
  queries("queries on a TERMCAP entry");
  setenv("TERMCAP", ("/" + std::string(2000, 'f')).c_str(), 1);
  entry("tgetent long TERMCAP", "ansi");
  unsetenv("TERMCAP");
  setenv("TERMPATH", std::string(2000, ';').c_str(), 1);
  entry("tgetent long TERMPATH", "ansi");
  unsetenv("TERMPATH");
  // The per-user file is left out; the system database, searched alone,
  // lacks the name.
  setenv("HOME", std::string(2000, 'h').c_str(), 1);
  entry("tgetent long HOME", "nowhere");

  static char up[] = "\033[A", bc[] = "\b";
  UP = up;
  BC = bc;
  for (const char *cm : {"\033[%i%d;%dH", "%.%.", "%+ %+ %r%2%3", "%x", static_cast<const char *>(nullptr),
                         "0123456789012345678901234567890123456789012345678901234567890123456789"}) {
    watched("tgoto", [&] { return tgoto(cm, 0, 10); });
  }
  ospeed = 13;
  PC = 'p';
  for (const char *s : {"3.5*\033K", "50", "", static_cast<const char *>(nullptr)}) {
    watched("tputs", [&] {
      tputs(s, 7, sink);
      return 0;
    });
  }
  return log;
}

TEST(Structure, NoLibraryCallUsesTheHeap) {
  tt::TempDir dir;
  const std::string db = dir.write(
      "termcap",
      "ansi|pc:am:co#80:cm=\\E[%i%d;%dH:st=^A\\E\\072\\1x:tc=base:\n"
      "base:bs:li#25:\n"
      "cont:\\\r\n\t:am:\\\n:bs:\n"
      "bad:x\n"
      "loop:tc=loop:\n"
      "long:" + std::string(1100, 'l') + ":\n");
  const tt::Outcome o = tt::isolated({}, [&db] {
    // The counting must see an allocation when there is one.
    watched("control", [] {
      void *volatile p = malloc(16);
      free(p);
      return 0;
    });
    const bool control_counted = offenders == "control ";
    offenders.clear();
    const std::string results = exercise_everything(db);
    return std::string(control_counted ? "counted" : "not counted") + "|" + results + "|" + offenders;
  });
  EXPECT_EQ(o.status, 0);
  // Loaded, continued, three failures, the cut entry, two refused names,
  // the own buffer, the TERMCAP entry, then two lists that open nothing and
  // one that finds nothing.
#ifdef TERMCAP_TEST_SANITIZED
  EXPECT_EQ(o.out, "not counted|1100010011000|");
#else
  EXPECT_EQ(o.out, "counted|1100010011000|");
#endif
  // The over-long entry is cut when the search for "nowhere" passes it, and
  // again, twice, when it is read and joined for "long".
  EXPECT_EQ(o.err, "Termcap entry too long\nBad termcap entry\nInfinite tc= loop\n"
                   "Termcap entry too long\nTermcap entry too long\n");
#ifdef TERMCAP_TEST_SANITIZED
  GTEST_SKIP() << "every call ran, but the sanitizer's allocator takes the place of the counting one";
#endif
}

// --- Stack depth ----------------------------------------------------------------

constexpr size_t small_stack = 128 * 1024;

struct DeepCall {
  const char *name = nullptr;
  int result = -1;
  std::string entry;
};

void *deep_lookup(void *arg) {
  auto *call = static_cast<DeepCall *>(arg);
  static char bp[1024];
  call->result = tgetent(bp, call->name);
  call->entry = bp;
  return nullptr;
}

// tgetent on a thread of its own with a 128 KiB stack; a stack overflow
// kills the child and shows up as its status.
std::string lookup_on_small_stack(const char *name) {
  DeepCall call;
  call.name = name;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (pthread_attr_setstacksize(&attr, small_stack) != 0) return "no stack size";
  pthread_t thread;
  if (pthread_create(&thread, &attr, deep_lookup, &call) != 0) return "no thread";
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  return std::to_string(call.result) + "|" + call.entry;
}

// Entries t0 .. t<last>, each referring to the next, the last to none.
std::string chain(int last) {
  std::string db;
  for (int i = 0; i < last; ++i)
    db += "t" + std::to_string(i) + ":f" + std::to_string(i) + ":tc=t" + std::to_string(i + 1) + ":\n";
  return db + "t" + std::to_string(last) + ":f" + std::to_string(last) + ":\n";
}

TEST(Structure, DeepestChainFitsASmallStack) {
  tt::TempDir dir;
  // tgetent's own entry refers to t0, the first of 32 nested lookups, which
  // leads through 31 more references down to t31.
  const std::string deepest = dir.write("deepest", chain(31));
  std::string fields;
  for (int i = 0; i <= 31; ++i) fields += "f" + std::to_string(i) + ":";
  const tt::Outcome o = tt::isolated(tt::path_env(deepest), [] { return lookup_on_small_stack("t0"); });
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "1|t0:co#80:li#24:" + fields);
  EXPECT_EQ(o.err, "");

  // One more reference is refused, on the same stack.
  const std::string deeper = dir.write("deeper", chain(32));
  const tt::Outcome refused = tt::isolated(tt::path_env(deeper), [] { return lookup_on_small_stack("t0"); });
  EXPECT_EQ(refused.status, 0);
  EXPECT_EQ(refused.out, "0|t0:co#80:li#24:tc=t0:");
  EXPECT_EQ(refused.err, "Infinite tc= loop\n");
}

}  // namespace
