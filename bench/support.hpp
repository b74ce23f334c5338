// Shared by the benchmarks: generated databases in a temporary folder, the
// floor that reads a file the way a lookup must, heap counting, and a way
// for a benchmark to fail the run (the smoke test relies on it).
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace bench {

// A generated database file and where its entries of interest end.
struct Database {
  std::string path;
  long size = 0;               // bytes in the file
  std::string last_name;       // name of the file's last entry
  std::vector<long> chain_end; // chain databases: offset just past chain entry k's LF
};

// Databases written once per run into a private temporary folder.
const Database &lookup_database(long approx_size);  // realistic entries, target last
const Database &chain_database();                   // 32-entry tc= chain among filler
// The machine's compiled terminfo entries as `tcap import --all` writes
// them (about 3 MB where ncurses-term is installed), the file's last entry
// as the target; null when the tool is not part of the build or gives
// nothing.
const Database *imported_database();

// The first name of each entry of the database file at `path`, in order.
std::vector<std::string> entry_names(const std::string &path);

// The path of `rel` in the run's private temporary folder.
std::string temp_path(const std::string &rel);

// The entry of 1000 characters used by the query benchmarks.  It ends in the
// fields Zn#4711, Zf and Zs=<escapes>.
const std::string &query_entry();

// Environment for a lookup in `db` alone.
void use_database(const Database &db);

// Opens `path`, reads it in 1024-byte blocks until at least `end` bytes have
// been read, closes it; returns the bytes read.  Nothing less can find an
// entry that ends at `end`.  Kept out of line so that no caller inlines it.
long read_floor(const char *path, long end);

// Heap calls (malloc, calloc, realloc, operator new) made while counting.
void start_counting_heap();
long stop_counting_heap();  // returns the calls counted since the start

// Marks the run as failed (the binary then exits with status 1) and skips
// the benchmark with `why`.
void fail(benchmark::State &state, const std::string &why);

}  // namespace bench
