// Database generation, the read floor, and main.
#include "support.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "temp_dir.hpp"

#ifndef TERMCAP_BENCH_BUILD_TYPE
// Generates termcap databases for the benchmarks, measures the least reading a lookup needs, and
// runs the whole program. main creates the temporary folder and publishes it through temp_dir
// before any benchmark starts, and the generators depend on that order. Each generator builds its
// text in memory from a freshly seeded Random, writes it once and keeps the Database in a
// function-local static, so later calls return the same object. A benchmark then points the
// environment at the file with use_database and can compare against read_floor. A failure reported
// through fail reaches the exit status by way of run_failed.
#define TERMCAP_BENCH_BUILD_TYPE ""
#endif

namespace bench {
namespace {

const tt::TempDir *temp_dir = nullptr;     // private folder, main's for the run
std::atomic<bool> run_failed{false};

// Deterministic, so that every run measures the same bytes.
struct Random {
  // The state must not be zero: shifts and exclusive-ors of zero give zero for ever.
  std::uint64_t s = 0x9e3779b97f4a7c15u;
  // Yields 0 to n - 1; n must not be zero, since it is the divisor.
  unsigned next(unsigned n) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<unsigned>(s % n);
  }
};

// Fields as they appear in real descriptions: booleans, numbers, and strings
// written with \E, ^X and padding prefixes.
constexpr const char *fields[] = {
    "am", "bs", "bw", "da", "db", "eo", "hs", "km", "mi", "ms", "nx", "os",
    "ul", "xn", "xo", "xt", "co#80", "co#132", "li#24", "li#25", "it#8",
    "sg#0", "ug#1", "pb#9600", "vt#3", "ws#80", "Co#8", "pa#64",
    "AL=\\E[%dL", "DC=\\E[%dP", "DL=\\E[%dM", "DO=\\E[%dB", "IC=\\E[%d@",
    "LE=\\E[%dD", "RI=\\E[%dC", "UP=\\E[%dA", "ae=^O", "al=\\E[L", "as=^N",
    "bl=^G", "cb=\\E[1K", "cd=\\E[J", "ce=\\E[K", "cl=50\\E[H\\E[J",
    "cm=\\E[%i%d;%dH", "cr=^M", "cs=\\E[%i%d;%dr", "ct=\\E[3g", "dc=\\E[P",
    "dl=\\E[M", "do=^J", "ei=\\E[4l", "ho=\\E[H", "im=\\E[4h",
    "is=\\E[1;24r\\E[24;1H", "k1=\\EOP", "k2=\\EOQ", "k3=\\EOR", "k4=\\EOS",
    "k5=\\E[15~", "k6=\\E[17~", "k7=\\E[18~", "k8=\\E[19~", "k9=\\E[20~",
    "kb=^H", "kd=\\EOB", "ke=\\E[?1l\\E>", "kh=\\E[1~", "kl=\\EOD",
    "kr=\\EOC", "ks=\\E[?1h\\E=", "ku=\\EOA", "le=^H", "md=\\E[1m",
    "me=\\E[m", "mr=\\E[7m", "nd=\\E[C", "rc=\\E8", "sc=\\E7", "se=\\E[27m",
    "sf=^J", "so=\\E[7m", "sr=\\EM", "st=\\EH", "ta=^I", "te=\\E[?1049l",
    "ti=\\E[?1049h", "ue=\\E[24m", "up=\\E[A", "us=\\E[4m",
    "vb=\\E[?5h\\E[?5l", "ve=\\E[?12l\\E[?25h", "vi=\\E[?25l",
    "rs=\\Ec\\E[?1000l\\E[?25h", "RA=\\E[?7l", "SA=\\E[?7h", "mb=\\E[5m",
    "mh=\\E[2m", "pf=\\E[4i", "po=\\E[5i", "ps=\\E[i", "kD=\\E[3~",
    "kI=\\E[2~", "kN=\\E[6~", "kP=\\E[5~", "@7=\\E[4~", "F1=\\E[23~",
    "F2=\\E[24~", "Km=\\E[M", "ZH=\\E[3m", "ZR=\\E[23m", "dm=\\E[4h",
    "ed=\\E[4l", "ac=``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~",
    "eA=\\E(B\\E)0", "fs=^G", "ts=\\E]2;", "ds=\\E]2;\\007",
};
constexpr int field_count = sizeof fields / sizeof *fields;

// Appends one multi-line entry: the names, then its fields packed onto lines
// that start with a tab and end in a backslash.  `tail` comes last.  Its
// joined length stays near `length` and below 1000.
void add_entry(std::string &out, Random &rng, const std::string &names,
               int length, const std::string &tail) {
  // `joined` tracks the entry's length as a reader sees it once the lines are joined. The tail is
  // counted from the start, so the loop below cannot use up its room.
  std::string line = names + ":";
  int joined = static_cast<int>(line.size()) + static_cast<int>(tail.size());
  // The backslash and newline vanish on joining and are not counted; the tab and colon that open
  // the next line stay, hence the 2.
  auto flush = [&] {
    out += line;
    out += "\\\n";
    line = "\t:";
    joined += 2;
  };
  flush();
  // Starts at a random field and goes round the table at most once, so no field occurs twice in
  // one entry.
  for (int i = rng.next(field_count), used = 0; used < field_count;
       i = (i + 1) % field_count, ++used) {
    const std::string f = std::string(fields[i]) + ":";
    // Ends at the first field that does not fit rather than trying shorter ones. A flush after
    // this check can still carry the joined length two bytes past `length`.
    if (joined + static_cast<int>(f.size()) > length) break;
    if (line.size() + f.size() > 72) flush();
    line += f;
    joined += static_cast<int>(f.size());
  }
  out += line;
  out += tail;
  out += "\n";
}

// Filler entries, comments and blank lines as a hand-kept database has them.
void add_filler(std::string &out, Random &rng, int &serial) {
  // Serial numbers run in groups of twelve: 27 becomes vendor 2, model 3, named v2m3. The comment
  // block comes before model 0 of each group.
  const int n = serial++;
  char text[160];
  if (n % 12 == 0) {
    snprintf(text, sizeof text,
             "#\n# ---- vendor %d: display terminals and their emulations ----\n#\n", n / 12);
    out += text;
  }
  snprintf(text, sizeof text, "v%dm%d|v%dm%d-%u|vendor %d model %d display", n / 12, n % 12,
           n / 12, n % 12, 24 + rng.next(40), n / 12, n % 12);
  const std::string names = text;
  // A fifth of the entries build on an earlier one, as families do.
  snprintf(text, sizeof text, "tc=v%dm0:", n / 12);
  // Model 0 never gets a reference, as it would name itself; for the others v2m0 already stands
  // earlier in the file. The draw is skipped for model 0, so changing this condition shifts all
  // later random values.
  const std::string tail = n % 12 != 0 && rng.next(5) == 0 ? text : "";
  // The target length lies between 120 and 959.
  add_entry(out, rng, names, 120 + static_cast<int>(rng.next(840)), tail);
  if (rng.next(4) == 0) out += "\n";
}

std::string write_file(const std::string &name, const std::string &text) {
  return temp_dir->write(name, text);
}

}  // namespace

