/*
 * Searches Pexels for stock photos and videos and puts a chosen one on the timeline. The two tools
 * are linked only by the id and kind that the caller carries from a search result to stock_add,
 * which looks the item up again, downloads it, makes a media entry for the file and applies import
 * and placement together. Arguments are checked before any request is made, and each failure
 * returns at once as text. The two entry functions describe the arguments to the caller, so their
 * limits and defaults have to match what the tools do.
 */
#include "tools/cloud/stock_tools.hpp"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "qm/ai/stock.hpp"
#include "qm/core/commands/clip/clip_add_from_media.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/app_folders.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/cloud/generate_steps.hpp"
#include "tools/findings/scope_stock.hpp"
#include "tools/json_access.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::generate {

using nlohmann::json;
using qm_ai::stock::StockKind;

namespace {

// A non-negative whole number, else none.
std::optional<std::uint64_t> count(const json& args, const char* key) {
  // A fraction, even 2.0, is not an integer to the JSON library and gives none. Integers may be
  // stored signed or unsigned, so both forms are handled, and the sign is tested before the cast
  // because -1 would turn into a huge number.
  const json* v = tools::member(args, key);
  if (!v || !v->is_number_integer()) return std::nullopt;
  if (v->is_number_unsigned()) return v->get<std::uint64_t>();
  if (v->get<std::int64_t>() < 0) return std::nullopt;
  return static_cast<std::uint64_t>(v->get<std::int64_t>());
}

// Keeps negative numbers, unlike count(). An unsigned value too large for the signed type is held
// at its maximum, where a plain cast would make it negative.
std::optional<std::int64_t> whole(const json& args, const char* key) {
  const json* v = tools::member(args, key);
  if (!v || !v->is_number_integer()) return std::nullopt;
  if (v->is_number_unsigned())
    return static_cast<std::int64_t>(std::min<std::uint64_t>(v->get<std::uint64_t>(), INT64_MAX));
  return v->get<std::int64_t>();
}

// Holds a large value at 4,294,967,295 where a plain cast would wrap: 4,294,967,297 would become
// 1.
std::uint32_t u32(std::uint64_t v) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

// Needs nothing from the project, so the host is left unnamed.
Answer stock_search(ToolHost&, const json& args) {
  const std::string* query = tools::text_member(args, "query");
  if (!query) return std::unexpected(std::string("say what to look for in `query`"));
  auto kind = read_stock_kind(args);
  if (!kind) return std::unexpected(kind.error());
  std::optional<std::string> orientation;
  if (const std::string* o = tools::text_member(args, "orientation")) orientation = *o;
  // A missing, negative or fractional number counts as not given: a page of -3 becomes 1. For
  // `per_page` the cap comes after the default, so 100 becomes 40.
  const std::uint32_t page = u32(count(args, "page").value_or(1));
  const std::uint32_t per_page =
      u32(std::min<std::uint64_t>(count(args, "per_page").value_or(15), 40));
  auto found = qm_ai::stock::stock_search_page(*query, *kind, orientation, page, per_page);
  if (!found) return std::unexpected(found.error().text());
  return dispatch::text_result(findings::stock_page_json(*found).dump());
}

Answer stock_add(ToolHost& host, const json& args) {
  const auto id = count(args, "id");
  if (!id) return std::unexpected(std::string("give the `id` from stock_search"));
  auto kind = read_stock_kind(args);
  if (!kind) return std::unexpected(kind.error());
  auto item = qm_ai::stock::stock_item(*id, *kind);
  if (!item) return std::unexpected(item.error().text());
  auto saved = qm_ai::stock::stock_download(*item, videos_dir() / "Stock");
  if (!saved) return std::unexpected(saved.error().text());
  // JSON text has to be valid UTF-8, so the path that is reported is cleaned up, while the import
  // below uses the real path in `saved`.
  const std::string path = qm_core::text::utf8::lossy(saved->native());
  const std::int64_t start = read_start(args).value_or(0);
  auto entry = media_for_file(host, *saved);
  if (!entry) return std::unexpected(std::move(entry.error()));
  // In microseconds. Both branches raise a short, zero or negative length to 500,000, half a
  // second, so 200,000 becomes 500,000.
  const auto asked = whole(args, "duration");
  qm_core::commands::clip::clip_add_from_media::ClipAddFromMedia place;
  place.media_id = entry->id;
  place.start = qm_core::Time{start};
  place.fit = qm_core::model::clip::ImageFit::cover;
  place.label = item->title;
  if (*kind == StockKind::video) {
    place.track = qm_core::model::clip::TrackKind::Broll;
    place.volume = 0.0f;
    // Left unset when no length was asked for, so the video plays its own length; a photo has none
    // and needs the 3,000,000 default below.
    if (asked) place.duration = qm_core::Time{std::max<std::int64_t>(*asked, 500'000)};
  } else {
    place.track = qm_core::model::clip::TrackKind::Images;
    place.duration = qm_core::Time{asked ? std::max<std::int64_t>(*asked, 500'000) : 3'000'000};
    place.rect = whole_canvas();
  }
  // The import has to come first, since the clip refers to the media entry by its id. Both go in
  // one call, which makes them a single undo step.
  const qm_core::commands::CommandCall commands[] = {media_import(*entry), std::move(place)};
  // The extra object carries the file and the photographer's credit into the answer, so the caller
  // can name the source without another search.
  return apply_edits(host, "Add stock", commands,
                     json{{"file", path},
                          {"credit",
                           {{"by", item->by},
                            {"by_url", item->by_url},
                            {"url", item->url},
                            {"source", "Pexels"}}}});
}

json stock_search_entry() {
  json p = json::object();
  p["query"] = json{{"type", "string"}};
  p["kind"] = json{{"type", "string"},
                   {"enum", json::array({"photo", "video"})},
                   {"description", "Default photo."}};
  p["orientation"] =
      json{{"type", "string"}, {"enum", json::array({"landscape", "portrait", "square"})}};
  p["page"] = json{{"type", "integer"}, {"minimum", 1}};
  // The maximum and the default repeat the numbers in stock_search, which applies them whatever
  // this schema says; change them together.
  p["per_page"] =
      json{{"type", "integer"}, {"minimum", 1}, {"maximum", 40}, {"description", "Default 15."}};
  return tools::tool_entry(
      "stock_search",
      "Searches free stock photos or videos on Pexels (free for commercial use, no watermark). "
      "Returns each "
      "result's id, kind, size, title, photographer, preview link and, for video, seconds. Use "
      "concrete subjects "
      "(\"hands typing on a laptop\", \"city street at night\"); `orientation` landscape, portrait "
      "or square to "
      "match the canvas. Add one with stock_add. Pexels asks for credit to the photographer where "
      "possible: "
      "mention it when you list sources.",
      json{{"type", "object"}, {"properties", std::move(p)}, {"required", json::array({"query"})}});
}

json stock_add_entry() {
  json p = json::object();
  p["id"] = json{{"type", "integer"}};
  p["kind"] = json{{"type", "string"}, {"enum", json::array({"photo", "video"})}};
  p["start"] = json{{"type", "integer"}, {"description", "µs (default 0)."}};
  // The 3 s named here and in the tool text is the 3,000,000 in stock_add. The half-second minimum
  // is not mentioned, so a shorter request is lengthened without notice.
  p["duration"] = json{
      {"type", "integer"},
      {"description", "µs a photo stays (default 3 s); a video plays its length unless given."}};
  return tools::tool_entry("stock_add",
                           "Downloads a Pexels photo or video from stock_search (once; Quillmont › "
                           "Stock keeps it with its "
                           "photographer's credit), imports it and places it at `start`: a photo "
                           "full-frame on the images track for "
                           "`duration` (default 3 s), a video on the B-roll track, muted. Returns "
                           "the clip id, file and credit.",
                           json{{"type", "object"},
                                {"properties", std::move(p)},
                                {"required", json::array({"id", "kind"})}});
}

}  // namespace qm_mcp::generate
