/*
 * Gathers the design review's issues and says which can be settled without asking. review takes
 * the sorted rule issues, appends the note on a reused design and the layout findings when asked
 * for, and marks each issue last. The note comes from a signature of the project's fonts, presets,
 * music and backdrop, compared with those of other projects in a history file. That comparison
 * also records the current project, so a review that remembers writes to disk.
 */
#include "tools/design_review/review.hpp"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/core/folders.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "tools/checks/layout.hpp"
#include "tools/design_review/design_fix.hpp"
#include "tools/shared/recent_use.hpp"

namespace qm_mcp::design_review {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_core::model::clip::Clip;
using qm_core::model::project::Project;

namespace {

// Counts the current project's entry too, as the trimming runs after it is added.
constexpr std::size_t history_entries = 12;

// A clock set before 1970 gives 0; cast to unsigned, a negative count would become huge and the
// entry would look like the newest.
std::uint64_t now_seconds() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

const qm_core::model::clip::TextContent* text_of(const Clip& clip) {
  if (!clip.content) return nullptr;
  return std::get_if<qm_core::model::clip::TextContent>(&*clip.content);
}

}  // namespace

// The prefixes keep a font and a preset of the same name apart. Being a set, the signature holds
// each choice once however many clips use it, and in the sorted order the comparison needs.
std::set<std::string> design_signature(const Project& project) {
  std::set<std::string> out;
  for (const Clip& c : project.timeline.clips) {
    if (!c.content) continue;
    if (const auto* t = std::get_if<qm_core::model::clip::TextContent>(&*c.content); t && t->font)
      out.insert("font " + *t->font);
    if (const auto* code = std::get_if<qm_core::model::clip::CodeContent>(&*c.content);
        code && code->preset)
      out.insert("preset " + *code->preset);
  }
  for (const Clip& c : project.timeline.clips) {
    if (c.kind != qm_core::model::clip::ClipKind::Music || !c.media_id) continue;
    if (const auto* media = qm_core::model::project::find_media(project, *c.media_id)) {
      const fs::path path(media->path);
      // The file name alone is used, so the same track in another folder still matches. A path
      // that ends in a separator has no file name and is taken whole.
      const std::string name = path.filename().empty() ? media->path : path.filename().string();
      out.insert("music " + name);
    }
  }
  if (project.backdrop) {
    // The backdrop is compared by the start of its JSON text, so two that differ only after the
    // first 80 characters count as the same.
    const std::string text = qm_core::rec::to_tree(*project.backdrop).dump();
    out.insert("backdrop " + std::string(qm_core::text::utf8::first_chars(text, 80)));
  }
  return out;
}

fs::path design_history_file() { return qm_core::folders::data_dir() / "design-history.json"; }

std::optional<DesignIssue> check_recent_designs(const Project& project,
                                                const fs::path& history_file) {
  const std::set<std::string> signature = design_signature(project);
  recent::DesignHistory history = recent::load_design_history(history_file);
  const std::string id = project.id.to_string();
  std::optional<DesignIssue> note;
  float best = -1;
  std::string best_title;
  std::vector<std::string> best_shared;
  for (const auto& [key, entry] : history) {
    // The project's own earlier entry is passed over, or a second review would report it as a copy
    // of itself.
    if (key == id) continue;
    std::vector<std::string> shared;
    // set_intersection needs both ranges sorted alike, which the two sets ensure.
    std::set_intersection(signature.begin(), signature.end(), entry.choices.begin(),
                          entry.choices.end(), std::back_inserter(shared));
    std::set<std::string> either = entry.choices;
    either.insert(signature.begin(), signature.end());
    // Shared choices over all distinct choices of the two: with four here, three there and three
    // in common, 3 / 4 = 0.75. The 1 stands in for an empty union, so nothing is divided by zero.
    const float score =
        static_cast<float>(shared.size()) / static_cast<float>(either.empty() ? 1 : either.size());
    // At least two shared choices are needed, so two projects with a single, equal font don't
    // match despite a score of 1. On equal scores the later key wins.
    if (score >= 0.5f && shared.size() >= 2 && score >= best) {
      best = score;
      best_title = entry.title;
      best_shared = shared;
    }
  }
  if (best >= 0) {
    DesignIssue made;
    made.rule = "same_as_recent";
    made.severity = "medium";
    std::string joined;
    for (const auto& s : best_shared) joined += (joined.empty() ? "" : ", ") + s;
    made.detail = fmt::format("It reuses \"{}\"'s {}.", best_title, joined);
    made.fix =
        "Make this one its own: another track (music_list exclude, or music_generate), other "
        "presets or a code "
        "layer of your own, a different backdrop and type pairing within the brand.";
    note = std::move(made);
  }
  // A project with no choices yet is not recorded, and the history file is left as it was.
  if (signature.empty()) return note;
  // Recorded only after the comparison. It replaces the project's earlier entry and renews its
  // time, so a project under review stays among the recent ones.
  history[id] = recent::DesignEntry{project.metadata.title, now_seconds(), signature};
  while (history.size() > history_entries) {
    // The oldest goes; of equal times, the first in key order.
    auto oldest = history.begin();
    for (auto it = history.begin(); it != history.end(); ++it)
      if (it->second.recorded < oldest->second.recorded) oldest = it;
    history.erase(oldest);
  }
  recent::save_design_history(history_file, history);
  return note;
}

std::vector<DesignIssue> layout_issues(
    const Project& project, std::optional<std::pair<qm_core::Time, qm_core::Time>> window,
    const layout_check::FrameSource& frames) {
  std::optional<qm_core::Range> range;
  if (window) range = qm_core::Range{window->first, window->second};
  std::vector<DesignIssue> out;
  // True when the clip, or any clip in its group, was made by a preset whose id starts with
  // "presenter."; used below to drop "edge" findings on them.
  const auto presenter = [&](const Clip& c) {
    const auto made_by = [](const Clip& k) {
      return k.preset_ref && k.preset_ref->id.starts_with("presenter.");
    };
    if (made_by(c)) return true;
    if (!c.group) return false;
    return std::any_of(
        project.timeline.clips.begin(), project.timeline.clips.end(),
        [&](const Clip& k) { return k.group && k.group->id == c.group->id && made_by(k); });
  };
  for (const auto& finding : layout_check::check_layout(project, range, frames)) {
    // A finding with a nil id is matched by its text instead: every text clip that starts with it
    // is concerned, which for an empty text means all text clips.
    const bool has_id = !finding.clip_id.uuid.is_nil();
    std::vector<const Clip*> concerned;
    for (const Clip& c : project.timeline.clips) {
      if (has_id ? c.id == finding.clip_id
                 : (text_of(c) && text_of(c)->text.starts_with(finding.text)))
        concerned.push_back(&c);
    }
    if (finding.kind == "edge" && std::any_of(concerned.begin(), concerned.end(),
                                              [&](const Clip* c) { return presenter(*c); }))
      continue;
    DesignIssue made;
    // The rule names are the layout check's own kinds.
    static const std::array<std::string_view, 5> kinds{"off_frame", "edge", "overflow", "contrast",
                                                       "overlap"};
    // The rule is a view, so it is taken from the static table, which outlives the finding. A kind
    // not in the table becomes "layout".
    auto kind = std::find(kinds.begin(), kinds.end(), finding.kind);
    made.rule = kind != kinds.end() ? *kind : std::string_view("layout");
    // Any kind other than "edge" is "high", one missing from the table included.
    made.severity = finding.kind == "edge" ? "medium" : "high";
    if (has_id)
      made.clip_ids = {finding.clip_id.to_string()};
    else if (!concerned.empty())
      made.clip_ids = {concerned.front()->id.to_string()};
    made.at_us = finding.from.us;
    made.detail = fmt::format("\"{}\": {}", finding.text, finding.detail);
    made.fix = "See detail; fix with clip_modify.";
    out.push_back(std::move(made));
  }
  return out;
}

// The added issues follow the sorted rule issues and the list is not sorted again, so a caller
// that needs one order must sort it.
std::vector<DesignIssue> review(const Project& project, bool layout, bool remember,
                                const layout_check::FrameSource& frames) {
  std::vector<DesignIssue> out = check_rules(project);
  if (remember)
    if (auto note = check_recent_designs(project, design_history_file()))
      out.push_back(std::move(*note));
  if (layout)
    for (auto& issue : layout_issues(project, std::nullopt, frames))
      out.push_back(std::move(issue));
  // Runs last so that the added issues are marked as well. The commands are built only to see
  // whether there are any, then thrown away; an issue with none is left to the person.
  for (auto& issue : out)
    issue.action = design_fix::fix_commands(project, issue).empty() ? "ask" : "auto";
  return out;
}

}  // namespace qm_mcp::design_review
