// The default list of an installed tree that has an imported terminfo
// database: the per-user file, the system database, then the imported one.
// The test copies the library into a tree of its own in a temporary folder,
// with a database and an imported file beside it where an installed tree
// has them, and looks names up through a program that loads that copy, with
// neither TERMCAP nor TERMPATH set unless a case says so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;


// The tree: the library, the system database and the imported file where
// the build puts them relative to the library.
struct Tree {
  tt::TempDir dir{"termcap-imported"};
  std::string library, system, imported;

  Tree() {
    const fs::path libdir = fs::path(dir.root()) / TERMCAP_TEST_LIBDIR;
    fs::create_directories(libdir);
    library = (libdir / "libtermcap.so.1").string();
    fs::copy_file(TERMCAP_LIBRARY_FILE, library);
    // The names as the library writes them: beside its own folder.
    system = libdir.string() + "/" + TERMCAP_TEST_DATABASE_FROM_LIBDIR;
    imported = libdir.string() + "/" + TERMCAP_TEST_IMPORTED_FROM_LIBDIR;
    put(system, "vt100|both:am:cm=SYSTEM:\n");
    put(imported,
        "# mintty, from /usr/share/terminfo/m/mintty\n"
        "mintty|both|Cygwin Terminal:cm=IMPORTED:tc=mintty+base:\n"
        "mintty+base:xn:\n");
  }
  static void put(const std::string &path, const std::string &text) {
    fs::create_directories(fs::path(path).parent_path());
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f != nullptr && fwrite(text.data(), 1, text.size(), f) == text.size() &&
                fclose(f) == 0)
        << path;
  }
  // "result|entry" of a lookup of `name` in HOME `home` ("" for none),
  // with `more` added to the environment.
  std::string lookup(const std::string &name, const std::string &home = "",
                     const std::vector<std::string> &more = {}) const {
    std::vector<std::string> env = more;
    if (!home.empty()) env.push_back("HOME=" + home);
    const std::string out = tt::run_program({TERMCAP_TEST_PROBE, library, name}, env);
    return out.substr(0, 2) == "0|" ? out.substr(2) : out;
  }
};

// A folder under `root` whose name is exactly `len` characters long.
std::string folder_of_length(const std::string &root, std::size_t len) {
  std::string path = root;
  while (path.size() < len) {
    const std::size_t part = std::min<std::size_t>(200, len - path.size() - 1);
    path += "/" + std::string(std::max<std::size_t>(part, 1), 'h');
  }
  fs::create_directories(path);
  return path;
}

bool unavailable() {
  return std::string(TERMCAP_TEST_IMPORTED_FROM_LIBDIR).empty() ||
         std::string(TERMCAP_TEST_DATABASE_FROM_LIBDIR).empty();
}

TEST(Imported, SearchedAfterThePerUserFileAndTheSystemDatabase) {
  if (unavailable()) GTEST_SKIP() << "the build fixes where the databases are; no tree to copy";
  const Tree t;
  const std::string home = t.dir.mkdir("home");
  t.dir.write("home/.termcap", "mine|both:hs:\n");
  struct Case {
    int line;
    std::string name, home, expected;
    std::vector<std::string> env = {};
  };
  const Case cases[] = {
      // Found in the imported file alone, its tc= resolved there.
      {__LINE__, "mintty", "", "1|mintty:co#80:li#24:cm=IMPORTED:xn:"},
      {__LINE__, "mintty", home, "1|mintty:co#80:li#24:cm=IMPORTED:xn:"},
      // A name found earlier never reaches it.
      {__LINE__, "both", "", "1|both:co#80:li#24:am:cm=SYSTEM:"},
      {__LINE__, "both", home, "1|both:co#80:li#24:hs:"},
      {__LINE__, "mine", home, "1|mine:co#80:li#24:hs:"},
      {__LINE__, "nowhere", home, "0|nowhere:co#80:li#24:tc=nowhere:"},
      // TERMPATH and TERMCAP lists name every file searched.
      {__LINE__, "mintty", home, "0|mintty:co#80:li#24:tc=mintty:", {"TERMPATH=" + t.system}},
      {__LINE__, "mintty", home, "0|mintty:co#80:li#24:tc=mintty:", {"TERMCAP=" + t.system}},
      {__LINE__, "mintty", home, "1|mintty:co#80:li#24:cm=IMPORTED:xn:",
       {"TERMPATH=" + t.system + " " + t.imported}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line));
    EXPECT_EQ(t.lookup(c.name, c.home, c.env), c.expected);
  }
}

// With the imported file gone (never imported, or removed with the tool),
// everything else is found as before, with nothing on standard error.
TEST(Imported, MissingFileLeavesTheOthers) {
  if (unavailable()) GTEST_SKIP() << "the build fixes where the databases are; no tree to copy";
  const Tree t;
  fs::remove(t.imported);
  EXPECT_EQ(t.lookup("mintty"), "0|mintty:co#80:li#24:tc=mintty:");
  EXPECT_EQ(t.lookup("vt100"), "1|vt100:co#80:li#24:am:cm=SYSTEM:");
}

// The names must fit the 511 characters of the list together; when they do
// not, the per-user file is the one left out, and both databases are still
// searched.
TEST(Imported, LongHomeLeavesOutThePerUserFileNotTheImportedOne) {
  if (unavailable()) GTEST_SKIP() << "the build fixes where the databases are; no tree to copy";
  const Tree t;
  const std::size_t fits = 511 - (t.system.size() + 1) - (t.imported.size() + 1) -
                           std::string("/.termcap").size();
  for (const std::size_t len : {fits, fits + 1}) {
    SCOPED_TRACE("HOME of " + std::to_string(len) + " characters");
    const std::string home = folder_of_length(t.dir.root(), len);
    ASSERT_EQ(home.size(), len);
    Tree::put(home + "/.termcap", "mine:hs:\n");
    EXPECT_EQ(t.lookup("mine", home).substr(0, 1), len == fits ? "1" : "0");
    EXPECT_EQ(t.lookup("mintty", home).substr(0, 1), "1");
    EXPECT_EQ(t.lookup("vt100", home).substr(0, 1), "1");
  }
}

}  // namespace
