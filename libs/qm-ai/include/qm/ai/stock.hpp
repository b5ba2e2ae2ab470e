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

#include <filesystem>

#include "qm/ai/cloud.hpp"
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
  // The media file a download fetches; read when given, never written.
  std::string file{};
  std::optional<std::uint32_t> seconds{};  // a video's length in whole seconds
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

// One page of a stock search.
struct StockPage {
  std::vector<StockItem> items{};
  std::uint64_t total = 0;
  bool more = false;
};

// The words of a stock page's last path segment: the pieces between "-" that hold a character
// other than an ASCII digit (so the page's number and empty pieces go), as views into `text`.
std::vector<std::string_view> slug_words(std::string_view text);
// The title of a stock item without one of its own, from its page's address: the slug words
// joined with spaces, the first letter upper-cased.
std::string title_from_page(std::string_view url);

// The Pexels API host: QM_PEXELS_API_URL when set, else Pexels' own.
std::string pexels_api();
bool stock_key_available();

// The query trimmed (blank: "say what to look for"); page 0 as 1; the page size kept to 1..80;
// the orientation sent only when it is "square", "portrait" or "landscape".
std::expected<StockPage, cloud::CloudError> stock_search_page(
    std::string_view query, StockKind kind, const std::optional<std::string>& orientation,
    std::uint32_t page, std::uint32_t per_page);
// One photo or video by its id.
std::expected<StockItem, cloud::CloudError> stock_item(std::uint64_t id, StockKind kind);
// The item's file saved in `folder` as "pexels-{author}-{id}.jpg|mp4", its credit added to the
// folder's "credits.json".
std::expected<std::filesystem::path, cloud::CloudError> stock_download(
    const StockItem& item, const std::filesystem::path& folder);

}  // namespace qm_ai::stock
