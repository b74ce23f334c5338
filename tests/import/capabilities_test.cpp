// The generated capability table against the rows it is generated from.
#include "capabilities.hpp"

#include <gtest/gtest.h>

#include <string_view>

using tcap::CapKind;

// Holds the capability table to itself and to known rows, so that a changed row or a broken lookup
// shows as a wrong count, index or name. The walk expects a counter for each kind as the next
// index, so the rows of a kind must come in index order without gaps. A lookup by terminfo name
// must give the very row walked, compared by address.
TEST(Capabilities, EveryKindCountedAndEveryNameFound) {
  unsigned count[3] = {0, 0, 0};
  for (const tcap::Capability &cap : tcap::capabilities()) {
    EXPECT_EQ(cap.index, count[static_cast<unsigned>(cap.kind)]) << cap.terminfo;
    ++count[static_cast<unsigned>(cap.kind)];
    EXPECT_EQ(tcap::find_by_terminfo(cap.terminfo), &cap) << cap.terminfo;
    const tcap::Capability *by_code = tcap::find_by_code(cap.code, cap.kind);
    ASSERT_NE(by_code, nullptr) << cap.code;
    // Rows of one kind can share a code, and the lookup gives just one of them; ML is the one code
    // allowed to do so.
    if (by_code != &cap) {
      EXPECT_EQ(std::string_view(cap.code), "ML") << cap.terminfo;
    }
  }
  // A row missing from the end of a kind passes the index check above, so the totals are held too.
  EXPECT_EQ(count[0], 44u);
  EXPECT_EQ(count[1], 39u);
  EXPECT_EQ(count[2], 414u);
}

TEST(Capabilities, KnownRows) {
  struct Row {
    const char *terminfo;
    CapKind kind;
    unsigned index;
    const char *code;
    const char *variable;
  };
  const Row rows[] = {
      {"bw", CapKind::flag, 0, "bw", "auto_left_margin"},
      {"xenl", CapKind::flag, 4, "xn", "eat_newline_glitch"},
      {"cols", CapKind::number, 0, "co", "columns"},
      {"lines", CapKind::number, 2, "li", "lines"},
      {"cup", CapKind::string, 10, "cm", "cursor_address"},
      {"clear", CapKind::string, 5, "cl", "clear_screen"},
      {"setaf", CapKind::string, 359, "AF", "set_a_foreground"},
      {"OTbs", CapKind::flag, 37, "bs", ""},
  };
  for (const Row &row : rows) {
    const tcap::Capability *cap = tcap::find_by_terminfo(row.terminfo);
    ASSERT_NE(cap, nullptr) << row.terminfo;
    EXPECT_EQ(cap->kind, row.kind) << row.terminfo;
    EXPECT_EQ(cap->index, row.index) << row.terminfo;
    EXPECT_STREQ(cap->code, row.code) << row.terminfo;
    EXPECT_STREQ(cap->variable, row.variable) << row.terminfo;
  }
}

TEST(Capabilities, SharedCodesAndUnknownNames) {
  EXPECT_STREQ(tcap::find_by_code("ML", CapKind::string)->terminfo, "smgl");
  // The same code under two kinds must give two rows, so a lookup that ignored the kind would fail
  // here.
  EXPECT_STREQ(tcap::find_by_code("MT", CapKind::flag)->terminfo, "OTMT");
  EXPECT_STREQ(tcap::find_by_code("MT", CapKind::string)->terminfo, "smgtb");
  EXPECT_STREQ(tcap::find_by_code("ma", CapKind::number)->terminfo, "ma");
  EXPECT_STREQ(tcap::find_by_code("ma", CapKind::string)->terminfo, "OTma");
  EXPECT_EQ(tcap::find_by_code("cm", CapKind::number), nullptr);
  EXPECT_EQ(tcap::find_by_code("zz", CapKind::string), nullptr);
  EXPECT_EQ(tcap::find_by_code("", CapKind::string), nullptr);
  // The beginning of cup must not match it.
  EXPECT_EQ(tcap::find_by_terminfo("cu"), nullptr);
  EXPECT_EQ(tcap::find_by_terminfo(""), nullptr);
  EXPECT_EQ(tcap::find_by_terminfo("zzzzzz"), nullptr);
  // meml lacks the OT of OTnl, so that prefix alone cannot decide.
  EXPECT_TRUE(tcap::is_obsolete(*tcap::find_by_terminfo("meml")));
  EXPECT_TRUE(tcap::is_obsolete(*tcap::find_by_terminfo("OTnl")));
  EXPECT_FALSE(tcap::is_obsolete(*tcap::find_by_terminfo("cup")));
}
