/*
 * Edits the labels that the index holds for library files: one entry point changes category and
 * tags, the other drops entries. Both read the index, change a copy and hand the copy to save_over
 * together with what was read. The files themselves are not touched. Tags go through
 * normalise_tags, whose sorted, duplicate-free result the removal step relies on.
 */
#include "qm/library/assets/relabel.hpp"

#include <algorithm>

#include "assets/index_update.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/library/assets/keys.hpp"
#include "qm/library/assets/kinds.hpp"
#include "qm/library/assets/tags.hpp"

namespace qm_library::assets {

namespace fs = std::filesystem;
namespace rec = qm_core::rec;

// The argument's value is unused; its type alone picks this overload. The tables are static, so
// the returned reference stays valid after the call.
const rec::RecordDesc& describe(const Relabel*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Relabel::category>("category", rec::optional_defaulted,
                                     "One of the asset kinds, or \"auto\" to guess it again.",
                                     rec::skip_none),
      rec::field<&Relabel::tags>("tags", rec::optional_defaulted, "Replaces the tags.",
                                 rec::skip_none),
      rec::field<&Relabel::add_tags>("add_tags", rec::defaulted, "Tags to add.", rec::skip_empty),
      rec::field<&Relabel::remove_tags>("remove_tags", rec::defaulted, "Tags to remove.",
                                        rec::skip_empty),
  };
  static constexpr rec::RecordDesc desc{"Relabel", fields,
                                        "A change to the category and tags of library files.",
                                        "qm_library::assets::Relabel"};
  return desc;
}

namespace {

std::string kind_list() {
  std::string out;
  for (std::string_view k : kinds) {
    if (!out.empty()) out += ", ";
    out += k;
  }
  return out;
}

}  // namespace

IndexSaved relabel(const fs::path& root, std::span<const fs::path> paths, const Relabel& request) {
  // Checked before the index is read, so an unknown category changes nothing.
  if (request.category && *request.category != "auto" && !is_kind(*request.category))
    return std::unexpected(
        AssetError::message("unknown category " + *request.category + "; one of " + kind_list()));
  const IndexRead loaded = read_index(root);
  Index index = loaded.index;
  const std::vector<std::string> add = normalise_tags(request.add_tags);
  const std::vector<std::string> remove = normalise_tags(request.remove_tags);
  for (const fs::path& path : paths) {
    auto key = relative_key(root, path);
    if (!key) return std::unexpected(AssetError::message(std::move(key.error())));
    // Creates an empty entry when the file has none; the end of the loop drops it again if it
    // stays empty.
    Labels& entry = index.items[*key];
    if (request.category) {
      if (*request.category == "auto")
        entry.category.reset();
      else
        entry.category = *request.category;
    }
    if (request.tags) entry.tags = normalise_tags(*request.tags);
    std::vector<std::string> tags = entry.tags;
    // Order matters: replace, then add, then remove, so a tag both added and removed ends up
    // absent. Tags {a, b} with add {c} and remove {a, c} leave {b}.
    tags.insert(tags.end(), add.begin(), add.end());
    std::erase_if(tags, [&](const std::string& t) {
      // The binary search needs `remove` sorted and in the same normal form as the tags, which
      // normalise_tags provides.
      return std::binary_search(remove.begin(), remove.end(), t);
    });
    entry.tags = normalise_tags(tags);
    if (!entry.category && entry.tags.empty()) index.items.erase(*key);
  }
  return save_over(root, loaded, index);
}

IndexSaved forget(const fs::path& root, std::span<const fs::path> paths) {
  const IndexRead loaded = read_index(root);
  Index index = loaded.index;
  const std::size_t before = index.items.size();
  // A path without a key is skipped here, whereas relabel stops at one and saves nothing.
  for (const fs::path& path : paths)
    if (auto key = relative_key(root, path)) index.items.erase(*key);
  // No entry went away, so the index is not written.
  if (index.items.size() == before) return std::optional<KeptIndex>{};
  return save_over(root, loaded, index);
}

}  // namespace qm_library::assets