const Database &lookup_database(long approx_size) {
  static std::map<long, std::unique_ptr<Database>> made;
  // A new size inserts a null pointer, and the reference lets the new Database go straight into
  // that slot.
  std::unique_ptr<Database> &db = made[approx_size];
  if (db) return *db;
  db = std::make_unique<Database>();
  // Every size draws the same sequence, so a larger file starts with the same filler as a smaller
  // one.
  Random rng;
  std::string text = "# Generated for the benchmarks: realistic filler, the target last.\n";
  // Filler stops within 600 bytes of the requested size to leave room for the target: for 10000,
  // once the text reaches 9400. The last filler entry may overshoot, so db->size holds the true
  // length.
  int serial = 0;
  while (static_cast<long>(text.size()) < approx_size - 600) add_filler(text, rng, serial);
  db->last_name = "zt-last";
  // Zl is not among the filler fields, so it occurs in this entry alone.
  add_entry(text, rng, "zt-last|zt|last entry of the database", 500, "Zl#1:");
  db->size = static_cast<long>(text.size());
  db->path = write_file("lookup-" + std::to_string(approx_size), text);
  return *db;
}

const Database &chain_database() {
  static std::unique_ptr<Database> db;
  if (db) return *db;
  db = std::make_unique<Database>();
  Random rng;
  int order[32];
  for (int k = 0; k < 32; ++k) order[k] = k;
  // A Fisher-Yates shuffle: next(k + 1) may pick k itself. Following the chain therefore jumps
  // both forwards and backwards through the file.
  for (int k = 31; k > 0; --k) std::swap(order[k], order[rng.next(k + 1)]);
  std::string text;
  int serial = 0;
  // Indexed by chain level, not by position in the file.
  db->chain_end.assign(32, 0);
  for (int k : order) {
    for (int i = 0; i < 3; ++i) add_filler(text, rng, serial);
    // chainNN: two fields of its own, a reference to the next level.
    char entry[96];
    // One letter for each of the 32 levels keeps field names distinct, so no level hides another's
    // fields. Level 26 gets YA#26 and ZA=\E[26m.
    const char tag = "abcdefghijklmnopqrstuvwxyzABCDEF"[k];
    snprintf(entry, sizeof entry, "chain%02d|chain level %d:Y%c#%d:Z%c=\\E[%dm:", k,
             k, tag, k, tag, k);
    text += entry;
    // Level 31 has no reference and ends the chain.
    if (k < 31) {
      snprintf(entry, sizeof entry, "tc=chain%02d:", k + 1);
      text += entry;
    }
    text += "\n";
    db->chain_end[k] = static_cast<long>(text.size());
  }
  for (int i = 0; i < 3; ++i) add_filler(text, rng, serial);
  db->size = static_cast<long>(text.size());
  // The name to look up is the head of the chain, from which all 32 levels are reached; the file
  // itself ends in filler.
  db->last_name = "chain00";
  db->path = write_file("chain", text);
  return *db;
}

