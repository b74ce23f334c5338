// A set-user-ID program that links the library must not read the database
// that its caller names: with AT_SECURE set, TERMCAP, TERMPATH and HOME are
// ignored and only the system database is read; COLUMNS and LINES, which
// are harmless, still give the console size.  The test makes a copy of an
// installed tree (program, library, database) in a temporary folder, gives
// the program to another user with the set-user-ID bit, and runs it as root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "index_writer.hpp"
#include "support.hpp"

namespace {

namespace fs = std::filesystem;


// Why a set-user-ID copy cannot be made here, or "" when it can.
std::string setuid_unavailable() {
  if (geteuid() != 0) return "not root: cannot make a set-user-ID copy for another user";
  if (getpwnam("nobody") == nullptr) return "no user 'nobody' to own the set-user-ID copy";
  if (std::string(TERMCAP_TEST_DATABASE_FROM_LIBDIR).empty())
    return "the build fixes the database path; no tree to copy";
  return "";
}

// The tree: bin/probe, <libdir>/libtermcap.so.1 and the database where
// the library looks for it.
struct Tree {
  fs::path root;
  std::string probe;
  std::string library;
  fs::path database;
};
Tree make_tree(const tt::TempDir &dir) {
  Tree t;
  t.root = dir.root();
  fs::create_directories(t.root / "bin");
  const fs::path libdir = t.root / TERMCAP_TEST_LIBDIR;
  fs::create_directories(libdir);
  t.database = libdir / TERMCAP_TEST_DATABASE_FROM_LIBDIR;
  fs::create_directories(t.database.parent_path());
  fs::copy_file(TERMCAP_TEST_PROBE, t.root / "bin/probe");
  fs::copy_file(TERMCAP_LIBRARY_FILE, libdir / "libtermcap.so.1");
  fs::copy_file(TERMCAP_TEST_SYSTEM_DATABASE, t.database);
  t.probe = t.root / "bin/probe";
  t.library = libdir / "libtermcap.so.1";
  return t;
}

// Gives the probe to user nobody with the set-user-ID bit; "" when it
// runs so, else why not.
std::string make_setuid(const Tree &t) {
  if (chown(t.probe.c_str(), getpwnam("nobody")->pw_uid, static_cast<gid_t>(-1)) != 0 ||
      chmod(t.probe.c_str(), 04755) != 0)
    return "cannot give the probe the set-user-ID bit";
  struct statvfs vfs;
  if (statvfs(t.probe.c_str(), &vfs) == 0 && (vfs.f_flag & ST_NOSUID) != 0)
    return t.root.string() + " is on a file system mounted nosuid: the set-user-ID bit is ignored";
  return "";
}

TEST(Privileged, SetUserIdProgramReadsOnlyTheSystemDatabase) {
  if (const std::string why = setuid_unavailable(); !why.empty()) GTEST_SKIP() << why;

  // The tree, all readable by anyone.
  tt::TempDir dir;
  const Tree tree = make_tree(dir);
  const fs::path &root = tree.root;
  const fs::path &database = tree.database;
  const std::string decoy = "vt100|decoyterm:am:cm=DECOY:\n";
  dir.write("decoy", decoy);
  dir.write("home/.termcap", decoy);
  dir.write("cwd/.termcap", decoy);
  for (const auto &e : fs::recursive_directory_iterator(root))
    chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644);
  chmod(root.c_str(), 0755);
  const std::string &probe = tree.probe;
  const std::string &library = tree.library;
  ASSERT_EQ(chmod(probe.c_str(), 0755), 0);

  // Unprivileged, the decoys are taken, and the system database holds vt100.
  const std::string cwd = root / "cwd";
  const std::string home = "HOME=" + (root / "home").string();
  const std::string termcap_file = "TERMCAP=" + (root / "decoy").string();
  const std::string termpath = "TERMPATH=" + (root / "decoy").string();
  const std::string termcap_entry = "TERMCAP=vt100|decoyterm:am:cm=DECOY:";
  EXPECT_EQ(tt::run_program({probe, library, "decoyterm"}, {termcap_file}, cwd), "0|1|decoyterm:co#80:li#24:am:cm=DECOY:");
  const std::string system = tt::run_program({probe, library, "vt100"}, {"TERMPATH=" + database.string()}, cwd);
  ASSERT_EQ(system.substr(0, 4), "0|1|") << system;
  ASSERT_EQ(system.find("DECOY"), std::string::npos);

