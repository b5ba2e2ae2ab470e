/*
 * Gets the list of web font families and ranks it for a search. `search` takes the list from
 * `catalogue`, which supplies folder and address to `catalogue_in`; there the cached and the
 * fetched route both end in `catalogue_entries` over the same row shape, so they yield the same
 * families. Ranking works on pointers into that list and copies the winners out at the end.
 * Failing to get the list is answered as an error text, while a failed cache write is dropped.
 */
#include "tools/fonts/catalogue.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/fonts/folder_lock.hpp"
#include "tools/cloud/web_get.hpp"
#include "tools/fonts/web_fonts.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::fonts {

namespace fs = std::filesystem;
namespace utf8 = qm_core::text::utf8;
using nlohmann::json;

namespace {

const std::string unexpected_answer = "unexpected answer from Google Fonts";

// A missing key, an item that is no object and a stored null all come out as null, so callers need
// only test for the type they want.
json member_or_null(const json& item, const char* key) {
  if (!item.is_object()) return nullptr;
  auto it = item.find(key);
  return it == item.end() ? json(nullptr) : *it;
}

// A file whose time can't be read, such as a missing one, counts as stale, and so does one dated
// in the future. At an age of 604,799 s the file still serves; at 604,800 s it doesn't.
bool fresh(const fs::path& file) {
  std::error_code ec;
  const auto written = fs::last_write_time(file, ec);
  if (ec) return false;
  const auto age = fs::file_time_type::clock::now() - written;
  return age >= fs::file_time_type::duration::zero() && age < catalogue_max_age;
}

// The cache is replaced whole through a file of its own, so a reader never meets half of one
// and two writers never mix their texts; the folder's lock keeps writers of other processes
// from replacing it at the same moment. A lock that can't be had counts as a failed write.
void write_cache(const fs::path& file, const std::string& text) {
  auto shared = FolderLock::take(file.parent_path(), catalogue_lock_name);
  if (!shared) return;
  // The process id tells processes apart and the counter tells writes within one process apart, as
  // in ".catalog.json.4242-0.part".
  static std::atomic<unsigned> serial{0};
  const fs::path part = file.parent_path() / fmt::format(".{}.{}-{}.part", file.filename().string(),
                                                         ::getpid(), serial++);
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffered text, so a full disk shows in the stream's state before the
    // test below rather than after the rename.
    out.close();
    if (!out) {
      std::error_code ec;
      fs::remove(part, ec);
      return;
    }
  }
  std::error_code ec;
  // Both paths are in one folder, so the new file takes the old one's place in a single step; on
  // failure the old cache stays.
  fs::rename(part, file, ec);
  if (ec) fs::remove(part, ec);
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<CatalogueFamily> catalogue_entry(const json& item) {
  const json name = member_or_null(item, "name");
  if (!name.is_string()) return std::nullopt;
  CatalogueFamily f;
  f.name = name.get<std::string>();
  if (const json c = member_or_null(item, "category"); c.is_string())
    f.category = c.get<std::string>();
  const json p = member_or_null(item, "popularity");
  // Parsed non-negative integers are unsigned in nlohmann's JSON; the second branch takes values
  // built from signed ints. A fraction, a negative number or a text leaves 9999.
  if (p.is_number_unsigned()) {
    f.popularity = static_cast<std::uint32_t>(p.get<std::uint64_t>());
  } else if (p.is_number_integer() && p.get<std::int64_t>() >= 0) {
    f.popularity = static_cast<std::uint32_t>(p.get<std::int64_t>());
  }
  return f;
}

std::vector<CatalogueFamily> catalogue_entries(const json& items) {
  std::vector<CatalogueFamily> out;
  if (!items.is_array()) return out;
  for (const json& item : items)
    if (auto f = catalogue_entry(item)) out.push_back(std::move(*f));
  return out;
}

// The service's "family" becomes "name", the key `catalogue_entry` reads. A row without a usable
// name is kept here and dropped by that reader.
json catalogue_family_rows(const json& service_items) {
  json rows = json::array();
  if (!service_items.is_array()) return rows;
  for (const json& item : service_items) {
    json row = json::object();
    row["category"] = member_or_null(item, "category");
    row["name"] = member_or_null(item, "family");
    row["popularity"] = member_or_null(item, "popularity");
    rows.push_back(std::move(row));
  }
  return rows;
}

std::expected<std::vector<CatalogueFamily>, std::string> catalogue_in(const fs::path& folder,
                                                                      const std::string& address) {
  const fs::path cache = folder / "catalog.json";
  if (fresh(cache)) {
    std::ifstream in(cache, std::ios::binary);
    if (!in) return std::unexpected(std::error_code(errno, std::generic_category()).message());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::unexpected(std::make_error_code(std::errc::io_error).message());
    try {
      return catalogue_entries(json::parse(text));
    } catch (const json::exception& e) {
      return std::unexpected(std::string(e.what()));
    }
  }
  auto run =
      web::get({.address = address, .max_redirects = 10, .max_time = std::chrono::seconds(60)});
  if (!run) return std::unexpected("couldn't reach Google Fonts: " + run.error());
  const std::string text = utf8::lossy(run->body);
  // Parsing starts at the first brace, which skips a guard such as )]}' ahead of the object. Text
  // after the object would still fail the parse.
  const std::size_t brace = text.find('{');
  if (brace == std::string::npos) return std::unexpected(unexpected_answer);
  json answer;
  try {
    answer = json::parse(std::string_view(text).substr(brace));
  } catch (const json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  const json list = member_or_null(answer, "familyMetadataList");
  if (!list.is_array()) return std::unexpected(unexpected_answer);
  const json rows = catalogue_family_rows(list);
  write_cache(cache, dispatch::compact_json(rows));
  return catalogue_entries(rows);
}

std::expected<std::vector<CatalogueFamily>, std::string> catalogue() {
  auto folder = ensure_fonts_dir();
  if (!folder) return std::unexpected(std::move(folder.error()));
  return catalogue_in(*folder, font_service().catalogue_address);
}

// The tests run from strictest to loosest, as an equal name also starts with the query and
// contains it. For "inter", the name "inter" gives 0, "inter tight" 1 and "printer" 2. The empty
// query comes first because every name starts with it and would otherwise score 1.
std::optional<int> font_match_score(std::string_view lower_name, std::string_view lower_query) {
  if (lower_query.empty()) return 3;
  if (lower_name == lower_query) return 0;
  if (lower_name.starts_with(lower_query)) return 1;
  if (lower_name.find(lower_query) != std::string_view::npos) return 2;
  return std::nullopt;
}

// The matches point into `families`, which must outlive them and stay unchanged meanwhile.
std::vector<FontMatch> category_filtered_matches(const std::vector<CatalogueFamily>& families,
                                                 const std::optional<std::string>& category,
                                                 std::string_view lower_query) {
  std::vector<FontMatch> out;
  for (const CatalogueFamily& f : families) {
    if (category && !ascii_equal_ignoring_case(f.category, *category)) continue;
    if (auto level = font_match_score(text::lower(f.name), lower_query))
      out.push_back({*level, &f});
  }
  return out;
}

std::vector<CatalogueFamily> search_families(const std::vector<CatalogueFamily>& families,
                                             std::string_view query,
                                             const std::optional<std::string>& category,
                                             std::size_t limit) {
  const std::string q = text::lower(utf8::trim_white_space(query));
  std::vector<FontMatch> kept = category_filtered_matches(families, category, q);
  // The level outranks popularity: a prefix match at position 900 comes before a mere containing
  // match at position 5. With an empty query every level is 3, so popularity alone decides; ties
  // keep catalogue order.
  std::stable_sort(kept.begin(), kept.end(), [](const FontMatch& a, const FontMatch& b) {
    if (a.level != b.level) return a.level < b.level;
    return a.family->popularity < b.family->popularity;
  });
  std::vector<CatalogueFamily> out;
  for (std::size_t i = 0; i < kept.size() && i < limit; ++i) out.push_back(*kept[i].family);
  return out;
}

std::expected<std::vector<CatalogueFamily>, std::string> search(
    std::string_view query, const std::optional<std::string>& category, std::size_t limit) {
  auto families = catalogue();
  if (!families) return std::unexpected(std::move(families.error()));
  return search_families(*families, query, category, limit);
}

}  // namespace qm_mcp::fonts
