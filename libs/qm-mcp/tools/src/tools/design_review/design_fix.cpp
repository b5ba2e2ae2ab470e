/*
 * Turns design issues into edit commands and runs them in bounded passes. fix_commands maps an
 * issue's rule to its edits, and both loops build on it. auto_fix weighs the whole review before
 * and after each pass and keeps or rolls back the edits by that total, while settle_new_clips
 * applies fixes for the layout problems around new layers without weighing them. Each pass works
 * out its edits on a fresh copy of the project, then applies them to the open document through the
 * host. The remaining functions score issues and sum them up per rule.
 */
#include "tools/design_review/design_fix.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/project/project.hpp"
#include "tools/design_review/fix_steps.hpp"
#include "tools/design_review/project_steps.hpp"
#include "tools/design_review/review.hpp"
#include "tools/shared/command_reading.hpp"
#include "qm/core/commands/clip/clip_delete.hpp"
#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/commands/preset/apply.hpp"

namespace qm_mcp::design_fix {

using nlohmann::json;
using qm_core::edit::Document;
using qm_core::model::clip::TextContent;

namespace {

const TextContent* text_of(const Clip& clip) {
  if (!clip.content) return nullptr;
  return std::get_if<TextContent>(&*clip.content);
}

// Lets a branch pass on a command that didn't read: it is dropped, so the issue simply ends up
// with fewer edits, or none.
void push(std::vector<CommandCall>& out, std::optional<CommandCall> call) {
  if (call) out.push_back(std::move(*call));
}

bool vertical(const Project& project) {
  return project.aspect.shape == qm_core::model::project::Aspect::Shape::tall;
}

}  // namespace

std::optional<CommandCall> command_from_json(std::string_view name, const json& args) {
  auto call = dispatch::read_command(name, args);
  if (!call) return std::nullopt;
  return std::move(*call);
}

std::optional<CommandCall> style_modify(const std::vector<std::string>& ids, std::string_view key,
                                        const json& value) {
  json style = json::object();
  style[std::string(key)] = value;
  return command_from_json<qm_core::commands::clip::clip_modify::ClipModify>(
      json{{"clip_ids", ids}, {"style", std::move(style)}});
}

// Compares ids as text. The pointer is into `project`, so it lasts no longer than that copy of the
// project.
const Clip* find_clip(const Project& project, std::string_view id) {
  for (const Clip& c : project.timeline.clips)
    if (c.id.to_string() == id) return &c;
  return nullptr;
}

// Looks for the preset on the clip itself, then on the first clip of its group that has one, and
// the edit names that holder rather than the clip passed in. From 1.0, repeated calls give 0.82,
// 0.672, 0.551 and 0.452, and then none: 0.551 is still above the 0.55 limit, so the last step may
// land below it.
std::optional<CommandCall> shrink_preset_size(const Project& project, const Clip& clip) {
  const Clip* holder = clip.preset_ref ? &clip : nullptr;
  if (!holder && clip.group)
    for (const Clip& c : project.timeline.clips)
      if (c.preset_ref && c.group && c.group->id == clip.group->id) {
        holder = &c;
        break;
      }
  if (!holder) return std::nullopt;
  const auto* entry = qm_core::catalog::presets::find(holder->preset_ref->id);
  if (!entry) return std::nullopt;
  const auto var = std::find_if(entry->values.begin(), entry->values.end(), [](const auto& v) {
    return v.name == "size" && v.kind == "slider";
  });
  if (var == entry->values.end()) return std::nullopt;
  // The clip's own value wins over the catalogue's default, so a slider already lowered goes on
  // down from where it is.
  const auto own = holder->preset_ref->values.find("size");
  const json& value =
      own != holder->preset_ref->values.end() ? own->second.get() : var->default_value.get();
  // A value that isn't a number counts as full size, 1.0, so the first edit sets 0.82.
  const double now = value.is_number() ? value.get<double>() : 1.0;
  if (now <= 0.55) return std::nullopt;
  return command_from_json<qm_core::commands::preset::apply::PresetVariablesSet>(
      json{{"clip_id", holder->id.to_string()}, {"values", {{"size", now * 0.82}}}});
}

// None when no text clip names a font. The map walks fonts in byte order and a tie replaces the
// earlier one, so with "Arial" and "Lato" used twice each the answer is "Lato", whatever the clip
// order.
std::optional<std::string> most_used_font(const Project& project) {
  std::map<std::string, std::size_t> counts;
  for (const Clip& c : project.timeline.clips)
    if (const TextContent* t = text_of(c); t && t->font) ++counts[*t->font];
  std::optional<std::string> best;
  std::size_t most = 0;
  for (const auto& [font, n] : counts)
    if (n >= most) {
      best = font;
      most = n;
    }
  return best;
}

// Clips in a group without a layout stay in; only those whose group has one are left out. Ids that
// name no clip are dropped, so the result may be empty and callers check that before building a
// command.
std::vector<std::string> restyle_targets(const Project& project,
                                         const std::vector<std::string>& ids) {
  std::vector<std::string> out;
  for (const std::string& id : ids) {
    const Clip* c = find_clip(project, id);
    if (c && (!c->group || !c->group->layout)) out.push_back(id);
  }
  return out;
}

// Matches the rule by its exact name. A name with no branch here gives an empty list, the same
// answer as a rule that has no edit, and issue_has_fix and both loops read that as nothing to do.
// The edits are worked out from `project` alone and nothing is applied here.
std::vector<CommandCall> fix_commands(const Project& project, const DesignIssue& issue) {
  std::vector<CommandCall> out;
  const std::string_view rule = issue.rule;
  const auto add = [&](std::vector<CommandCall> calls) {
    for (auto& call : calls) out.push_back(std::move(call));
  };
  if (rule == "edge" || rule == "off_frame") {
    add(frame_fit_fix(issue.clip_ids, project));
  } else if (rule == "overlap") {
    add(preset_size_fixes(issue.clip_ids, project));
  } else if (rule == "overflow") {
    add(overflow_fix(issue.clip_ids, project));
  } else if (rule == "contrast") {
    // No edit here: a shadow leaves both colours the contrast is measured on as they were, so
    // it would be reported as a fix while the words stay as faint. The words' own colour is
    // lifted where frames can be drawn (lift_faint_words), which the review's fix does.
  } else if (rule == "caption_on_face") {
    add(caption_below_face_fix(issue.clip_ids, project));
  } else if (rule == "loud_texture") {
    push(out, command_from_json<qm_core::commands::clip::clip_modify::ClipModify>(
                  json{{"clip_ids", issue.clip_ids}, {"opacity", 0.35}}));
  } else if (rule == "text_too_small") {
    // The smallest body size the rule accepts on this format, so that the fix settles it.
    push(out, style_modify(issue.clip_ids, "size", vertical(project) ? 44 : 32));
  } else if (rule == "timid_headline") {
    // Looks through all titles of the project, not just the issue's clips, and enlarges only the
    // biggest. A title without text content counts as size 0, and among equal sizes the last one
    // on the timeline is taken.
    const Clip* biggest = nullptr;
    float size = 0;
    for (const Clip& c : project.timeline.clips) {
      if (c.kind != qm_core::model::clip::ClipKind::Title) continue;
      const float s = text_of(c) ? text_of(c)->size : 0.0f;
      if (!biggest || s >= size) {
        biggest = &c;
        size = s;
      }
    }
    // The smallest headline the rule accepts on this format, so that the fix settles it.
    if (biggest)
      push(out, style_modify({biggest->id.to_string()}, "size", vertical(project) ? 130 : 96));
  } else if (rule == "too_many_fonts") {
    // The brand's heading font comes first, then the most used one. Without either there is no
    // font to settle on, so no edit is made.
    std::optional<std::string> font;
    if (const auto& brand = project.presentation.brand; brand && brand->heading_font)
      font = brand->heading_font;
    if (!font) font = most_used_font(project);
    if (!font) return out;
    const auto ids = restyle_targets(project, issue.clip_ids);
    if (!ids.empty()) push(out, style_modify(ids, "font", *font));
  } else if (rule == "stacked_texture") {
    // The texture that plays longest stays (on a tie the earlier one, then the issue's first),
    // so which one is kept follows what the textures do, never the order of their random ids.
    std::size_t keep = 0;
    const Clip* kept =
        issue.clip_ids.empty() ? nullptr : find_clip(project, issue.clip_ids.front());
    // With textures of 4 s, 9 s starting at 5 s, and 9 s starting at 2 s, index 1 replaces 0 by
    // length, then index 2 replaces 1 by its earlier start, so 0 and 1 go into the delete. A full
    // tie changes nothing, which leaves the one listed first.
    for (std::size_t i = 1; i < issue.clip_ids.size(); ++i) {
      const Clip* c = find_clip(project, issue.clip_ids[i]);
      if (!c) continue;
      if (!kept || c->duration > kept->duration ||
          (c->duration == kept->duration && c->start < kept->start)) {
        kept = c;
        keep = i;
      }
    }
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < issue.clip_ids.size(); ++i)
      if (i != keep) rest.push_back(issue.clip_ids[i]);
    push(out, command_from_json<qm_core::commands::clip::clip_delete::ClipDelete>(
                  json{{"clip_ids", rest}}));
  } else if (rule == "off_brand_colour") {
    const auto& brand = project.presentation.brand;
    if (!brand) return out;
    const auto ids = restyle_targets(project, issue.clip_ids);
    if (!ids.empty()) push(out, style_modify(ids, "color", brand->text));
  }
  return out;
}