  // The set-user-ID copy, run by root for user nobody.
  if (const std::string why = make_setuid(tree); !why.empty()) GTEST_SKIP() << why;

  const std::vector<std::string> envs[] = {
      {termcap_file}, {termcap_entry}, {termpath}, {home}, {}, {termcap_file, termpath, home}};
  for (const auto &env : envs) {
    SCOPED_TRACE(env.empty() ? "(no environment)" : env.front());
    const std::string vt100 = tt::run_program({probe, library, "vt100"}, env, cwd);
    if (vt100.rfind("0|", 0) == 0)
      GTEST_SKIP() << "the set-user-ID bit is ignored here (AT_SECURE is not set)";
    EXPECT_EQ(vt100, "1" + system.substr(1));
    EXPECT_EQ(tt::run_program({probe, library, "decoyterm"}, env, cwd), "1|0|decoyterm:co#80:li#24:tc=decoyterm:");
  }

  // With no terminal, COLUMNS and LINES give the size even here.
  std::string sized = "1" + system.substr(1);
  const std::size_t size = sized.find(":co#80:li#24:");
  ASSERT_NE(size, std::string::npos) << sized;
  sized.replace(size, 13, ":co#100:li#40:");
  EXPECT_EQ(tt::run_program({probe, library, "vt100"}, {"COLUMNS=100", "LINES=40"}, cwd), sized);
}

// A set-user-ID program believes the system database's index only when
// the index has the database's owner and nobody else may write it; an
// unprivileged one also when the group may write both.
TEST(Privileged, SetUserIdProgramTrustsOnlyTheOwnersIndex) {
  if (const std::string why = setuid_unavailable(); !why.empty()) GTEST_SKIP() << why;
  const passwd *nobody = getpwnam("nobody");
  tt::TempDir dir;
  const Tree tree = make_tree(dir);
  for (const auto &e : fs::recursive_directory_iterator(tree.root))
    chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644);
  chmod(tree.root.c_str(), 0755);
  const std::string db = tree.database.string();
  const std::string index = db + ".cdb";
  // An index that answers vt100 with an entry of its own.
  auto lying_index = [&](mode_t data_mode, uid_t owner, mode_t mode) {
    ASSERT_EQ(chmod(db.c_str(), data_mode), 0);
    struct stat st{};
    ASSERT_EQ(stat(db.c_str(), &st), 0);
    const std::string bytes = tcap::build_index("vt100:cm=INDEX:\n", tcap::index_identity(st));
    FILE *f = fopen(index.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(fclose(f), 0);
    ASSERT_EQ(chown(index.c_str(), owner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chmod(index.c_str(), mode), 0);
  };
  const std::string from_index = "|1|vt100:co#80:li#24:cm=INDEX:";
  const std::string cwd = tree.root.string();
  if (const std::string why = make_setuid(tree); !why.empty()) GTEST_SKIP() << why;
  const std::string plain = dir.path("plain-probe");
  fs::copy_file(TERMCAP_TEST_PROBE, plain);
  const std::string plain_library = tree.library;
  struct Case {
    const char *what;
    mode_t data_mode;
    bool by_nobody;
    mode_t index_mode;
    bool privileged_uses;
    bool plain_uses;
  };
  const Case cases[] = {
      {"the owner's, written by the owner alone", 0644, false, 0644, true, true},
      {"another user's", 0644, true, 0644, false, false},
      {"written by the group, as the database is", 0664, false, 0664, false, true},
      {"written by the group, unlike the database", 0644, false, 0664, false, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    lying_index(k.data_mode, k.by_nobody ? nobody->pw_uid : 0, k.index_mode);
    const std::string privileged = tt::run_program({tree.probe, tree.library, "vt100"}, {}, cwd);
    if (privileged.rfind("0|", 0) == 0)
      GTEST_SKIP() << "the set-user-ID bit is ignored here (AT_SECURE is not set)";
    EXPECT_EQ(privileged == "1" + from_index, k.privileged_uses) << privileged;
    const std::string unprivileged =
        tt::run_program({plain, plain_library, "vt100"}, {"TERMPATH=" + db}, cwd);
    EXPECT_EQ(unprivileged == "0" + from_index, k.plain_uses) << unprivileged;
  }
}

}  // namespace
