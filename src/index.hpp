// The index beside a database file, FILE.cdb (its format in
// index_format.hpp): a constant database that answers for FILE alone what a
// scan of FILE for a name would give.  `tcap index` writes it; the library
// reads it here, believes it only while it provably matches FILE and no
// more than FILE, and scans FILE otherwise.  The answer says why an index
// was passed over, for tcap's reports.
#pragma once

namespace internal {

// Why an index was not asked at all (Answer::no_index).
enum class Unasked : unsigned char {
  no_index_file,     // there is no FILE.cdb
  unopened,          // FILE.cdb is there and does not open
  not_regular_file,  // FILE is no regular file: it is read as it comes
  unreadable_file,   // this process may not surely read FILE
  long_path,         // FILE.cdb is a longer path than a file of the list
};

// Why an index is not believed (Answer::untrusted).
enum class Distrust : unsigned char {
  not_regular,  // FILE.cdb is no regular file
  owner,        // its owner is neither FILE's nor root (ids: the two uids)
  group_write,  // its group may write it, and FILE's group may not write FILE
  other_group,  // its group may write it, and is not FILE's (ids: the two gids)
  other_write,  // anyone may write it, and not FILE
};

// Where an index breaks its format (Answer::malformed).
enum class Flaw : unsigned char {
  truncated,  // it ends before its identity
  table,      // a hash table lies outside the file or over the records
  slots,      // a hash table could not be read whole
  record,     // a record lies outside the records, or is cut
  value,      // an entry too long, holding a NUL, or without a ':'
  kind,       // a record of a kind that the format does not have
};

// Why an index is not of this format (Answer::foreign).
enum class Foreign : unsigned char {
  other_writer,   // no identity record of this format
  other_version,  // the identity of another version of the format
};

// What a lookup of a name in one database file gives, from its index or
// its scan, and when FILE.cdb was passed over, why.
struct Answer {
  enum Kind : unsigned char {
    no_file,    // FILE is not there: it does not open
    no_index,   // the index was not asked: why is an Unasked
    stale,      // FILE changed since it was indexed: why is the first
                // identity field that differs (index_format::Identity)
    untrusted,  // why is a Distrust
    malformed,  // why is a Flaw
    foreign,    // why is a Foreign
    scan,       // the index leaves the name to the scan of FILE
    absent,     // no entry of FILE carries the name; FILE opens
    found,      // the entry is in buf, expanded within FILE
    entry,      // the scan found the entry: in buf as FILE has it
  };
  Kind kind = no_index;
  unsigned char why = 0;
  unsigned index_id = 0;  // the ids that the reason names: uids or gids
  unsigned data_id = 0;

  // Whether FILE.cdb was there and passed over: the kinds from stale to
  // foreign, and an index that does not open.
  bool refused() const noexcept {
    return (kind >= stale && kind <= foreign) ||
           (kind == no_index && why == static_cast<unsigned char>(Unasked::unopened));
  }
};

// Consults the index of the database file `file` for the plain name `name`,
// looked up by a lookup that `depth` lookups enclose.  Writes only into buf
// (entry_size bytes), and leaves the entry there when found.  Answers
// no_file, no_index, a refusal, scan, absent or found.  *regular, when
// given, tells whether FILE was a regular file when asked, so that a scan
// that follows need not ask again.
Answer consult_index(const char *file, const char *name, char *buf, int depth,
                     bool *regular = nullptr) noexcept;

}  // namespace internal
