// Two spellings of one package path, and the open project found by either.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "qm/library/files/paths.hpp"
#include "qm/mcp/tools/same_path.hpp"

namespace tools_same_path_test {

namespace fs = std::filesystem;

// Call this from inside a running test, since current_test_info is null elsewhere. The process id
// and test name keep parallel runs apart, and clearing first removes what an earlier run left. The
// package is itself a folder.
fs::path fresh_dir() {
  const fs::path dir = fs::path(QM_TEST_WORK_DIR) /
                       ("same-path-" + std::to_string(::getpid()) + "-" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(dir);
  fs::create_directories(dir / "a" / "Promo.quillmont");
  fs::create_directories(dir / "b");
  return dir;
}

// Without the disk, doubled slashes, a trailing slash and single dots are folded. A step up is
// not, because b could be a link whose parent lies elsewhere.
TEST(SamePath, SpellingsOnlyTheDiskCanTell) {
  // No disk: these don't exist, yet they are written the same way.
  EXPECT_TRUE(
      qm_library::paths::same("/nowhere/x/Promo.quillmont", "/nowhere//x/Promo.quillmont/"));
  EXPECT_TRUE(
      qm_library::paths::same("/nowhere/x/Promo.quillmont", "/nowhere/./x/Promo.quillmont"));
  EXPECT_FALSE(
      qm_library::paths::same("/nowhere/x/Promo.quillmont", "/nowhere/b/../x/Promo.quillmont"));
  EXPECT_FALSE(qm_library::paths::same("/nowhere/x/Promo.quillmont", "/nowhere/x/Other.quillmont"));

  const fs::path dir = fresh_dir();
  const fs::path package = dir / "a" / "Promo.quillmont";
  // The same kind of step up now matches, since both paths exist and lead to one folder.
  EXPECT_TRUE(qm_library::paths::same(package, dir / "b" / ".." / "a" / "Promo.quillmont"));
  fs::create_directory_symlink(package, dir / "b" / "link.quillmont");
  EXPECT_TRUE(qm_library::paths::same(dir / "b" / "link.quillmont", package));
  // One side missing gives a plain false, not an error.
  EXPECT_FALSE(qm_library::paths::same(package, dir / "b" / "missing.quillmont"));
  fs::remove_all(dir);
}

// The lookup takes entries with a path field, as here, or a path() reader; which tells apart
// entries that share a path.
struct OpenProject {
  fs::path path;
  int which = 0;
};

TEST(SamePath, FindsTheFirstOpenProjectOfThatPath) {
  const std::vector<std::shared_ptr<OpenProject>> open = {
      std::make_shared<OpenProject>(OpenProject{"/p/One.quillmont", 1}),
      std::make_shared<OpenProject>(OpenProject{"/p/Two.quillmont", 2}),
      std::make_shared<OpenProject>(OpenProject{"/p//Two.quillmont/", 3}),
  };
  const std::span<const std::shared_ptr<OpenProject>> entries(open);
  auto found = qm_mcp::find_open_by_path(entries, fs::path("/p/./Two.quillmont"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->which, 2);
  // Two owners, the list and found: the result shares the entry instead of copying it.
  EXPECT_EQ(found.use_count(), 2);
  EXPECT_EQ(qm_mcp::find_open_by_path(entries, fs::path("/p/Three.quillmont")), nullptr);

  // Entries that say their path through a reader, as the agent sessions do; a link finds its
  // target's entry.
  struct Session {
    fs::path where;
    const fs::path& path() const { return where; }
  };
  const fs::path dir = fresh_dir();
  fs::create_directory_symlink(dir / "a" / "Promo.quillmont", dir / "b" / "link.quillmont");
  // The first entry is the folder holding the link and must not match; the link resolves to the
  // second.
  const std::vector<std::shared_ptr<Session>> sessions = {
      std::make_shared<Session>(Session{dir / "b"}),
      std::make_shared<Session>(Session{dir / "a" / "Promo.quillmont"}),
  };
  const auto linked = qm_mcp::find_open_by_path(std::span<const std::shared_ptr<Session>>(sessions),
                                                dir / "b" / "link.quillmont");
  EXPECT_EQ(linked, sessions[1]);
  fs::remove_all(dir);
}

}  // namespace tools_same_path_test
