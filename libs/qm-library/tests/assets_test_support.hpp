// Scratch folders and small file helpers for the asset, LUT and projects-library tests.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace qm_assets_test {

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it at the end.
class Scratch {
 public:
  Scratch() {
    // mkdtemp writes the six final characters into this buffer, so it has to be a mutable string,
    // and afterwards it holds the real folder name.
    std::string tmpl = (fs::path(::testing::TempDir()) / "qm-assets-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = tmpl;
  }
  ~Scratch() {
    std::error_code ec;
    // With ec, a failed removal is dropped instead of being thrown from a destructor.
    fs::remove_all(path_, ec);
  }
  // Two owners of one path would each remove the folder, the first while the other still uses it.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& p) const { return path_ / p; }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The names in a folder.
inline std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> out;
  std::error_code ec;
  // A missing folder sets ec and yields the end iterator, so the result is an empty set.
  for (const auto& e : fs::directory_iterator(folder, ec)) out.insert(e.path().filename().string());
  return out;
}

inline void set_mtime(const fs::path& p, long secs, long nanos = 0) {
  // The first entry is the access time, the second the modification time.
  const timespec times[2] = {{secs, nanos}, {secs, nanos}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << p;
}

}  // namespace qm_assets_test
