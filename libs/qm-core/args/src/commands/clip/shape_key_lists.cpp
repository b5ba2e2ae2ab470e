/*
 * Copies a list of shape keys with white space trimmed from each path, keeping their order and
 * number and leaving the caller's keys unchanged.
 */
#include "qm/core/commands/clip/shape_key_lists.hpp"

#include <string>

#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::clip::shape_morph {

std::vector<ShapeKey> trimmed_shape_keys(std::span<const ShapeKey> keys) {
  std::vector<ShapeKey> out;
  out.reserve(keys.size());
  for (const ShapeKey& key : keys) {
    ShapeKey copy = key;
    // A path of nothing but white space becomes empty, yet its key stays in the list.
    copy.path = std::string(text::utf8::trim_white_space(key.path));
    out.push_back(std::move(copy));
  }
  return out;
}

}  // namespace qm_core::commands::clip::shape_morph
