// The web font catalogue: the service's family list reduced to name, category and popularity,
// cached as "catalog.json" in the fonts folder for seven days, and searched by name with the
// most used families first.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm_mcp::fonts {

struct CatalogueFamily {
  std::string name;
  std::string category;             // empty when the service gives none
  std::uint32_t popularity = 9999;  // position in the popularity order; lower is more used
  bool operator==(const CatalogueFamily&) const = default;
};

// One family of the cached list; none when its "name" is not a text.
std::optional<CatalogueFamily> catalogue_entry(const nlohmann::json& item);
// The usable families of a cached list, in order; anything but an array gives none.
std::vector<CatalogueFamily> catalogue_entries(const nlohmann::json& items);
// The service's family items reduced to {"category", "name", "popularity"}, values copied as
// they are (null when missing).
nlohmann::json catalogue_family_rows(const nlohmann::json& service_items);

// How long a cached catalogue is used before it is fetched again.
inline constexpr std::chrono::seconds catalogue_max_age{604'800};

// The catalogue from the cache in `folder` while it is fresh, else fetched from `address`.
std::expected<std::vector<CatalogueFamily>, std::string> catalogue_in(
    const std::filesystem::path& folder, const std::string& address);
std::expected<std::vector<CatalogueFamily>, std::string> catalogue();

// Match level of a lower-case name for a trimmed, lower-case query: 0 equal, 1 starts with,
// 2 contains, 3 for an empty query; none when the name doesn't match.
std::optional<int> font_match_score(std::string_view lower_name, std::string_view lower_query);
struct FontMatch {
  int level = 3;
  const CatalogueFamily* family = nullptr;
};
// The families of the category (ASCII case ignored; every family without one) that match the
// query, with their match level, in catalogue order.
std::vector<FontMatch> category_filtered_matches(const std::vector<CatalogueFamily>& families,
                                                 const std::optional<std::string>& category,
                                                 std::string_view lower_query);
// Families of the category (ASCII case ignored) that match the query, by match level and then
// popularity; the first `limit`.
std::vector<CatalogueFamily> search_families(const std::vector<CatalogueFamily>& families,
                                             std::string_view query,
                                             const std::optional<std::string>& category,
                                             std::size_t limit);
std::expected<std::vector<CatalogueFamily>, std::string> search(
    std::string_view query, const std::optional<std::string>& category, std::size_t limit);

}  // namespace qm_mcp::fonts