std::uint32_t issue_weight(const DesignIssue& issue) {
  if (issue.severity == "high") return 12;
  if (issue.severity == "medium") return 6;
  return 3;
}

namespace {

// Summed in 64 bits and not capped at 100, so auto_fix can still see progress where the score is
// stuck at 0.
std::uint64_t weighted_total(const std::vector<DesignIssue>& issues) {
  std::uint64_t total = 0;
  for (const auto& i : issues) total += issue_weight(i);
  return total;
}

}  // namespace

std::expected<std::size_t, std::string> undo_depth(ToolHost& host) {
  return project_steps::read_undo_mark(host);
}

// Eight high issues weigh 96 and leave 4; a ninth makes 108 and gives 0. The comparison comes
// before the subtraction because an unsigned 100 - 108 would wrap to a huge number.
std::uint32_t design_score(const std::vector<DesignIssue>& issues) {
  const std::uint64_t total = weighted_total(issues);
  return total > 100 ? 0 : static_cast<std::uint32_t>(100 - total);
}

bool issue_has_fix(const Project& project, const DesignIssue& issue) {
  return !fix_commands(project, issue).empty();
}

// Each pass applies the fixes for all issues of the last accepted review together, reviews the
// result, and keeps or undoes the pass as a whole. It ends after three passes, when no issue has
// an edit, or at the first pass that doesn't help.
std::expected<AutoFixReport, std::string> auto_fix(ToolHost& host) {
  using namespace project_steps;
  AutoFixReport report;
  auto first = open_project_copy(host);
  if (!first) return std::unexpected(std::move(first.error()));
  // Must be called with the same flags as the review after each pass, or the two totals would not
  // be comparable.
  std::vector<DesignIssue> current = design_review::review(*first, true, false);
  std::uint64_t total = weighted_total(current);
  report.score_before = design_score(current);
  for (int pass = 0; pass < 3; ++pass) {
    auto now = open_project_copy(host);
    if (!now) return std::unexpected(std::move(now.error()));
    std::vector<CommandCall> fixes;
    std::vector<std::string_view> rules;
    for (const auto& issue : current) {
      auto calls = fix_commands(*now, issue);
      if (calls.empty()) continue;
      rules.push_back(issue.rule);
      for (auto& call : calls) fixes.push_back(std::move(call));
    }
    if (fixes.empty()) break;
    // Both are handed to the apply step for it to fill in. The mark is what the squash or the roll
    // back below then works from, so it has to come from this same pass.
    std::size_t mark = 0, applied = 0;
    auto ran = host.with_project(
        [&](Document& d) { return step_apply_each_counted(d, fixes, mark, applied); });
    if (!ran) return std::unexpected(std::move(ran.error()));
    auto after = open_project_copy(host);
    if (!after) return std::unexpected(std::move(after.error()));
    std::vector<DesignIssue> again = design_review::review(*after, true, false);
    const std::uint64_t again_total = weighted_total(again);
    // Compares the raw totals, not the scores: going from 240 to 120 is kept although both score
    // 0. An equal total is not enough, so a pass that changed nothing or swapped one issue for
    // another of the same weight is undone.
    if (again_total < total) {
      auto kept = host.with_project([&](Document& d) { return step_squash_polish(d, mark); });
      if (!kept) return std::unexpected(std::move(kept.error()));
      host.project_changed();
      report.fixes_applied += applied;
      // Each rule is listed once, however many issues or passes it had. The names are copied into
      // the report before `current` is replaced, because the views were taken from its issues.
      for (std::string_view r : rules)
        if (std::find(report.fixed_rules.begin(), report.fixed_rules.end(), r) ==
            report.fixed_rules.end())
          report.fixed_rules.emplace_back(r);
      current = std::move(again);
      total = again_total;
      continue;
    }
    // Stops after rolling back, since the project is as it was and the next pass would work out
    // the same edits again. `current` still holds the last accepted review, which is what the
    // report then gives.
    auto back = host.with_project([&](Document& d) { return step_roll_back_to_mark(d, mark); });
    if (!back) return std::unexpected(std::move(back.error()));
    break;
  }
  report.score_after = design_score(current);
  report.remaining = std::move(current);
  return report;
}

