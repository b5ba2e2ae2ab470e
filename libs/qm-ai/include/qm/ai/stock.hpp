// One photo or video the stock search found, and the credit list kept beside the stock
// downloads ("credits.json"): each saved file's name paired with the item it came from, so every
// saved file keeps its author's credit.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/core/rec/api.hpp"

namespace qm_ai::stock {

enum class StockKind : std::uint8_t { photo, video };

struct StockItem {
  std::uint64_t id = 0;
  StockKind kind = StockKind::photo;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string title{};
  std::string by{};      // the author, shown as the credit
  std::string by_url{};  // the author's page
  std::string url{};     // the item's own page
  std::string preview{};
  std::optional<std::uint32_t> seconds{};  // a video's length in whole seconds
  // The media file a download fetches; read when given, never written.
  std::string file{};
  bool operator==(const StockItem&) const = default;
};

const qm_core::rec::EnumDesc& describe(const StockKind*);
const qm_core::rec::RecordDesc& describe(const StockItem*);

// A saved file's name (without folder) and the item it came from, in the order they were added.
using Credit = std::pair<std::string, StockItem>;
using CreditList = std::vector<Credit>;

// The whole text of the credit list, two-space indented; "[]" when empty.
std::string write_credits(const CreditList& credits);
// All or nothing: one entry that can't be read fails the list.
std::expected<CreditList, qm_core::rec::ReadError> read_credits(std::string_view text);

}  // namespace qm_ai::stock
