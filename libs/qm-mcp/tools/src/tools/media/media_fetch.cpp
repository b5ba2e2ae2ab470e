/*
 * Fetches the file behind `url` and passes the call on to `media_add` by name, so placement has
 * one implementation. The download must finish first: its error is returned before `media_add`
 * runs.
 */
#include "tools/media/media_fetch.hpp"

#include <nlohmann/json.hpp>

#include "qm/mcp/tools/tool_calls.hpp"
#include "tools/json_access.hpp"
#include "tools/media/fetch_download.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::media_tools {

using nlohmann::json;

Answer media_fetch(ToolHost& host, const json& args) {
  const std::string* url = tools::text_member(args, "url");
  if (!url) return std::unexpected(std::string("url is required"));
  auto saved = fetch::media_fetch_download(*url);
  if (!saved) return std::unexpected(std::move(saved.error()));
  // Copying the arguments carries options such as `track` and `into` across untouched, with `url`
  // still among them. A `path` the caller sent is overwritten below, so the downloaded file is the
  // one placed.
  json forwarded = args.is_object() ? args : json::object();
  forwarded["path"] = std::move(*saved);
  return dispatch::run_tool(host, "media_add", std::move(forwarded));
}

json media_fetch_entry() {
  // The options here are only typed; `media_add` reads them, so an option it gains must be listed
  // here too for callers to see it.
  json p = json::object();
  p["url"] = json{{"type", "string"}};
  p["track"] = json{{"type", "string"}};
  p["start"] = json{{"type", "integer"}};
  p["duration"] = json{{"type", "integer"}};
  p["rect"] = json{{"type", "object"}};
  p["corner_radius"] = json{{"type", "number"}};
  p["fit"] = json{{"type", "string"}};
  p["shadow"] = json{{"type", "object"}};
  p["into"] = json{{"type", "array"}, {"items", {{"type", "string"}}}};
  return tools::tool_entry(
      "media_fetch",
      "Downloads a picture or video from a web address (https; a brand's logo, product shot or "
      "screenshot, up to 40 MB) and places it like media_add (same options, `into` included). "
      "Use PNG, JPG, WebP, GIF or MP4 files \u2014 SVG logos aren't supported; look for a PNG "
      "version or the og:image.",
      json{{"type", "object"}, {"properties", std::move(p)}, {"required", json::array({"url"})}});
}

}  // namespace qm_mcp::media_tools
