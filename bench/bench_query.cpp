// Queries of the fields at the end of a 1000-character entry, against a
// plain loop that walks the entry byte by byte to the same field.
#include <stdlib.h>

#include <cstring>

#include "support.hpp"
#include "termcap.h"

namespace {

char entry[1024];  // the current entry of the library benchmarks
char copy[1024];   // the floor's copy of the same text

// Loads the query entry through TERMCAP, so no file is involved.
bool load(benchmark::State &state) {
  setenv("TERMCAP", bench::query_entry().c_str(), 1);
  const int found = tgetent(entry, "qt");
  unsetenv("TERMCAP");
  if (found != 1 || strlen(entry) != 1000) {
    bench::fail(state, "the query entry did not load");
    return false;
  }
  memcpy(copy, entry, sizeof copy);
  return true;
}

// The floor: the first ':' followed by the name and the marker.
inline const char *find_field(const char *p, char a, char b, char marker) {
  for (; *p != '\0'; ++p) {
    if (p[0] == ':' && p[1] == a && p[2] == b && p[3] == marker) return p + 4;
  }
  return nullptr;
}

void tgetnum_lib(benchmark::State &state) {
  if (!load(state)) return;
  if (tgetnum("Zn") != 4711) return bench::fail(state, "tgetnum Zn");
  const char *id = "Zn";
  for (auto _ : state) {
    benchmark::DoNotOptimize(id);
    benchmark::DoNotOptimize(tgetnum(id));
  }
}

void tgetnum_floor(benchmark::State &state) {
  if (!load(state)) return;
  const char *e = copy;
  for (auto _ : state) {
    benchmark::DoNotOptimize(e);
    int v = -1;
    if (const char *p = find_field(e, 'Z', 'n', '#')) {
      for (v = 0; *p >= '0' && *p <= '9'; ++p) v = v * 10 + (*p - '0');
    }
    benchmark::DoNotOptimize(v);
  }
}

void tgetflag_lib(benchmark::State &state) {
  if (!load(state)) return;
  if (tgetflag("Zf") != 1) return bench::fail(state, "tgetflag Zf");
  const char *id = "Zf";
  for (auto _ : state) {
    benchmark::DoNotOptimize(id);
    benchmark::DoNotOptimize(tgetflag(id));
  }
}

void tgetflag_floor(benchmark::State &state) {
  if (!load(state)) return;
  const char *e = copy;
  for (auto _ : state) {
    benchmark::DoNotOptimize(e);
    benchmark::DoNotOptimize(find_field(e, 'Z', 'f', ':') != nullptr);
  }
}

void tgetstr_lib(benchmark::State &state) {
  if (!load(state)) return;
  char area[1024];
  char *ap = area;
  const char *s = tgetstr("Zs", &ap);
  if (s == nullptr || strcmp(s, "\033[1;2;3;4m\033[?1049h") != 0)
    return bench::fail(state, "tgetstr Zs");
  const char *id = "Zs";
  for (auto _ : state) {
    benchmark::DoNotOptimize(id);
    ap = area;
    benchmark::DoNotOptimize(tgetstr(id, &ap));
    benchmark::ClobberMemory();
  }
}

// Copies the value undecoded: the floor does less than the library here.
void tgetstr_floor(benchmark::State &state) {
  if (!load(state)) return;
  char area[1024];
  const char *e = copy;
  for (auto _ : state) {
    benchmark::DoNotOptimize(e);
    char *out = area;
    if (const char *p = find_field(e, 'Z', 's', '=')) {
      while (*p != '\0' && *p != ':') *out++ = *p++;
    }
    *out = '\0';
    benchmark::DoNotOptimize(area);
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(tgetnum_lib)->Name("tgetnum/lib");
BENCHMARK(tgetnum_floor)->Name("tgetnum/floor");
BENCHMARK(tgetflag_lib)->Name("tgetflag/lib");
BENCHMARK(tgetflag_floor)->Name("tgetflag/floor");
BENCHMARK(tgetstr_lib)->Name("tgetstr/lib");
BENCHMARK(tgetstr_floor)->Name("tgetstr/floor");
