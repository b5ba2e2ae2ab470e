/*
 * Answers the tool calls that read a project: notes, guide, summary, validation and skeleton.
 * Whatever needs the project runs in a callback given to `host.with_project`, which sees the
 * Document and hands back JSON or an error; the function then wraps the result as text. A failed
 * read is passed on to the caller except in notes_get, which can answer without a project.
 * project_get carries its text out through a captured variable, since it is written as a string
 * rather than as JSON.
 */
#include <optional>
#include <string_view>

#include <fmt/core.h>

#include "project_tools/arms.hpp"
#include "project_tools/guide_texts.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/mcp/project_tools/project_reads.hpp"
#include "qm/mcp/project_tools/summary.hpp"
#include "qm/mcp/server/protocol.hpp"
#include "qm/mcp/tools/revision.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/taste.hpp"
#include "qm/mcp/tools/caption_styles/style_store.hpp"

namespace qm_mcp::project_tools {

using nlohmann::json;
using qm_core::edit::Document;

Answer notes_get(ToolHost& host) {
  std::string project_part;
  // A failed read isn't an error here: project_part stays empty and the notes from `taste` are
  // still given.
  auto notes = host.with_project(
      [](Document& d) -> Answer { return json(project_reads::project_notes_text(d.project())); });
  if (notes && notes->is_string()) project_part = notes->get<std::string>();

  std::string joined;
  for (const std::string& part : {taste::notes_text(host), project_part}) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += "\n";
    joined += part;
  }
  return dispatch::text_result(joined.empty() ? std::string("No notes yet.") : joined);
}

Answer guide(const json& args) {
  if (auto topic = string_arg(args, "topic")) return dispatch::text_result(guide_topic(*topic));
  return dispatch::text_result(guide_text());
}

// Read where the project lies: the summary takes what it needs, and the revision comes from the
// document's kept texts.
Answer project_get(ToolHost& host, const json& args) {
  // Three outcomes: empty when the callback never ran, the text when it fits, or the number of
  // bytes reached when the text was given up.
  std::optional<std::expected<std::string, std::size_t>> summary;
  auto taken = host.with_project([&](Document& d) -> Answer {
    const auto& project = d.project();
    std::vector<std::string> favourites;
    if (project.presentation.brand) favourites = project.presentation.brand->favourites;
    summary::Lookups lookups;
    lookups.saved_caption_styles = [] {
      std::vector<std::string> names;
      for (auto& style : caption_styles::list_saved_styles())
        names.push_back(std::move(style.name));
      return names;
    };
    lookups.length = d.length();
    // A whole read of a large project would be more than the client can take in one message:
    // it is given up as soon as it is known not to fit.
    summary = summary::project_summary_text(
        project, args, favourites, lookups, revision::remember_revision(d, std::nullopt),
        [](std::size_t bytes) { return protocol::text_answer_fits(bytes); });
    // The null only says the callback ran; the summary has already left through the captured
    // `summary`.
    return json(nullptr);
  });
  if (!taken) return std::unexpected(std::move(taken.error()));
  if (!summary) return std::unexpected(std::string("No project is open."));
  // The size is a count taken when the writing stopped, hence "at least"; dividing by 1 << 20
  // turns 3,145,728 bytes into 3.0 MiB.
  if (!*summary)
    return std::unexpected(fmt::format(
        "This read of the project comes to at least {:.1f} MiB, more than the {:.1f} MiB a client "
        "reads in one message. Read it in parts: `clip_ids`, `tracks` or `start_us`/`end_us` for "
        "some of the clips, `fields` for some of the parts, or `brief: true` for one line a clip.",
        static_cast<double>(summary->error()) / (1 << 20),
        static_cast<double>(protocol::answer_limit()) / (1 << 20)));
  return dispatch::text_result(std::move(**summary));
}

Answer project_validate(ToolHost& host, const json& args) {
  auto report = host.with_project(
      [&](Document& d) -> Answer { return project_reads::project_check(d.project(), args); });
  if (!report) return report;
  // Says outright that files weren't looked at, so a report without "files" isn't read as a pass.
  if (report->is_object() && !report->contains("files"))
    (*report)["files"] = "not checked: pass check_files: true";
  return dispatch::json_text_result(*report);
}

Answer skeleton_get(ToolHost& host, const json& args) {
  const auto clip_id = string_arg(args, "clip_id");
  if (!clip_id) return std::unexpected(std::string("clip_id is required"));
  auto rig = host.with_project([&](Document& d) -> Answer {
    return project_reads::skeleton_read(d.project(), *clip_id, args);
  });
  if (!rig) return rig;
  return dispatch::json_text_result(*rig);
}

}  // namespace qm_mcp::project_tools
