/*
 * Answers two tools for shorts and builds the schema entries that announce them. One suggests
 * parts of the open project and changes nothing; the other turns a short into a separate project
 * and writes it to the library folder. Both read the project inside a host.with_project callback,
 * carry the result out through a captured local, and build their answer once the callback has
 * returned. Failures come back as plain message strings.
 */
#include "tools/shorts/shorts_tools.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "qm/core/commands/short_project.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/logic/shorts_suggest.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/library/package/package.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/json_access.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::shorts_tools {

namespace rec = qm_core::rec;
using nlohmann::json;
using qm_core::ClipId;
using qm_core::Time;
using qm_core::model::clip::Clip;
using qm_core::model::project::Project;
namespace shorts = qm_core::model::shorts;

// The unnamed pointer only selects the overload and is not read. Both tables are static because
// desc refers to fields and the caller receives a reference to desc.
const rec::RecordDesc& describe(const SuggestOptions*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&SuggestOptions::count>("count", rec::defaulted, "How many to suggest."),
      rec::field<&SuggestOptions::min_length>("min_length", rec::defaulted,
                                              "Shortest, in microseconds."),
      rec::field<&SuggestOptions::max_length>("max_length", rec::defaulted,
                                              "Longest, in microseconds."),
  };
  static constexpr rec::RecordDesc desc{"SuggestOptions", fields, "Options of a suggestion run.",
                                        "qm_mcp::shorts_tools::SuggestOptions"};
  return desc;
}

std::expected<Project, std::string> detach_short(const Project& project,
                                                 const qm_core::ShortId& id) {
  const shorts::Short* s = project.timeline.find_short(id);
  if (!s) return std::unexpected(std::string("no short with that id"));
  // One piece of non-zero length is enough to go on. A short with an empty piece list fails here
  // too, as none_of is true for an empty range.
  if (std::ranges::none_of(s->pieces,
                           [](const shorts::ShortPiece& p) { return p.range.start < p.range.end; }))
    return std::unexpected(std::string("that short has no pieces to detach"));
  auto made = qm_core::commands::shorts::short_to_project(project, id);
  if (!made) return std::unexpected(made.error().message());
  // Falls back on the source title, so a short without one, cut from "Talk", is named "Talk
  // (short)".
  if (made->metadata.title.empty()) made->metadata.title = project.metadata.title + " (short)";
  return std::move(*made);
}

Answer shorts_suggest(ToolHost& host, const json& args) {
  // Starts from the defaults, in microseconds (15'000'000 is 15 s), and lays the caller's values
  // over them unconverted, so from_tree is what reports a value of the wrong type. Other keys in
  // args are ignored.
  json options = json::object();
  options["count"] = 5;
  options["min_length"] = 15'000'000;
  options["max_length"] = 60'000'000;
  for (const char* key : {"count", "min_length", "max_length"})
    if (const json* given = tools::member(args, key)) options[key] = *given;
  auto read = rec::from_tree<SuggestOptions>(options);
  if (!read) return std::unexpected(std::move(read.error().message));
  json list;
  // The null answer only signals success; the suggestions leave through `list`.
  auto ran = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    qm_core::logic::shorts_suggest::SuggestRequest request;
    request.count = read->count;
    request.min_length = read->min_length;
    request.max_length = read->max_length;
    list = rec::to_tree(qm_core::logic::shorts_suggest::suggest(d.project(), request));
    return json(nullptr);
  });
  if (!ran) return std::unexpected(std::move(ran.error()));
  // A list that is still null becomes an empty array, so the caller gets an array in either case.
  if (list.is_null()) list = json::array();
  return dispatch::json_text_result(list);
}

Answer short_detach(ToolHost& host, const json& args) {
  const json* given = tools::member(args, "short_id");
  if (!given) return std::unexpected(std::string("short_id is required"));
  auto id = rec::from_tree<qm_core::ShortId>(*given);
  if (!id) return std::unexpected(std::string("short_id is not a short's id"));
  // Three outcomes need telling apart: the outer optional is empty if the callback did not run,
  // the inner expected holds an error if the short could not be detached, and otherwise it holds
  // the new project.
  std::optional<std::expected<Project, std::string>> detached;
  auto ran = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    detached = detach_short(d.project(), *id);
    return json(nullptr);
  });
  if (!ran) return std::unexpected(std::move(ran.error()));
  if (!detached) return std::unexpected(std::string("no project"));
  if (!*detached) return std::unexpected(std::move(detached->error()));
  // The package is written from the detached project after the callback has ended, so the open
  // document is not in use during the file work.
  auto path = qm_library::package::create_project_package(host.library_folder(), **detached);
  if (!path) return std::unexpected(path.error().message());
  return dispatch::json_text_result(
      json{{"path", path->string()}, {"title", (*detached)->metadata.title}});
}

// No property is marked required because shorts_suggest fills in what is left out. The 15–60 s in
// the text repeats the defaults set there, so change them together.
json shorts_suggest_entry() {
  json p = json::object();
  p["count"] = json{{"type", "integer"}, {"minimum", 1}, {"maximum", 20}};
  p["min_length"] = json{{"type", "integer"}};
  p["max_length"] = json{{"type", "integer"}};
  return tools::tool_entry(
      "shorts_suggest",
      "Read-only. Suggests parts of the video to make shorts of, from the transcript (no model, "
      "no key): each starts and ends on a sentence, lasts min_length–max_length (µs, default "
      "15–60 s), and is scored 0–100 by how it opens (a question, a quick first line), how "
      "dense the speech is, how cleanly it ends and how few fillers it has. Skips what is "
      "already a short. Returns [{range, title, score, reasons}], in time order; make the ones "
      "you want with short_add. Needs a transcript (transcribe first).",
      json{{"type", "object"}, {"properties", std::move(p)}});
}

// The schema marks short_id as required, and short_detach checks for it again itself.
json short_detach_entry() {
  return tools::tool_entry(
      "short_detach",
      "Makes a short its own project, for a cut of its own (different layers or effects): its "
      "pieces end to end, in its shape, framed, captioned and titled as the short shows them, "
      "saved in the library. The open project keeps its short. Returns the new project's path "
      "(project_open it to edit it).",
      json{{"type", "object"},
           {"properties", {{"short_id", {{"type", "string"}}}}},
           {"required", json::array({"short_id"})}});
}

}  // namespace qm_mcp::shorts_tools
