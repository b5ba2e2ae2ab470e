// The promo template: a product's screen recordings made into an opening title, the app
// footage and an end card. Before anything is made, what the promo needs is checked in a fixed
// order, and the first missing piece comes back as the one thing to fix; then the plan is shown.
#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/design_review/project_steps.hpp"
#include "tools/project_template/project_template.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::template_promo {

using nlohmann::json;
using qm_core::model::media::MediaKind;
namespace tpl = qm_core::catalog::project_template;

namespace {

// The scene's answer when it is a string.
const std::string* answer_text(const tpl::TemplateFill& fill, std::string_view scene,
                               std::string_view name) {
  const auto s = fill.scenes.find(std::string(scene));
  if (s == fill.scenes.end()) return nullptr;
  const auto a = s->second.find(std::string(name));
  // An answer of another JSON type counts as absent, so callers handle one case.
  if (a == s->second.end() || !a->second.get().is_string()) return nullptr;
  // Points into the fill's JSON rather than copying it, so the result is good only while that JSON
  // lives.
  return &a->second.get().get_ref<const std::string&>();
}

// A text of nothing but blanks counts as no answer, so a name of spaces is reported as no_name.
std::optional<std::string> trimmed_answer(const tpl::TemplateFill& fill, std::string_view scene,
                                          std::string_view name) {
  const std::string* given = answer_text(fill, scene, name);
  if (!given) return std::nullopt;
  std::string t = text::trim(*given);
  if (t.empty()) return std::nullopt;
  return t;
}

}  // namespace

// The refusal is a normal text result, not an error, and holds a single problem, since run stops
// at the first one it finds.
Answer fix_answer(std::string slot, std::string problem, std::string action) {
  return dispatch::text_result(
      dispatch::compact_json(json{{"ok", false},
                                  {"fix", json::array({json{{"slot", std::move(slot)},
                                                            {"problem", std::move(problem)},
                                                            {"do", std::move(action)}}})}}));
}

// Everything up to the undo mark only reads a copy of the project, so a refusal or a plan leaves
// the document untouched.
Answer run(ToolHost& host, const tpl::ProjectTemplate& t, const std::string& brief,
           const tpl::TemplateFill& fill, bool build, bool replace) {
  auto project = project_template::project_snapshot(host);
  if (!project) return std::unexpected(std::move(project.error()));

  // The recordings: video entries (the one the fill names, when it names one), one per file.
  const std::string* footage = answer_text(fill, "app", "footage");
  // These point into the snapshot's media, which must stay unchanged while they are in use.
  std::vector<const qm_core::model::media::MediaRef*> recordings;
  for (const auto& m : project->media) {
    if (m.kind != MediaKind::video) continue;
    // An id that matches no video leaves the list empty, which ends in the no_recording answer.
    if (footage && m.id.to_string() != *footage) continue;
    // Two entries with the same path count once, and the first in media order is kept.
    if (std::ranges::any_of(recordings, [&](const auto* r) { return r->path == m.path; })) continue;
    recordings.push_back(&m);
  }
  // A transcript without words doesn't count as a voice.
  const auto voiced = std::ranges::find_if(
      recordings, [](const auto* r) { return r->transcript && !r->transcript->words.empty(); });
  const bool has_voice = voiced != recordings.end();

  if (recordings.empty())
    return fix_answer("app.footage", "no_recording",
                      "Add a screen recording of the product first.");
  const auto name = trimmed_answer(fill, "open", "name");
  if (!name) return fix_answer("open.name", "no_name", "Ask the person for the product's name.");
  const auto line = trimmed_answer(fill, "open", "line");
  // A voice in the recordings stands in for the line, so the line is asked for only when both are
  // missing.
  if (!line && !has_voice)
    return fix_answer("open.line", "no_line",
                      "Ask the person what the product does, in one short line.");
  // Applies only to a build, so the plan can be shown even when the timeline has clips.
  if (build && !replace && !project->timeline.clips.empty())
    return fix_answer("replace", "timeline_has_other_clips",
                      "Ask the person, then call again with replace: true.");

  if (!build)
    return dispatch::text_result(dispatch::compact_json(json{
        {"ok", true},
        {"scenes",
         json::array(
             {json{
                  {"scene", "open"}, {"name", *name}, {"line", line ? json(*line) : json(nullptr)}},
              json{{"scene", "app"}, {"videos", recordings.size()}, {"voiceover", has_voice}},
              json{{"scene", "end"}}})},
        {"next", "Show this to the person. Build with mode build when they agree."}}));

  // Read before the first edit: the build makes many undo steps, and this mark is where they are
  // rolled back to or squashed from.
  auto depth = project_steps::read_undo_mark(host);
  if (!depth) return std::unexpected(std::move(depth.error()));
  const std::size_t mark = *depth;
  BuildInputs in;
  in.templ = &t;
  in.brief = brief;
  in.fill = fill;
  in.name = *name;
  in.line = line;
  in.project = *project;
  // The copy's own media entries, in the same order as the recordings found above.
  for (const auto* r : recordings)
    in.recordings.push_back(&in.project.media[static_cast<std::size_t>(r - project->media.data())]);
  // Safe to take, because an empty list has already returned above.
  in.first = in.recordings.front();
  // Both lists have the same order, so the position found earlier still fits. Without a voice the
  // field stays null.
  if (has_voice) in.voiced = in.recordings[static_cast<std::size_t>(voiced - recordings.begin())];
  auto report = template_promo::build(host, in);
  if (!report) {
    auto undone = host.with_project(
        [&](qm_core::edit::Document& d) { return project_steps::step_roll_back_to_mark(d, mark); });
    // Called before the roll-back's result is looked at, so the host is told in either case.
    host.project_changed();
    // A failed roll-back outranks the build's error, since the message below promises that nothing
    // changed.
    if (!undone) return std::unexpected(std::move(undone.error()));
    return std::unexpected("Nothing changed: " + report.error());
  }
  // Folds the build's separate steps into one labelled step, so a single undo removes the promo.
  auto squashed = host.with_project([&](qm_core::edit::Document& d) {
    return project_steps::step_squash_labelled(d, mark, "Build: " + t.name);
  });
  if (!squashed) return std::unexpected(std::move(squashed.error()));
  host.project_changed();
  (*report)["next"] = "Tell the person what you made. Export only if they asked.";
  return dispatch::text_result(dispatch::compact_json(*report));
}

}  // namespace qm_mcp::template_promo
