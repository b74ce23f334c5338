// Counts heap calls by taking the place of the allocator for the whole
// process: a definition in the executable wins over the C library's for
// every shared object, the library under test included.  The real work is
// left to the C library's own entry points.
#include <stddef.h>

#include <atomic>
#include <new>

#include "support.hpp"

extern "C" {
void *__libc_malloc(size_t n) noexcept;
void *__libc_calloc(size_t n, size_t size) noexcept;
void *__libc_realloc(void *p, size_t n) noexcept;
void __libc_free(void *p) noexcept;
}

namespace {

std::atomic<bool> counting{false};
std::atomic<long> calls{0};

void note() {
  if (counting.load(std::memory_order_relaxed)) calls.fetch_add(1, std::memory_order_relaxed);
}

void *allocate(size_t n) {
  note();
  void *p = __libc_malloc(n != 0 ? n : 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

extern "C" void *malloc(size_t n) noexcept {
  note();
  return __libc_malloc(n);
}

extern "C" void *calloc(size_t n, size_t size) noexcept {
  note();
  return __libc_calloc(n, size);
}

extern "C" void *realloc(void *p, size_t n) noexcept {
  note();
  return __libc_realloc(p, n);
}

extern "C" void free(void *p) noexcept { __libc_free(p); }

void *operator new(size_t n) { return allocate(n); }
void *operator new[](size_t n) { return allocate(n); }
void operator delete(void *p) noexcept { __libc_free(p); }
void operator delete[](void *p) noexcept { __libc_free(p); }
void operator delete(void *p, size_t) noexcept { __libc_free(p); }
void operator delete[](void *p, size_t) noexcept { __libc_free(p); }

namespace bench {

void start_counting_heap() {
  calls = 0;
  counting = true;
}

long stop_counting_heap() {
  counting = false;
  return calls;
}

}  // namespace bench