// Reviews one stretch from the earliest start to the latest end. Touched clips at 1 to 2 s and 8
// to 9 s give 1 to 9 s, so the gap between them is looked at too; the filter on names below then
// drops problems that involve only other clips.
std::vector<DesignIssue> check_touched(const Project& project,
                                       const std::vector<std::string>& touched) {
  std::vector<DesignIssue> out;
  const auto spans = clip_spans_of_ids(project.timeline.clips, touched);
  // No spans means nothing to look at, and front() below needs at least one.
  if (spans.empty()) return out;
  std::int64_t from = spans.front().first, to = spans.front().second;
  for (const auto& [start, end] : spans) {
    from = std::min(from, start);
    to = std::max(to, end);
  }
  const std::set<std::string> named(touched.begin(), touched.end());
  for (auto& issue :
       design_review::layout_issues(project, std::pair{qm_core::Time{from}, qm_core::Time{to}})) {
    if (issue.rule != "edge" && issue.rule != "overlap" && issue.rule != "overflow" &&
        issue.rule != "off_frame")
      continue;
    if (std::none_of(issue.clip_ids.begin(), issue.clip_ids.end(),
                     [&](const auto& id) { return named.contains(id); }))
      continue;
    out.push_back(std::move(issue));
  }
  return out;
}

