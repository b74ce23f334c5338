// Lookups (tgetent) against the floor of reading the same blocks: a search
// cannot read less than every 1024-byte block up to the end of its entry.
#include <string>

#include "support.hpp"
#include "termcap.h"

namespace {

// The last entry of a database of about state.range(0) bytes.
void lookup_lib(benchmark::State &state) {
  const bench::Database &db = bench::lookup_database(state.range(0));
  bench::use_database(db);
  char bp[1024];
  if (tgetent(bp, db.last_name.c_str()) != 1 || tgetnum("Zl") != 1)
    return bench::fail(state, "the last entry was not found");
  for (auto _ : state) {
    benchmark::DoNotOptimize(tgetent(bp, db.last_name.c_str()));
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = static_cast<double>(db.size);
}

void lookup_floor(benchmark::State &state) {
  const bench::Database &db = bench::lookup_database(state.range(0));
  if (bench::read_floor(db.path.c_str(), db.size) != db.size)
    return bench::fail(state, "the database could not be read");
  for (auto _ : state) benchmark::DoNotOptimize(bench::read_floor(db.path.c_str(), db.size));
  state.counters["bytes"] = static_cast<double>(db.size);
}

// The deepest chain allowed: the terminal's own entry and 31 references
// behind it, 32 searches of the same file.
void chain_lib(benchmark::State &state) {
  const bench::Database &db = bench::chain_database();
  bench::use_database(db);
  char bp[1024];
  if (tgetent(bp, "chain00") != 1) return bench::fail(state, "the chain did not resolve");
  for (int k = 0; k < 32; ++k) {
    const char id[3] = {'Y', "abcdefghijklmnopqrstuvwxyzABCDEF"[k], '\0'};
    if (tgetnum(id) != k) return bench::fail(state, "level " + std::to_string(k) + " missing");
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(tgetent(bp, "chain00"));
    benchmark::ClobberMemory();
  }
}

void chain_floor(benchmark::State &state) {
  const bench::Database &db = bench::chain_database();
  for (auto _ : state) {
    for (long end : db.chain_end) benchmark::DoNotOptimize(bench::read_floor(db.path.c_str(), end));
  }
}

// B7: the last entry of the machine's terminfo database as imported.
void imported_lib(benchmark::State &state) {
  const bench::Database *db = bench::imported_database();
  if (db == nullptr) return bench::fail(state, "tcap import --all gave no database");
  bench::use_database(*db);
  char bp[1024];
  if (tgetent(bp, db->last_name.c_str()) != 1)
    return bench::fail(state, "the last imported entry, " + db->last_name + ", was not found");
  for (auto _ : state) {
    benchmark::DoNotOptimize(tgetent(bp, db->last_name.c_str()));
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = static_cast<double>(db->size);
}

void imported_floor(benchmark::State &state) {
  const bench::Database *db = bench::imported_database();
  if (db == nullptr) return bench::fail(state, "tcap import --all gave no database");
  for (auto _ : state) benchmark::DoNotOptimize(bench::read_floor(db->path.c_str(), db->size));
  state.counters["bytes"] = static_cast<double>(db->size);
}

constexpr long kib = 1024;

}  // namespace

// Library and floor side by side, size by size.
#define LOOKUP_PAIR(size)                                                              \
  BENCHMARK(lookup_lib)->Name("lookup/lib")->Unit(benchmark::kMicrosecond)->Arg(size); \
  BENCHMARK(lookup_floor)->Name("lookup/floor")->Unit(benchmark::kMicrosecond)->Arg(size)
LOOKUP_PAIR(64 * kib);
LOOKUP_PAIR(128 * kib);
LOOKUP_PAIR(256 * kib);
LOOKUP_PAIR(512 * kib);
LOOKUP_PAIR(1024 * kib);
LOOKUP_PAIR(2048 * kib);
LOOKUP_PAIR(4096 * kib);
BENCHMARK(chain_lib)->Name("chain/lib")->Unit(benchmark::kMicrosecond);
BENCHMARK(chain_floor)->Name("chain/floor")->Unit(benchmark::kMicrosecond);
#ifdef TERMCAP_BENCH_TCAP
BENCHMARK(imported_lib)->Name("imported/lib")->Unit(benchmark::kMicrosecond);
BENCHMARK(imported_floor)->Name("imported/floor")->Unit(benchmark::kMicrosecond);
#endif
