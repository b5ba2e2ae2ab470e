/*
 * Turns a project diff into one before-and-after picture and puts it into the tool's answer.
 * diff_moments picks the times from the diff's clip lists, diff_frames_jpeg renders both project
 * states at each time and lays the tiles out in a sheet, and add_diff_frames rebuilds the answer
 * around the finished bytes. An absent picture travels through as nullopt and leaves the text
 * answer as it was.
 */
#include "tools/revision/diff_frames.hpp"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/watch/inspect.hpp"

namespace qm_mcp::revision {

using nlohmann::json;
namespace inspect = watch::inspect;

namespace {

constexpr std::uint32_t frame_width = 320;
constexpr std::size_t most_moments = 4;

std::optional<std::int64_t> whole(const json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(u);
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::int64_t> diff_moments(const json& diff) {
  std::vector<std::int64_t> out;
  if (!diff.is_object()) return out;
  for (const char* list : {"changed", "added", "removed"}) {
    auto it = diff.find(list);
    if (it == diff.end() || !it->is_array()) continue;
    for (const json& entry : *it) {
      if (!entry.is_object()) continue;
      auto s = entry.find("start_us");
      auto e = entry.find("end_us");
      if (s == entry.end() || e == entry.end()) continue;
      const auto start = whole(*s), end = whole(*e);
      if (!start || !end) continue;
      // Halved apart so that the sum can't overflow; the difference of two 64-bit values can,
      // so it is taken in unsigned arithmetic and truncated toward zero like the quotient.
      const auto span = static_cast<std::uint64_t>(*end) - static_cast<std::uint64_t>(*start);
      const bool backwards = *end < *start;
      const std::uint64_t half = backwards ? (0 - span) / 2 : span / 2;
      // Example: 10 to 20 gives span 10, half 5 and 15. Backwards, 20 to 10, the span wraps, 0 -
      // span brings back 10, and 20 - 5 is 15 again.
      const std::int64_t mid =
          backwards ? static_cast<std::int64_t>(static_cast<std::uint64_t>(*start) - half)
                    : static_cast<std::int64_t>(static_cast<std::uint64_t>(*start) + half);
      out.push_back(mid);
    }
  }
  // The order of steps matters: unique only drops neighbours, so equal midpoints must be sorted
  // together first, and the cut then keeps the earliest ones.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  if (out.size() > most_moments) out.resize(most_moments);
  return out;
}

std::optional<std::vector<std::uint8_t>> diff_frames_jpeg(
    ToolHost& host, const qm_core::model::project::Project& earlier,
    const qm_core::model::project::Project& later, const json& diff) {
  const std::vector<std::int64_t> moments = diff_moments(diff);
  if (moments.empty()) return std::nullopt;
  std::vector<inspect::SheetTile> tiles;
  for (const std::int64_t at : moments) {
    // Earlier before later: the sheet is made with 2 columns, so this order is what puts the
    // earlier state on the left.
    for (const auto* project : {&earlier, &later}) {
      auto jpeg = host.render_project_frame(*project, qm_core::Time{at}, frame_width);
      // One frame that fails gives up the whole sheet, since a missing tile would shift the later
      // ones into the wrong column.
      if (!jpeg) return std::nullopt;
      auto picture = inspect::decode_jpeg(*jpeg);
      if (!picture) return std::nullopt;
      tiles.push_back({inspect::seconds_label(at), std::move(*picture)});
    }
  }
  const inspect::RgbPicture sheet = inspect::contact_sheet(tiles, 2);
  return inspect::frame_jpeg(sheet);
}

void add_diff_frames(json& result, json& diff, std::optional<std::vector<std::uint8_t>> jpeg) {
  if (!jpeg) return;
  // The note goes into the diff first because the result's text is made again from it; the picture
  // is then put in front of that text.
  diff["frames"] = diff_frames_note;
  result = dispatch::json_text_result(diff);
  json picture = json::object();
  picture["type"] = "image";
  picture["data"] = inspect::base64_encode(*jpeg);
  picture["mimeType"] = "image/jpeg";
  result["content"].insert(result["content"].begin(), std::move(picture));
}

}  // namespace qm_mcp::revision
