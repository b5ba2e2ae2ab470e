/*
 * Picks a music track for a mood and hands it to the music_add tool, whose answer becomes its own.
 * The mood defaults to "minimal", and the project supplies the seed for the pick, so the seed must
 * be read before a track is chosen.
 */
#include "tools/choose/choose.hpp"

#include <string>
#include <vector>

#include "qm/core/edit/document.hpp"
#include "qm/mcp/tools/tool_calls.hpp"
#include "qm/mcp/tools/tool_names.hpp"
#include "tools/choose/facts.hpp"
#include "tools/json_access.hpp"
#include "tools/music/music.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::choose {

using nlohmann::json;

// ---- music_auto ----

Answer music_auto(ToolHost& host, const json& args) {
  const std::string* mood_arg = tools::text_member(args, "mood");
  const std::string mood = text::lower(mood_arg ? *mood_arg : std::string("minimal"));
  std::uint64_t seed = 0;
  if (auto read =
          host.with_project([&](qm_core::edit::Document& d) { return project_seed(d, seed); });
      !read)
    return read;
  const std::vector<std::string> wanted{mood};
  std::optional<std::string> track = music::pick_track(wanted, "track", seed);
  // A mood without a fitting track gets a second try as "minimal" with the same seed; only when
  // that fails too is the error returned.
  if (!track) {
    const std::vector<std::string> fallback{"minimal"};
    track = music::pick_track(fallback, "track", seed);
  }
  if (!track) return std::unexpected(std::string("No music fits. Use music_list."));
  json add = json::object();
  add["id"] = *track;
  add["volume"] = 0.3;
  return dispatch::run_tool(host, tool_names::music_add, std::move(add));
}

}  // namespace qm_mcp::choose
