// Changing the index: relabelling files and forgetting deleted ones.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm/core/rec/desc.hpp"
#include "qm/library/assets/error.hpp"
#include "qm/library/assets/index.hpp"

namespace qm_library::assets {

struct Relabel {
  std::optional<std::string> category{};           // "auto": forget it and guess again
  std::optional<std::vector<std::string>> tags{};  // replaces the tags
  std::vector<std::string> add_tags{};
  std::vector<std::string> remove_tags{};
  bool operator==(const Relabel&) const = default;
};

const qm_core::rec::RecordDesc& describe(const Relabel*);

// Success says whether an index file that didn't read had to be kept aside first.
using IndexSaved = std::expected<std::optional<KeptIndex>, AssetError>;

// Applies `request` to every path; nothing is saved when one of them has no key.
IndexSaved relabel(const std::filesystem::path& root, std::span<const std::filesystem::path> paths,
                   const Relabel& request);

// Drops the entries of files that are gone; writes only when an entry went.
IndexSaved forget(const std::filesystem::path& root, std::span<const std::filesystem::path> paths);

}  // namespace qm_library::assets
