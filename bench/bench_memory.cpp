// Memory: heap calls made inside the library (there must be none), and the
// stack that the deepest tc= chain takes.
#include <pthread.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "floor_output.hpp"
#include "support.hpp"
#include "termcap.h"

namespace {

// Every kind of call the other benchmarks time, plus a lookup that fails.
long heap_calls_of_library() {
  static char bp[1024], area[1024];
  const bench::Database &big = bench::lookup_database(1024 * 1024);
  const bench::Database &chain = bench::chain_database();
  const std::string text = "50" + std::string(1000, 'x');
  setenv("TERMCAP", bench::query_entry().c_str(), 1);
  ospeed = 13;

  bench::start_counting_heap();
  int ok = tgetent(bp, "qt");
  char *ap = area;
  ok += tgetnum("Zn") == 4711;
  ok += tgetflag("Zf");
  ok += tgetstr("Zs", &ap) != nullptr;
  ok += tgoto("\033[%i%d;%dH", 79, 23) != nullptr;
  tputs(text.c_str(), 1, bench::out_char);
  const long during_queries = bench::stop_counting_heap();

  bench::use_database(big);
  bench::start_counting_heap();
  ok += tgetent(bp, big.last_name.c_str());
  ok += tgetent(bp, "no-such-name") == 0;
  const long during_lookups = bench::stop_counting_heap();

  bench::use_database(chain);
  bench::start_counting_heap();
  ok += tgetent(bp, chain.last_name.c_str());
  const long during_chain = bench::stop_counting_heap();

  ospeed = 0;
  if (ok != 8) return -1;
  return during_queries + during_lookups + during_chain;
}

void heap(benchmark::State &state) {
  long calls = 0;
  for (auto _ : state) {
    calls = heap_calls_of_library();
    if (calls < 0) return bench::fail(state, "a library call failed");
  }
  state.counters["allocations"] = static_cast<double>(calls);
  if (calls != 0) bench::fail(state, std::to_string(calls) + " heap calls in the library");
}

// --- Stack ----------------------------------------------------------------------

constexpr size_t stack_size = 512 * 1024;
constexpr unsigned char paint = 0xa5;
alignas(4096) unsigned char stack_area[stack_size];

struct Probe {
  const char *name;     // terminal to look up
  int result = 0;       // what tgetent gave
  long used = 0;        // bytes of stack below the caller's frame
};

char probe_entry[1024];

void *run_probe(void *arg) {
  Probe &p = *static_cast<Probe *>(arg);
  const unsigned char *const top = static_cast<unsigned char *>(__builtin_frame_address(0));
  p.result = tgetent(probe_entry, p.name);
  // The stack grows down: the lowest byte that lost its paint is the deepest
  // that the call reached.
  const unsigned char *low = stack_area;
  while (low < top && *low == paint) ++low;
  p.used = top - low;
  return nullptr;
}

// Runs one lookup on a thread whose stack was painted first.
bool probe(Probe &p) {
  memset(stack_area, paint, stack_size);
  pthread_attr_t attr;
  pthread_t thread;
  bool ok = pthread_attr_init(&attr) == 0 &&
            pthread_attr_setstack(&attr, stack_area, stack_size) == 0 &&
            pthread_create(&thread, &attr, run_probe, &p) == 0;
  if (ok) ok = pthread_join(thread, nullptr) == 0;
  pthread_attr_destroy(&attr);
  return ok;
}

void stack(benchmark::State &state) {
  const bench::Database &chain = bench::chain_database();
  bench::use_database(chain);
  Probe deep{"chain00"};   // 32 nested lookups
  Probe shallow{"chain31"};  // one lookup
  for (auto _ : state) {
    if (!probe(deep) || !probe(shallow) || deep.result != 1 || shallow.result != 1)
      return bench::fail(state, "the probe lookups failed");
  }
  state.counters["stack_bytes"] = static_cast<double>(deep.used);
  state.counters["stack_one_lookup"] = static_cast<double>(shallow.used);
  state.counters["stack_per_lookup"] = static_cast<double>(deep.used - shallow.used) / 31;
}

}  // namespace

BENCHMARK(heap)->Name("memory/heap")->Iterations(1);
BENCHMARK(stack)->Name("memory/stack")->Iterations(1)->Unit(benchmark::kMicrosecond);