const Database *imported_database() {
#ifdef TERMCAP_BENCH_TCAP
  static std::unique_ptr<Database> db;
  // Remembers failure too: a null db alone would run the import again on each call.
  static bool tried = false;
  if (tried) return db.get();
  tried = true;
  const std::string path = temp_dir->path("imported");
  // Against the shipped database alone: an imported terminfo database
  // searched after it by default would carry every name already.
  const std::string command = std::string("TERMPATH='") + TERMCAP_BENCH_SHIPPED_FILE + "' '" +
                              TERMCAP_BENCH_TCAP + "' import --all >'" + path + "' 2>/dev/null";
  if (system(command.c_str()) != 0) return nullptr;
  const std::vector<std::string> names = entry_names(path);
  if (names.empty() || names.back().empty()) return nullptr;
  const std::string &name = names.back();
  long size = 0;
  if (FILE *f = fopen(path.c_str(), "rb")) {
    fseek(f, 0, SEEK_END);
    size = ftell(f);
    fclose(f);
  }
  db = std::make_unique<Database>();
  db->path = path;
  db->size = size;
  db->last_name = name;
  return db.get();
#else
  return nullptr;
#endif
}

std::vector<std::string> entry_names(const std::string &path) {
  std::vector<std::string> names;
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return names;
  // An entry starts at each line that neither continues an entry nor is
  // empty or a comment; its first name ends at '|' or ':'.
  std::string line;
  bool continued = false;
  // Lines are judged when their newline arrives, so the file's last line has to end in one.
  for (int c; (c = fgetc(f)) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    // For "v0m0|v0m0-30|vendor 0:\" this stores v0m0, and the backslash makes the next line a
    // continuation, which is skipped.
    if (!continued && !line.empty() && line[0] != '#')
      names.push_back(line.substr(0, line.find_first_of("|:")));
    continued = !line.empty() && line.back() == '\\';
    line.clear();
  }
  fclose(f);
  return names;
}

std::string temp_path(const std::string &rel) { return temp_dir->path(rel); }

const std::string &query_entry() {
  static std::string entry;
  if (!entry.empty()) return entry;
  const std::string tail = ":Zn#4711:Zf:Zs=\\E[1;2;3;4m\\E[?1049h:";
  entry = "qt|query test|entry of a thousand characters";
  for (int i = 0; i < field_count; ++i) {
    const std::string f = std::string(":") + fields[i];
    // Stopping at 990 guarantees at least six x's below; above 996 the unsigned subtraction would
    // wrap round to a huge count.
    if (entry.size() + f.size() + tail.size() > 990) break;
    entry += f;
  }
  // Pads to exactly 1000 characters. If entry and tail come to 985, then 4 for ":xx=" and 11 x's
  // make up the rest.
  entry += ":xx=" + std::string(1000 - entry.size() - tail.size() - 4, 'x');
  entry += tail;
  return entry;
}

// TERMCAP is removed because a value there could answer the lookup before the file is consulted.
void use_database(const Database &db) {
  unsetenv("TERMCAP");
  setenv("TERMPATH", db.path.c_str(), 1);
}

// Whole blocks are asked for, so with full reads an `end` of 1500 gives 2048 from a long enough
// file. A shorter file returns less than `end`, and one that cannot be opened returns -1.
__attribute__((noinline)) long read_floor(const char *path, long end) {
  char in[1024];
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  long total = 0;
  while (total < end) {
    const ssize_t n = read(fd, in, sizeof in);
    if (n <= 0) break;
    total += n;
  }
  close(fd);
  return total;
}

// The flag is never cleared, so one failure decides the exit status even when later benchmarks
// succeed.
void fail(benchmark::State &state, const std::string &why) {
  static std::string message;  // must outlive the report
  message = why;
  run_failed = true;
  state.SkipWithError(message.c_str());
}

}  // namespace bench

int main(int argc, char **argv) {
  // Initialize takes the library's own flags out of argv; whatever is left is reported as unknown,
  // before a folder is made.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Lives in main's scope so that temp_dir stays valid through every benchmark.
  const tt::TempDir dir("termcap-bench");
  bench::temp_dir = &dir;
  // Lookups must see only the generated files.
  unsetenv("TERMCAP");
  unsetenv("TERMPATH");
  benchmark::AddCustomContext("termcap_build_type", TERMCAP_BENCH_BUILD_TYPE);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return bench::run_failed ? 1 : 0;
}
