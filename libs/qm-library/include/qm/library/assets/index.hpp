// The library index ".quillmont-library.json": what a file can't say about itself (a category
// and tags per library key) and where files were moved.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/rec/desc.hpp"
#include "qm/library/assets/error.hpp"

namespace qm_library::assets {

inline constexpr std::string_view index_file_name = ".quillmont-library.json";

struct Labels {
  std::optional<std::string> category{};  // normally one of `kinds`; hand-edited texts stay
  std::vector<std::string> tags{};        // normalised, sorted by bytes, no duplicates
  bool operator==(const Labels&) const = default;
};

struct Index {
  std::map<std::string, Labels> items{};       // by library key
  std::map<std::string, std::string> moved{};  // old key → the key it lives under now
  bool operator==(const Index&) const = default;
};

enum class IndexState : std::uint8_t {
  absent,      // no index file: the same as an empty index
  read,
  unreadable,  // a file is there but doesn't read as an index
};

struct IndexRead {
  Index index{};  // empty unless `state` is `read`
  IndexState state = IndexState::absent;
  std::string problem{};  // unreadable: why
};

// An index file that didn't read, moved aside before a new index took its name.
struct KeptIndex {
  std::filesystem::path kept_as;
  std::string problem;
  // One sentence for the person.
  std::string notice() const;
  bool operator==(const KeptIndex&) const = default;
};

IndexRead read_index(const std::filesystem::path& root);
// The index, with a missing or unreadable file read as empty.
Index load_index(const std::filesystem::path& root);
// Replaces the index file in one step (unconditionally: see `relabel` and its siblings for the
// guarded form).
std::expected<void, AssetError> save_index(const std::filesystem::path& root, const Index& index);

// The index file's bytes as they are written.
std::string index_text(const Index& index);

const qm_core::rec::RecordDesc& describe(const Labels*);
const qm_core::rec::RecordDesc& describe(const Index*);

}  // namespace qm_library::assets
