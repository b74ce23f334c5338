// A temporary folder, removed with everything in it when destroyed: the one
// that the tests, the benchmarks and the fuzz targets write their database
// files into.  Header-only, so that each of them takes it by including it
// (CMake target termcap_temp_dir).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tt {

class TempDir {
 public:
  // Where the folder is made: in the system's temporary folder ($TMPDIR,
  // else /tmp), or in memory (/dev/shm, where it can be written; else as
  // on disk) for files rewritten at a high rate.
  enum class Backing { disk, memory };

  explicit TempDir(std::string_view prefix = "termcap-test", Backing backing = Backing::disk) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path base;
    if (backing == Backing::memory && access("/dev/shm", W_OK) == 0) base = "/dev/shm";
    if (base.empty()) base = fs::temp_directory_path(ec);
    if (base.empty()) base = "/tmp";
    std::string tmpl = (base / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(tmpl.data()) == nullptr) fail("cannot make a folder", tmpl);
    root_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &root() const { return root_; }
  std::string path(std::string_view rel) const { return root_ + "/" + std::string(rel); }

  // Writes `content` to rel (parents created) and returns its full path.
  std::string write(std::string_view rel, std::string_view content) const {
    const std::string p = path(rel);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path(), ec);
    FILE *f = fopen(p.c_str(), "wb");
    if (f == nullptr || fwrite(content.data(), 1, content.size(), f) != content.size() ||
        fclose(f) != 0)
      fail("cannot write", p);
    return p;
  }

  // Creates the folder rel (parents created) and returns its full path.
  std::string mkdir(std::string_view rel) const {
    const std::string p = path(rel);
    std::error_code ec;
    std::filesystem::create_directories(p, ec);
    if (ec) fail("cannot make a folder", p);
    return p;
  }

 private:
  [[noreturn]] static void fail(const char *what, const std::string &p) {
    fprintf(stderr, "%s: %s\n", what, p.c_str());
    abort();
  }

  std::string root_;
};

}  // namespace tt
