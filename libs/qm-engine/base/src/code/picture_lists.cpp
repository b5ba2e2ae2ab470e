/*
 * Rewrites a comma-separated list of picture paths so that local files are named by their stored
 * copies. An item qualifies when it is an absolute path that exists and lies outside the code
 * cache. Other items, and those that couldn't be stored, keep their text without the white space
 * around it. A list where nothing qualifies comes back exactly as given.
 */
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "qm/core/text/utf8.hpp"
#include "qm/engine/code/code_cache.hpp"

namespace qm_engine::code {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view file_scheme = "file://";

// The path's parts, without the empty and "." ones repeated or trailing separators leave.
std::vector<fs::path> parts(const fs::path& path) {
  std::vector<fs::path> out;
  for (const fs::path& part : path)
    if (!part.empty() && part != ".") out.push_back(part);
  return out;
}

// Whether `path` is `folder` or lies inside it, part by whole part.
bool lies_in(const fs::path& path, const fs::path& folder) {
  // Whole parts are compared, so /a/bc isn't inside /a/b although its text starts the same.
  const auto inner = parts(path);
  const auto outer = parts(folder);
  if (outer.size() > inner.size()) return false;
  for (std::size_t i = 0; i < outer.size(); ++i)
    if (inner[i] != outer[i]) return false;
  return true;
}

struct Item {
  std::string_view trimmed;
  std::string_view path;  // without "file://"
};

// Empty items are kept, so "a,,b" gives three and an empty list gives one. The items are views
// into `list`, which must outlive them.
std::vector<Item> split(std::string_view list) {
  std::vector<Item> items;
  for (std::size_t at = 0;;) {
    const std::size_t comma = list.find(',', at);
    const std::string_view raw =
        list.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
    Item item;
    item.trimmed = qm_core::text::utf8::trim_white_space(raw);
    item.path = item.trimmed;
    if (item.trimmed.size() > 6 && item.trimmed.starts_with(file_scheme))
      item.path.remove_prefix(file_scheme.size());
    items.push_back(item);
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return items;
}

}  // namespace

std::string cache_code_pictures(std::string_view list) {
  const auto cache = code_cache_dir();
  // A path that can't be checked counts as absent. Without a cache folder, any absolute path that
  // exists qualifies.
  const auto qualifies = [&](std::string_view text) {
    const fs::path path(text);
    std::error_code ec;
    if (!path.is_absolute() || !fs::exists(path, ec)) return false;
    return !cache || !lies_in(path, *cache);
  };
  const std::vector<Item> items = split(list);
  bool any = false;
  for (const Item& item : items) any = any || qualifies(item.path);
  if (!any) return std::string(list);

  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    const Item& item = items[i];
    if (qualifies(item.path)) {
      if (auto stored = store_code_picture(fs::path(item.path))) {
        out += *stored;
        continue;
      }
    }
    out += item.trimmed;
  }
  return out;
}

}  // namespace qm_engine::code
