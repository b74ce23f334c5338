// The index beside a database file: FILE.cdb, a constant database that
// answers for FILE alone what a scan of FILE for a name would give.  `tcap
// index` writes it (tools/index/); the library reads it here, believes it
// only while it provably matches FILE, and scans FILE otherwise.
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
//     then seven LE 64-bit numbers of FILE's identity: device, inode, size,
//     modification seconds and nanoseconds, status change seconds and
//     nanoseconds; then LE 64-bit flags, bit 0 "clean": a scan of the whole
//     file writes no message, so a name without a record is in no entry.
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

namespace internal {

enum class IndexAnswer {
  no_file,   // FILE is not there: it does not open
  no_index,  // no usable index: scan FILE
  scan,      // the index leaves this name to the scan
  absent,    // no entry of FILE carries the name; FILE opens
  found,     // the entry is in buf, expanded
};

// Consults the index of the database file `file` for the plain name `name`,
// looked up by a lookup that `depth` lookups enclose.  Writes only into buf
// (entry_size bytes), and leaves the entry there when found.  *regular,
// when given, tells whether FILE was a regular file when asked, so that a
// scan that follows need not ask again.
IndexAnswer consult_index(const char *file, const char *name, char *buf, int depth,
                          bool *regular = nullptr) noexcept;

}  // namespace internal
