// The search compiled for AVX2: this file alone is built with the flags
// for AVX2, BMI1 and BMI2, and search.cpp takes it only where the
// processor and the system run it.
#include "avx2.hpp"
#include "search.hpp"

namespace internal {

int search_avx2(int fd, char *buf, const Wanted &w) noexcept {
  return search_with<Avx2>(fd, buf, w);
}

}  // namespace internal
