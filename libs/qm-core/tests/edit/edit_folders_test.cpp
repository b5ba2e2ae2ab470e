// The project's media folder paths: cleaning a typed path, adding it with its parents, and the
// folders entry of a change list.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qm/core/edit/folders.hpp"
#include "qm/core/model/project/project.hpp"

namespace edit_folders_test {

namespace edit = qm_core::edit;
namespace ch = qm_core::edit::change;
using Folders = std::vector<std::string>;

TEST(FolderPaths, PartsAreTrimmedAndNoneMayBeEmpty) {
  // The spaces round the slash go as well as those at the ends, while the one inside "Day 1"
  // stays: each part is trimmed on its own.
  EXPECT_EQ(edit::normalize_folder_path("  Takes / Day 1\t"), "Takes/Day 1");
  EXPECT_EQ(edit::normalize_folder_path("\u3000Music\u00A0/\u2003Loops"), "Music/Loops")
      << "Unicode white space";
  EXPECT_EQ(edit::normalize_folder_path("Café"), "Café");
  for (const char* bad : {"", "/a", "a/", "a//b", "a/   /b", " "})
    EXPECT_EQ(edit::normalize_folder_path(bad).error(),
              edit::CoreError::invalid("folder names can't be empty"))
        << '"' << bad << '"';
}

TEST(FolderPaths, ParentsAreAddedAndTheListSorted) {
  EXPECT_EQ(edit::with_parent_folders({}, "a/b"), (Folders{"a", "a/b"}));
  EXPECT_EQ(edit::with_parent_folders({"C", "A"}, "B"), (Folders{"A", "B", "C"}));
  // The path and its parent are both listed already, so nothing is added twice, yet the list still
  // comes back sorted.
  EXPECT_EQ(edit::with_parent_folders({"a/b", "a"}, "a/b"), (Folders{"a", "a/b"}));
  // "a/c" comes before "ab" because '/' (0x2F) is a lower byte than 'b' (0x62).
  EXPECT_EQ(edit::with_parent_folders({"ab"}, "a/c"), (Folders{"a", "a/c", "ab"})) << "by bytes";
}

TEST(FolderPaths, AnEntryOnlyWhenTheListChanges) {
  auto p = qm_core::model::project::new_project("Folders");
  p.folders = {"A", "B"};
  edit::ChangeList list;
  edit::push_folders_change(list, p, {"A", "B"});
  EXPECT_TRUE(list.empty());
  // The same names in another order count as a change. The entry holds the old list first, then
  // the new one as given.
  edit::push_folders_change(list, p, {"B", "A"});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], edit::Change(ch::FoldersChanged{{"A", "B"}, {"B", "A"}}));
}

}  // namespace edit_folders_test