// Unlike auto_fix, this weighs nothing and rolls nothing back, and it tells the host after each
// pass that applied fixes. It returns early once no remaining problem has an edit, with the texts
// of those that need a person.
std::expected<std::vector<std::string>, std::string> settle_new_clips(
    ToolHost& host, const std::vector<std::string>& new_clip_ids) {
  std::vector<std::string> result;
  for (int pass = 0; pass < 3; ++pass) {
    auto now = project_steps::open_project_copy(host);
    if (!now) return std::unexpected(std::move(now.error()));
    const std::vector<DesignIssue> touched = check_touched(*now, new_clip_ids);
    // Replaced on each pass rather than added to, so problems an earlier pass settled drop out of
    // the answer.
    result = issue_texts(touched);
    std::vector<CommandCall> fixes;
    for (const auto& issue : touched)
      for (auto& call : fix_commands(*now, issue)) fixes.push_back(std::move(call));
    if (fixes.empty()) return result;
    auto applied =
        host.with_project([&](Document& d) { return project_steps::step_apply_each(d, fixes); });
    if (!applied) return std::unexpected(std::move(applied.error()));
    host.project_changed();
  }
  return result;
}

// "what" and "do" come from the rule's first issue and stand for all of them; with no issue of the
// rule both keys are absent and the count is 0. The count covers every issue of the rule, so it
// need not match the number of clip ids listed.
json rule_summary(std::string_view rule, const std::vector<DesignIssue>& issues) {
  json out = json::object();
  out["rule"] = std::string(rule);
  const std::vector<const DesignIssue*> of_rule = issues_of_rule(issues, rule);
  if (!of_rule.empty()) {
    out["what"] = of_rule.front()->detail;
    out["do"] = of_rule.front()->fix;
  }
  out["count"] = of_rule.size();
  out["clip_ids"] = rule_clip_ids(of_rule);
  return out;
}

// The set removes repeated names and gives the sorted order, so the output doesn't depend on the
// order in which the review found the issues.
json rule_summaries(const std::vector<DesignIssue>& issues) {
  std::set<std::string> names;
  for (const auto& issue : issues) names.emplace(issue.rule);
  json out = json::array();
  for (const auto& name : names) out.push_back(rule_summary(name, issues));
  return out;
}

}  // namespace qm_mcp::design_fix
