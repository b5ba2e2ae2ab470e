// Entries keyed by a path of names (outermost first), listed as a tree.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qm_core::model {

struct TreeEntry {
  std::vector<std::string> path;
  std::uint32_t depth = 0;  // the path's length
  std::string name;         // what the listing shows
  std::uint64_t value = 0;
};

struct TreeItem {
  std::string name;
  std::uint64_t value = 0;
  std::uint32_t depth = 0;
  bool operator==(const TreeItem&) const = default;
};

// Depth first, in pre-order: the entries of depth 1 in stored order, each followed directly by
// its descendants (entries one deeper whose path begins with its path, in stored order), and so
// on down. Appended to `out`.
void list_tree_preorder(std::span<const TreeEntry> entries, std::vector<TreeItem>& out);

}  // namespace qm_core::model
