/*
 * Checks how a project title becomes a package folder name and how new packages claim such names
 * on disk. The naming cases compare the results of safe_file_name and unique_package_path with
 * fixed names, while the creation cases run create_project_package and read the result back with
 * open_project_package_simple. Tests that touch the disk work in a ScratchDir of their own, so
 * folders made by one don't shift the numbering another expects.
 */
#include <string>

#include <gtest/gtest.h>

#include "package/text_rules.hpp"
#include "package_test_support.hpp"
#include "qm/library/package/package.hpp"

namespace qm_package_names_test {

namespace fs = std::filesystem;
namespace pkg = qm_library::package;
using namespace qm_package_test;

TEST(PackageNames, FirstFreeFolderNameForATitle) {
  ScratchDir dir;
  fs::create_directories(dir / "Demo.quillmont");
  fs::create_directories(dir / "Demo 2.quillmont");
  fs::create_symlink(dir / "nowhere", dir / "Held.quillmont");  // a dangling link holds it

  struct Case {
    std::string title;
    // The folder the project already has, empty for none. Its own name doesn't count as taken, so
    // "Demo" with current "Demo 2.quillmont" stays there instead of moving on to 3.
    fs::path current;
    std::string expected;
  };
  const std::string long_title(100, 'x');
  // The limit counts characters, not bytes: 79 x's and two accented letters keep one of the
  // letters, 80 characters in 81 bytes.
  const Case cases[] = {
      {"Demo", {}, "Demo 3.quillmont"},
      {"  Demo  ", {}, "Demo 3.quillmont"},
      {"Demo", dir / "Demo.quillmont", "Demo.quillmont"},
      {"Demo", dir / "Demo 2.quillmont/", "Demo 2.quillmont"},
      {"", {}, "Untitled.quillmont"},
      {" \t\u3000 ", {}, "Untitled.quillmont"},
      {"...", {}, "Untitled.quillmont"},
      {long_title, {}, std::string(80, 'x') + ".quillmont"},
      {std::string(79, 'x') + "\u00e9\u00e9", {}, std::string(79, 'x') + "\u00e9.quillmont"},
      {"a/b:c*d?\"e\"<f>|g\\h", {}, "a-b-c-d--e--f--g-h.quillmont"},
      {"Tab\there", {}, "Tab-here.quillmont"},
      {"..hidden. .", {}, "hidden.quillmont"},
      {"con", {}, "_con.quillmont"},
      {"LPT1", {}, "_LPT1.quillmont"},
      {"COM10", {}, "COM10.quillmont"},
      {"Held", {}, "Held 2.quillmont"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pkg::unique_package_path(dir.path(), c.title, c.current), dir / c.expected)
        << "title [" << c.title << "]";
}

TEST(PackageNames, SafeFileNameMapsRefusedCharacters) {
  // The literal is split because b is a hex digit and would otherwise be read as part of the \x7f
  // escape.
  EXPECT_EQ(pkg::safe_file_name("a\x7f"
                                "b\u0085c"),
            "a-b-c");  // DEL and a C1 control
  EXPECT_EQ(pkg::safe_file_name("  name . "), "name");
  EXPECT_EQ(pkg::safe_file_name("Aux"), "_Aux");
  EXPECT_EQ(pkg::safe_file_name("aux.txt"), "aux.txt");
}

TEST(PackageCreate, NewPackagesTakeFreeNamesAndHoldTheProject) {
  ScratchDir dir;
  // Neither folder exists yet, so creating the first package has to make its parents too.
  const fs::path library = dir / "Library" / "Projects";
  auto first = pkg::create_project_package(library, sample_project("Demo"));
  ASSERT_TRUE(first.has_value()) << first.error().message();
  EXPECT_EQ(*first, library / "Demo.quillmont");
  auto second = pkg::create_project_package(library, sample_project("Demo"));
  ASSERT_TRUE(second.has_value()) << second.error().message();
  EXPECT_EQ(*second, library / "Demo 2.quillmont");
  auto opened = pkg::open_project_package_simple(*second);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(*opened, sample_project("Demo"));
  EXPECT_EQ(pkg::project_cover_path(*first), *first / "thumbnails" / "cover.jpg");
}

// Creators racing for one title each get a folder of their own.
TEST(PackageCreate, RacingCreatorsNeverShareAFolder) {
  ScratchDir dir;
  std::vector<Child> children;
  for (int i = 0; i < 4; ++i)
    children.push_back(spawn([&, i] {
      Project p = sample_project("Same");
      p.metadata.recording_linked = i % 2 == 1;  // tells the documents apart
      // Gives the four documents the rates 24 to 27, so a package overwritten by another creator
      // shows up below as a missing rate.
      p.frame_rate = 24 + static_cast<std::uint32_t>(i);
      auto made = pkg::create_project_package(dir.path(), p);
      return made ? made->filename().string() : "error: " + made.error().message();
    }));
  // A shared folder name would collapse in the set, and an "error: " string would stand out, so
  // one comparison catches both.
  std::set<std::string> made;
  for (auto& c : children) made.insert(finish(c));
  EXPECT_EQ(made, (std::set<std::string>{"Same.quillmont", "Same 2.quillmont", "Same 3.quillmont",
                                         "Same 4.quillmont"}));
  std::set<std::uint32_t> rates;
  for (const auto& name : made)
    rates.insert(pkg::open_project_package_simple(dir / name)->frame_rate);
  EXPECT_EQ(rates.size(), 4u);
}

}  // namespace qm_package_names_test
