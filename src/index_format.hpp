// The index beside a database file, FILE.cdb: its format, stated once for
// every side that reads or writes it (the library's reader in index.cpp,
// tcap's writer and its report of an index's state, the tests and the fuzz
// target).  Constants, layouts, the cdb hash and the little-endian readers
// and writers; no code that needs more than the compiler.
//
// Format: a standard cdb, readable by any cdb reader.
//   - bytes 0..2047: 256 (position, slot count) pairs of little-endian
//     32-bit numbers, one per hash table;
//   - from 2048: records, each klen, dlen (LE 32-bit), the key, the value;
//   - then the hash tables, each slot (hash, record position), an empty
//     slot having position 0.
//   The hash is h = 5381, h = ((h << 5) + h) ^ c for each byte c of the key;
//   table h & 255, first slot (h >> 8) % count, then the next, wrapping.
// Records:
//   - first, at offset 2048, key ":tcap-index" (a ':' is in no name that
//     is looked up), value of 72 bytes: "tcapidx" and the version byte 1,
//     then seven LE 64-bit numbers of FILE's identity (Identity below);
//     then LE 64-bit flags, bit 0 "clean": a scan of the whole file writes
//     no message, so a name without a record is in no entry.
//   - then one record per name (1 to 63 bytes) that the scan of FILE finds,
//     for the first entry that carries it, the description included.  Value
//     'e', then one byte: the tc= lookups that the entry's chain nests, then
//     the entry as a lookup in FILE leaves it, its references expanded (at
//     most 1023 bytes, no NUL).  Or the value 's': scan FILE for this name
//     (reading or expanding the entry writes a message, or its chain leaves
//     FILE, loops or runs too deep).
// Layout of the tables, as tcap index writes them, so that a reader finds a
// name's table from the index's size alone:
//   - every table has the same slot count C, a power of two from 2 to 128,
//     at least 18 of them empty; the 72 bytes of the identity record's value
//     are spread over the hash fields of the first 18 empty slots of each
//     table, 4 bytes each (cdb readers never look at an empty slot's hash);
//   - the records end at an offset whose remainder by 2048 is log2 C: the
//     last record, key ":tcap-pad", has a value of blanks that makes it so;
//     the tables follow, table 0 first, and end the file.
//   So with S the index's size, C = 2^(S mod 2048), and table t starts at
//   S - 2048 C + 8 C t.  An index of more names than 128-slot tables hold
//   ends its records on a multiple of 2048, and is read through its header
//   as any other cdb is.
#pragma once

namespace index_format {

// --- The cdb frame ---------------------------------------------------------------

constexpr int header_size = 2048;  // 256 (position, count) pairs
constexpr int tables = 256;
constexpr int slot_size = 8;    // hash, record position
constexpr int record_head = 8;  // key length, value length

// The cdb hash of the n bytes at s.
constexpr unsigned hash(const char *s, unsigned long n) noexcept {
  unsigned h = 5381;
  for (unsigned long i = 0; i < n; ++i) h = ((h << 5) + h) ^ static_cast<unsigned char>(s[i]);
  return h;
}

constexpr unsigned table_of(unsigned h) noexcept { return h & (tables - 1); }
constexpr unsigned first_slot(unsigned h, unsigned count) noexcept { return (h >> 8) % count; }

// --- Little-endian numbers -------------------------------------------------------

constexpr unsigned u32(const char *p) noexcept {
  const auto b = [p](int i) { return static_cast<unsigned>(static_cast<unsigned char>(p[i])); };
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

constexpr unsigned long long u64(const char *p) noexcept {
  return u32(p) | static_cast<unsigned long long>(u32(p + 4)) << 32;
}

constexpr void store32(char *p, unsigned v) noexcept {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (8 * i) & 0xff);
}

constexpr void store64(char *p, unsigned long long v) noexcept {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<char>(v >> (8 * i) & 0xff);
}

// --- The identity record ---------------------------------------------------------

inline constexpr char identity_key[] = ":tcap-index";
constexpr int identity_key_len = sizeof identity_key - 1;

// "tcapidx" and the version byte: the first bytes of the identity value.
inline constexpr char magic[] = "tcapidx\1";
constexpr int magic_len = 8;
constexpr int version_at = magic_len - 1;

// The numbers of FILE's identity, in their order after the magic.
enum Identity : unsigned char {
  id_device,
  id_inode,
  id_size,
  id_modified,     // seconds
  id_modified_ns,  // nanoseconds
  id_changed,      // status change, seconds
  id_changed_ns,
  id_fields
};
constexpr int identity_len = 8 * id_fields;  // the identity alone
constexpr int flags_at = magic_len + identity_len;
constexpr unsigned long long flag_clean = 1;
constexpr int identity_value_len = flags_at + 8;
constexpr int identity_record = record_head + identity_key_len + identity_value_len;
constexpr int identity_at = header_size;  // the first record

// Where identity field f lies in the identity value.
constexpr int field_at(int f) noexcept { return magic_len + 8 * f; }

// --- Name records ----------------------------------------------------------------

constexpr char record_entry = 'e';  // then the nesting byte, then the entry
constexpr char record_scan = 's';   // alone: the name is left to the scan
constexpr int entry_at = 2;         // the entry's first byte in an 'e' value

// --- The fixed layout of tcap index ----------------------------------------------

inline constexpr char pad_key[] = ":tcap-pad";
constexpr int pad_key_len = sizeof pad_key - 1;
constexpr unsigned min_log_slots = 1;
constexpr unsigned max_log_slots = 7;  // tables of at most 128 slots
constexpr int max_slots = 1 << max_log_slots;
// Empty slots whose hash fields carry the identity value, 4 bytes each.
constexpr int carriers = identity_value_len / 4;
static_assert(identity_value_len % 4 == 0);

// Where the fixed layout puts the tables of an index of `size` bytes: the
// first table and every table's slot count, or slots 0 when no index of
// that size has the layout.
struct Tables {
  unsigned long long at = 0;
  unsigned slots = 0;
};

constexpr Tables fixed_tables(unsigned long long size) noexcept {
  const unsigned log = static_cast<unsigned>(size % header_size);
  Tables t;
  if (log < min_log_slots || log > max_log_slots) return t;
  const unsigned long long all = 1ull * tables * slot_size << log;
  if (size < header_size + identity_record + all) return t;
  t.at = size - all;
  t.slots = 1u << log;
  return t;
}

}  // namespace index_format
