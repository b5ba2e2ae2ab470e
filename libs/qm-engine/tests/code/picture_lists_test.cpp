// A code layer's picture list with its local pictures moved into the code-layer cache: which
// items are moved, how the list is written again, and when it comes back untouched.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "decode/media_tools.hpp"
#include "qm/engine/code/code_cache.hpp"

namespace qm_engine::code {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// The address store_code_picture gives a file, from the file's own path, size and time.
std::string cached_address(const fs::path& cache, const fs::path& file) {
  const auto mtime =
      std::chrono::duration_cast<std::chrono::seconds>(
          std::chrono::file_clock::to_sys(fs::last_write_time(file)).time_since_epoch())
          .count();
  return "file://" +
         (cache / "pictures" / code_picture_name(file, fs::file_size(file), mtime)).string();
}

TEST(CodePictureLists, LocalPicturesMoveIntoTheCache) {
  const fs::path dir = qm_test::media::work_dir();
  const fs::path cache = dir / "code";
  set_code_cache_dir(cache);
  const fs::path a = dir / "pics" / "a.png";
  const fs::path b = dir / "pics" / "Photo.JPEG";
  // Beside the cache folder, with a name that starts like it: outside it all the same.
  const fs::path near = dir / "code-other" / "n.png";
  const fs::path inside = cache / "pictures" / "0123456789abcdef.png";
  write(a, "picture a");
  write(b, "picture b");
  write(near, "picture n");
  write(inside, "cached already");
  const std::string A = cached_address(cache, a), B = cached_address(cache, b),
                    N = cached_address(cache, near);
  const std::string in = inside.string();

  struct Case {
    std::string list;
    std::string out;
  };
  const Case cases[] = {
      {" file://" + a.string() + " , b.png", A + ",b.png"},
      {a.string() + ",\t" + b.string() + "\n", A + "," + B},
      {a.string() + ", ,file://" + a.string(), A + ",," + A},
      {near.string(), N},
      {"x.png, " + in + " ,file://" + a.string(), "x.png," + in + "," + A},
      // Nothing to move: the list is given back byte for byte.
      {" file://" + in + " , b.png ", " file://" + in + " , b.png "},
      {"relative.png ,  /nowhere/x.png", "relative.png ,  /nowhere/x.png"},
      {"file://", "file://"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cache_code_pictures(c.list), c.out) << c.list;

  // Each cached copy holds its source's bytes and has the extension in lower case.
  EXPECT_EQ(read(A.substr(7)), "picture a");
  EXPECT_EQ(read(B.substr(7)), "picture b");
  EXPECT_TRUE(B.ends_with(".jpeg")) << B;
  EXPECT_EQ(read(inside), "cached already");
}

TEST(CodePictureLists, AnItemWhoseCopyFailsStaysAsItWas) {
  const fs::path dir = qm_test::media::work_dir();
  const fs::path a = dir / "a.png";
  write(a, "picture a");
  // The cache is a file: its "pictures" folder can't be made, so nothing can be stored.
  write(dir / "cache", "not a folder");
  set_code_cache_dir(dir / "cache");
  EXPECT_EQ(cache_code_pictures(" " + a.string() + " , b.png"), a.string() + ",b.png");
  EXPECT_EQ(cache_code_pictures("b.png , c.png"), "b.png , c.png");
}

TEST(CodePictureLists, WithoutACacheEveryLocalPictureStaysAsItWas) {
  // The setting is process-wide and can't be unset; each case runs in its own process.
  if (code_cache_dir()) GTEST_SKIP() << "another case in this process set the cache folder";
  const fs::path dir = qm_test::media::work_dir();
  const fs::path a = dir / "a.png";
  write(a, "picture a");
  EXPECT_EQ(cache_code_pictures(" file://" + a.string() + " ,b.png"),
            "file://" + a.string() + ",b.png");
  EXPECT_FALSE(fs::exists(dir / "pictures"));
}

}  // namespace
}  // namespace qm_engine::code
