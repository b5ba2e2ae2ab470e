/*
 * Checks the arguments of two tools and hands the work on: proxies to the host, LUTs to the
 * library's store. One record description both parses the proxy arguments and yields their schema,
 * so the two can't drift apart. A LUT's path is resolved and its ending checked before the open
 * project's path is asked for.
 */
#include "tools/media/media_intake.hpp"

#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

#include "qm/core/rec/api.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/library/luts/lut_store.hpp"
#include "qm/mcp/tools/app_folders.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/json_access.hpp"
#include "tools/safe_path/safe_path.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::media_tools {

namespace rec = qm_core::rec;
namespace fs = std::filesystem;
using nlohmann::json;

// The pointer only selects this overload and is never read. Both tables are static because the
// returned reference, and the field list inside it, must outlive the call.
const rec::RecordDesc& describe(const MediaProxyRemake*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&MediaProxyRemake::media_ids>(
          "media_ids", rec::required, "The videos (media ids from project_get), at least one."),
  };
  static constexpr rec::RecordDesc desc{
      "MediaProxyRemake", fields,
      "Makes the proxies of these videos again: one that failed, one stuck being made, or\n"
      "one that looks wrong. The old proxy and its sound copy are thrown away and each is\n"
      "made again from the original, first in the queue. Only footage above 1080p gets a\n"
      "proxy; export always reads the originals.",
      "qm_mcp::media_tools::MediaProxyRemake", rec::record_strict};
  return desc;
}

namespace {

// The path as given when it names something, else with "~" expanded and made plain.
fs::path located(const std::string& text) {
  // An address or a text with a NUL byte gives an empty path, which then fails the `.cube` check.
  // System calls stop at a NUL, so the file opened could differ from the one checked.
  if (safe_path::is_address(text) || text.find('\0') != std::string::npos) return {};
  std::error_code ec;
  // An existing file wins before expansion, so one whose real name starts with "~" can be reached.
  // With the error code, a failed lookup counts as not found instead of throwing.
  if (!text.empty() && fs::exists(fs::path(text), ec)) return fs::path(text);
  return safe_path::expand(text, home_dir()).lexically_normal();
}

// Compares the last five bytes in lower case: "Look.CUBE" passes, "cube" is too short.
bool ends_in_cube(const fs::path& path) {
  std::string s = path.string();
  if (s.size() < 5) return false;
  s = s.substr(s.size() - 5);
  // `tolower` is undefined for negative values, which bytes of non-ASCII names can be where char
  // is signed, hence the unsigned cast.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s == ".cube";
}

}  // namespace

Answer media_proxy_remake(ToolHost& host, const json& args) {
  auto read = rec::from_tree<MediaProxyRemake>(args);
  if (!read) return std::unexpected("arguments: " + read.error().message);
  auto answer = host.media_proxy_remake(rec::to_tree(read->media_ids));
  if (!answer) return answer;
  return dispatch::json_text_result(*answer);
}

Answer lut_import(ToolHost& host, const json& args) {
  const std::string* given = tools::text_member(args, "path");
  if (!given) return std::unexpected(std::string("give the `path` of a .cube file"));
  const fs::path path = located(*given);
  if (!ends_in_cube(path)) return std::unexpected(std::string("a LUT is a .cube file"));
  // Empty when there is no saved project to store the LUT with.
  const auto folder = host.project_path();
  if (!folder)
    return std::unexpected(std::string("open a saved project first, so the LUT can go with it"));
  auto stored = qm_library::assets::import_lut(*folder, path);
  if (!stored) return std::unexpected(stored.error().message());
  return dispatch::json_text_result(rec::to_tree(*stored));
}

json media_proxy_remake_entry() {
  json schema = rec::root_schema<MediaProxyRemake>();
  return tools::tool_entry(
      "media_proxy_remake",
      "Makes the proxies (light 720p copies the preview plays) of these videos again: one that "
      "failed, is stuck being made, or looks wrong. The old proxy and its sound copy are thrown "
      "away and each is made again first in the queue; changes nothing in the project (no undo "
      "step). Videos of 1080p or less get no proxy and are skipped. Answers the ids queued. For "
      "the project in the person's window; app only.",
      std::move(schema));
}

json lut_import_entry() {
  return tools::tool_entry(
      "lut_import",
      "Checks a `.cube` LUT file and saves it with the open project. Returns the LUT to pass to "
      "clip_set_lut or color_layer_add. Changes nothing on the timeline. Refuses a file it can't "
      "fully read and says which line.",
      json{{"type", "object"},
           {"properties", {{"path", {{"type", "string"}, {"description", "The .cube file."}}}}},
           {"required", json::array({"path"})}});
}

}  // namespace qm_mcp::media_tools
