/*
 * Builds the clip_modify calls that settle layout issues, and gathers the ids, spans and texts
 * other fix code works from. The fixes share one path: per_clip looks up the named clips, a lambda
 * makes at most one call for each, and empty results are dropped. Overflow and frame fixes ask for
 * a smaller preset size first and change the clip's box only when that gives nothing. Calls are
 * returned, not applied, so the caller decides when the project changes.
 */
#include "tools/design_review/fix_steps.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/project/project.hpp"
#include "tools/design_review/design_fix.hpp"
#include "qm/core/commands/clip/clip_modify.hpp"

namespace qm_mcp::design_fix {

using nlohmann::json;
using qm_core::model::clip::TextContent;

namespace {

// Widening keeps the float's exact value, so 0.92f goes into the JSON as about 0.920000017.
double widened(float v) { return static_cast<double>(v); }

// Each call names a single clip, because the new values are worked out from that clip's own
// transform. The arguments are taken by value so that the id can be added here.
std::optional<CommandCall> modify(const Clip& clip, json args) {
  args["clip_ids"] = json::array({clip.id.to_string()});
  return command_from_json<qm_core::commands::clip::clip_modify::ClipModify>(args);
}

// One edit per clip found, in the ids' order.
template <class Edit>
std::vector<CommandCall> per_clip(const Ids& ids, const Project& project, Edit edit) {
  std::vector<CommandCall> out;
  // find_clips has already dropped ids that name no clip, so c is never null here.
  for (const Clip* c : find_clips(project, ids))
    if (std::optional<CommandCall> call = edit(*c)) out.push_back(std::move(*call));
  return out;
}

// Shrinks before it moves, since the furthest allowed position depends on the new size. A box at x
// 0.7 with width 0.5 gets the limit 0.96 - 0.5 = 0.46, which puts its right edge on the margin.
std::optional<CommandCall> frame_fit(const Clip& clip) {
  const auto& t = clip.transform;
  const float w = std::min(t.width, 0.92f), h = std::min(t.height, 0.92f);
  // The inner max keeps the limit from landing a hair under 0.04 through float rounding when w is
  // 0.92.
  const float x = std::min(std::max(t.x, 0.04f), std::max(0.96f - w, 0.04f));
  const float y = std::min(std::max(t.y, 0.04f), std::max(0.96f - h, 0.04f));
  return modify(
      clip,
      json{{"width", widened(w)}, {"height", widened(h)}, {"x", widened(x)}, {"y", widened(y)}});
}

std::optional<CommandCall> grow_box(const Clip& clip) {
  const auto& t = clip.transform;
  // A box of height 0.5 at y 0.4 becomes 0.7 high; its limit is then 0.96 - 0.7 = 0.26, so it
  // moves up to 0.26. A y already smaller than the limit stays as it is.
  const float h = std::min(t.height * 1.4f, 0.92f);
  const float y = std::min(t.y, std::max(0.96f - h, 0.04f));
  return modify(clip, json{{"height", widened(h)}, {"y", widened(y)}});
}

}  // namespace

std::vector<CommandCall> preset_size_fixes(const Ids& ids, const Project& project) {
  return per_clip(ids, project, [&](const Clip& c) { return shrink_preset_size(project, c); });
}

std::vector<CommandCall> overflow_fix(const Ids& ids, const Project& project) {
  return per_clip(ids, project, [&](const Clip& c) {
    auto shrink = shrink_preset_size(project, c);
    return shrink ? shrink : grow_box(c);
  });
}

std::vector<CommandCall> frame_fit_fix(const Ids& ids, const Project& project) {
  return per_clip(ids, project, [&](const Clip& c) {
    auto shrink = shrink_preset_size(project, c);
    return shrink ? shrink : frame_fit(c);
  });
}

std::vector<CommandCall> caption_below_face_fix(const Ids& ids, const Project& project) {
  return per_clip(ids, project, [](const Clip& c) {
    // The smaller value wins: a caption 0.1 high goes to 0.74, one 0.3 high to 0.66 so that its
    // bottom stays at 0.96.
    return modify(c, json{{"y", widened(std::min(0.96f - c.transform.height, 0.74f))}});
  });
}

std::vector<CommandCall> shadow_fix(const Ids& ids, const Project& project) {
  return per_clip(ids, project, [](const Clip& c) -> std::optional<CommandCall> {
    // Null for a clip without text content, which therefore still gets the shadow; the only clips
    // passed over are texts that carry one.
    const TextContent* t = c.content ? std::get_if<TextContent>(&*c.content) : nullptr;
    if (t && t->shadow) return std::nullopt;
    return modify(
        c, json{{"style",
                 {{"shadow",
                   {{"color", "#000000"}, {"opacity", 0.65}, {"blur", 24}, {"x", 0}, {"y", 3}}}}}});
  });
}

std::vector<const DesignIssue*> issues_of_rule(const std::vector<DesignIssue>& issues,
                                               std::string_view rule) {
  // The pointers lead into the caller's list and hold only while that list lives unchanged.
  std::vector<const DesignIssue*> out;
  for (const DesignIssue& issue : issues)
    if (issue.rule == rule) out.push_back(&issue);
  return out;
}

Ids rule_clip_ids(const std::vector<const DesignIssue*>& issues) {
  Ids out;
  for (const DesignIssue* issue : issues)
    for (const std::string& id : issue->clip_ids) {
      // Checked before each push, so the limit runs across all the issues together. An id named by
      // two issues takes two places.
      if (out.size() == 6) return out;
      out.push_back(id);
    }
  return out;
}

Ids issue_texts(const std::vector<DesignIssue>& issues) {
  Ids out;
  for (const DesignIssue& issue : issues) out.push_back(issue.detail);
  return out;
}

std::vector<std::pair<std::int64_t, std::int64_t>> clip_spans_of_ids(const std::vector<Clip>& clips,
                                                                     const Ids& ids) {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  // Walks the clips rather than the ids, so an id given twice still yields one span.
  for (const Clip& c : clips)
    if (std::find(ids.begin(), ids.end(), c.id.to_string()) != ids.end())
      out.emplace_back(c.start.us, c.start.us + c.duration.us);
  return out;
}

std::vector<const Clip*> find_clips(const Project& project, const Ids& ids) {
  std::vector<const Clip*> out;
  // Here an id given twice yields its clip twice, and per_clip would then make two calls for it.
  for (const std::string& id : ids)
    if (const Clip* c = find_clip(project, id)) out.push_back(c);
  return out;
}

Ids group_members(const Project& project, const qm_core::model::clip::ClipGroup& group) {
  Ids out;
  for (const Clip& c : project.timeline.clips)
    if (c.group && c.group->id == group.id) out.push_back(c.id.to_string());
  return out;
}

}  // namespace qm_mcp::design_fix
