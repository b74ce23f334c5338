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

#include "support.hpp"

namespace {

namespace fs = std::filesystem;

// Runs argv with exactly `env` in folder `cwd`, with no terminal: a new
// session, standard input from /dev/null and standard error into the same
// pipe as standard output.  Returns that output, or "exit N" when it failed.
std::string run(const std::vector<std::string> &argv, const std::vector<std::string> &env,
                const std::string &cwd) {
  int p[2];
  if (pipe(p) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    if (null < 0 || dup2(null, 0) < 0 || setsid() < 0) _exit(124);
    close(null);
    dup2(p[1], 1);
    dup2(p[1], 2);
    close(p[0]);
    close(p[1]);
    if (chdir(cwd.c_str()) != 0) _exit(125);
    std::vector<char *> a, e;
    for (const std::string &s : argv) a.push_back(const_cast<char *>(s.c_str()));
    for (const std::string &s : env) e.push_back(const_cast<char *>(s.c_str()));
    a.push_back(nullptr);
    e.push_back(nullptr);
    execve(a[0], a.data(), e.data());
    _exit(126);
  }
  close(p[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) out.append(buf, n);
  close(p[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return out;
}

TEST(Privileged, SetUserIdProgramReadsOnlyTheSystemDatabase) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: cannot make a set-user-ID copy for another user";
  const passwd *nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user 'nobody' to own the set-user-ID copy";
  if (std::string(TERMCAP_TEST_DATABASE_FROM_LIBDIR).empty())
    GTEST_SKIP() << "the build fixes the database path; no tree to copy";

  // The tree: bin/probe, <libdir>/libtermcap.so.1 and the database where
  // the library looks for it, all readable by anyone.
  tt::TempDir dir;
  const fs::path root = dir.root();
  fs::create_directories(root / "bin");
  const fs::path libdir = root / TERMCAP_TEST_LIBDIR;
  fs::create_directories(libdir);
  const fs::path database = libdir / TERMCAP_TEST_DATABASE_FROM_LIBDIR;
  fs::create_directories(database.parent_path());
  fs::copy_file(TERMCAP_TEST_PROBE, root / "bin/probe");
  fs::copy_file(TERMCAP_LIBRARY_FILE, libdir / "libtermcap.so.1");
  fs::copy_file(TERMCAP_TEST_SYSTEM_DATABASE, database);
  const std::string decoy = "vt100|decoyterm:am:cm=DECOY:\n";
  dir.write("decoy", decoy);
  dir.write("home/.termcap", decoy);
  dir.write("cwd/.termcap", decoy);
  for (const auto &e : fs::recursive_directory_iterator(root))
    chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644);
  chmod(root.c_str(), 0755);
  const std::string probe = root / "bin/probe";
  const std::string library = libdir / "libtermcap.so.1";
  ASSERT_EQ(chmod(probe.c_str(), 0755), 0);

  // Unprivileged, the decoys are taken, and the system database holds vt100.
  const std::string cwd = root / "cwd";
  const std::string home = "HOME=" + (root / "home").string();
  const std::string termcap_file = "TERMCAP=" + (root / "decoy").string();
  const std::string termpath = "TERMPATH=" + (root / "decoy").string();
  const std::string termcap_entry = "TERMCAP=vt100|decoyterm:am:cm=DECOY:";
  EXPECT_EQ(run({probe, library, "decoyterm"}, {termcap_file}, cwd), "0|1|decoyterm:co#80:li#24:am:cm=DECOY:");
  const std::string system = run({probe, library, "vt100"}, {"TERMPATH=" + database.string()}, cwd);
  ASSERT_EQ(system.substr(0, 4), "0|1|") << system;
  ASSERT_EQ(system.find("DECOY"), std::string::npos);

  // The set-user-ID copy, run by root for user nobody.
  ASSERT_EQ(chown(probe.c_str(), nobody->pw_uid, static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(chmod(probe.c_str(), 04755), 0);
  struct statvfs vfs;
  if (statvfs(probe.c_str(), &vfs) == 0 && (vfs.f_flag & ST_NOSUID) != 0)
    GTEST_SKIP() << root << " is on a file system mounted nosuid: the set-user-ID bit is ignored";

  const std::vector<std::string> envs[] = {
      {termcap_file}, {termcap_entry}, {termpath}, {home}, {}, {termcap_file, termpath, home}};
  for (const auto &env : envs) {
    SCOPED_TRACE(env.empty() ? "(no environment)" : env.front());
    const std::string vt100 = run({probe, library, "vt100"}, env, cwd);
    if (vt100.rfind("0|", 0) == 0)
      GTEST_SKIP() << "the set-user-ID bit is ignored here (AT_SECURE is not set)";
    EXPECT_EQ(vt100, "1" + system.substr(1));
    EXPECT_EQ(run({probe, library, "decoyterm"}, env, cwd), "1|0|decoyterm:co#80:li#24:tc=decoyterm:");
  }

  // With no terminal, COLUMNS and LINES give the size even here.
  std::string sized = "1" + system.substr(1);
  const std::size_t size = sized.find(":co#80:li#24:");
  ASSERT_NE(size, std::string::npos) << sized;
  sized.replace(size, 13, ":co#100:li#40:");
  EXPECT_EQ(run({probe, library, "vt100"}, {"COLUMNS=100", "LINES=40"}, cwd), sized);
}

}  // namespace
