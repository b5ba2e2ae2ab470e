/*
 * Lists tree entries parent first, each followed by its whole subtree, with siblings kept in input
 * order.
 */
#include "qm/core/model/tree_list.hpp"

#include <algorithm>

namespace qm_core::model {

namespace {

void list_under(std::span<const TreeEntry> entries, std::span<const std::string> parent,
                std::vector<TreeItem>& out) {
  for (const TreeEntry& e : entries) {
    // Keeps direct children only; checking the lengths first keeps std::equal inside e.path.
    if (e.depth != parent.size() + 1 || e.path.size() != e.depth ||
        !std::equal(parent.begin(), parent.end(), e.path.begin()))
      continue;
    out.push_back({e.name, e.value, e.depth});
    list_under(entries, e.path, out);
  }
}

}  // namespace

void list_tree_preorder(std::span<const TreeEntry> entries, std::vector<TreeItem>& out) {
  list_under(entries, {}, out);
}

}  // namespace qm_core::model
