// End-to-end: one lookup through a real file, then a query and a motion.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support.hpp"
#include "termcap.h"

TEST(Smoke, LoadsExpandsAndQueries) {
  tt::TempDir dir;
  const std::string db = dir.write("termcap", "a0|ansi|ansi console:am:bs:cm=\\E[%i%d;%dH:\n");
  const tt::Outcome o = tt::isolated(tt::path_env(db), [] {
    char bp[1024], area[64], *ap = area;
    std::string s = std::to_string(tgetent(bp, "ansi")) + "|" + bp + "|";
    s += tgoto(tgetstr("cm", &ap), 10, 5);
    return s;
  });
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "1|ansi:co#80:li#24:am:bs:cm=\\E[%i%d;%dH:|\033[6;11H");
  EXPECT_EQ(o.err, "");
}

TEST(Smoke, SeesTheSizeOfAPseudoTerminal) {
  tt::TempDir dir;
  const std::string db = dir.write("termcap", "ansi:am:\n");
  const tt::Outcome o = tt::isolated(
      tt::path_env(db),
      [] {
        char bp[1024];
        return std::to_string(tgetent(bp, "ansi")) + bp;
      },
      132, 43);
  EXPECT_EQ(o.out, "1ansi:co#132:li#43:am:");
}

TEST(Smoke, RunsOurLibraryNotAnother) {
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void *>(&tgetent), &info), 0);
  EXPECT_EQ(std::filesystem::canonical(info.dli_fname),
            std::filesystem::canonical(TERMCAP_LIBRARY_FILE));
}
