// Emoji picture packs ("QME1"): a head, an index of named entries and a data area. The look
// packs in the emoji folder and the moving-emoji pack carried in the program share the form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qm_core::catalog {

struct QmeEntry {
  std::uint32_t offset = 0;  // from the start of the data area
  std::uint32_t length = 0;
  bool operator==(const QmeEntry&) const = default;
};

struct QmeIndex {
  std::unordered_map<std::string, QmeEntry> entries;
  std::size_t data_start = 0;  // 12 + the index length

  // The index of a pack; `bytes` holds at least the head and the whole index. None when the
  // head or any entry is damaged: a pack with one bad entry counts as missing. A repeated name
  // is won by the later entry.
  static std::optional<QmeIndex> parse(std::string_view bytes);

  // The stored bytes of an entry of `pack` (the whole container), or none when the name is not
  // listed or the entry reaches past the end of the pack.
  std::optional<std::string_view> stored(std::string_view pack, std::string_view name) const;
};

// The 12-byte head says how long the index is; none for a head that is not a pack's.
std::optional<std::size_t> qme_index_length(std::string_view head);

// Brotli-decompressed bytes that form UTF-8 text; none for a damaged stream or other bytes.
std::optional<std::string> brotli_text(std::string_view compressed);
std::optional<std::string> brotli_bytes(std::string_view compressed);
std::string brotli_pack(std::string_view bytes);

// A pack of the entries in order, their bytes stored as given (callers compress them first
// where the pack's readers expect Brotli).
std::string pack_emoji_entries(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace qm_core::catalog
