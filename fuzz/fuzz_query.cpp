// tgetnum, tgetflag and tgetstr on a fuzzed entry.
//
// Input: a capability name, a NUL, then the entry text (its first 1023
// characters, up to the first NUL).  The whole input, as bytes, also checks
// the model's escaper.  tgetent loads a small entry from
// TERMCAP into the buffer; the fuzzed entry is then written over it, which
// the queries read through the library's pointer to that buffer.
#include <stdlib.h>

#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fz::Fields in(data, size);
  const std::string id = in.text();
  std::string entry = in.text();
  if (entry.size() > 1023) entry.resize(1023);

  static fz::Guarded<1024> bp;
  bp.reset();
  setenv("TERMCAP", "fz|fuzz:am:", 1);
  FZ_CHECK(tgetent(bp.data, "fz") == 1);
  memcpy(bp.data, entry.c_str(), entry.size() + 1);

  fz::check_queries(bp.data, {id});
  FZ_CHECK(bp.intact());
  FZ_CHECK(memcmp(bp.data, entry.c_str(), entry.size() + 1) == 0);  // queries only read

  // The model's escaper is the inverse of its decoder, for any bytes; and
  // the library, given the escaped bytes as a value, answers with them.
  const std::string_view raw(reinterpret_cast<const char *>(data), size);
  const std::string escaped = tcap::encode(raw);
  FZ_CHECK(escaped.find(':') == std::string::npos);
  FZ_CHECK(tcap::decode(escaped, 0) == raw);
  const std::string value = "fz:xx=" + escaped + ":";
  if (value.size() <= 1023) {
    memcpy(bp.data, value.c_str(), value.size() + 1);
    fz::check_queries(bp.data, {"xx"});
  }
  return 0;
}
