/*
 * Puts a kit's LUT on the footage and its character on the ending, and turns what happened into
 * sentences for the caller. apply_kit_assets looks up the kit, then runs the LUT step and, when an
 * ending is given, the character step. Both steps work from a fresh copy of the project, choose
 * their targets with functions that only read that copy, and change the project through the host.
 * A copy doesn't follow later changes, so each step takes its own. Failures become notes or
 * silence, not errors.
 */
#include "tools/brand/kit_apply.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/commands/clip/clip_trim.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/brand.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/tool_calls.hpp"
#include "tools/brand/brand_tools.hpp"
#include "tools/shared/command_reading.hpp"
#include "tools/host/project_steps.hpp"

namespace qm_mcp::kit_apply {

using nlohmann::json;
using qm_core::Range;
using qm_core::Time;
using qm_core::model::clip::Clip;
using qm_core::model::clip::TrackKind;
using qm_core::model::project::Project;
using Box = std::array<float, 4>;

namespace {

// The comparisons are strict, so boxes that only share an edge don't overlap: one spanning 0 to
// 0.5 and one starting at 0.5 are both allowed.
bool overlaps(const Box& a, const Box& b) {
  return a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
}

// A tool run on the host as an agent's call would run.
Answer run(ToolHost& host, std::string_view tool, json args) {
  return dispatch::run_tool(host, tool, std::move(args));
}

// None means there is nothing to tell: no LUT in the kit, no project, or no clip to put it on.
std::optional<std::string> lut_note(ToolHost& host, const qm_core::model::brand::Brand& kit) {
  if (kit.luts.empty()) return std::nullopt;
  const auto& luts = kit.luts;
  // A default LUT made for log footage is passed over. The first LUT not marked log takes its
  // place, and only when there is none does the note ask the person to act.
  auto chosen = std::ranges::find_if(luts, [](const auto& l) { return l.is_default && !l.log; });
  if (chosen == luts.end())
    chosen = std::ranges::find_if(luts, [](const auto& l) { return !l.log; });
  if (chosen == luts.end())
    return "The brand kit's LUT is for log footage, so it wasn't applied: add it by hand if the "
           "footage is log.";
  const auto project = project_snapshot(host);
  if (!project) return std::nullopt;
  const std::vector<std::string> ids = lut_targets(project->timeline.clips, project->media);
  if (ids.empty()) return std::nullopt;
  const Answer result = run(host, "brand_lut_apply", {{"name", chosen->name}, {"clip_ids", ids}});
  if (!result) return "The brand's LUT wasn't applied: " + result.error();
  return "The footage has the brand's LUT, " + chosen->name + ".";
}

// The kit must have at least one character, because the first one is used when none is the
// default. apply_kit_assets checks this before calling.
std::optional<std::string> character_note(ToolHost& host, const qm_core::model::brand::Brand& kit,
                                          Range ending) {
  const auto project = project_snapshot(host);
  if (!project) return std::nullopt;
  // The corner is found before anything is added, so an ending without room leaves the project as
  // it was.
  const auto box = character_box(*project, ending);
  if (!box) return "The brand's character wasn't added: the ending has no free corner.";
  const auto& chars = kit.characters;
  auto chosen = std::ranges::find_if(chars, [](const auto& c) { return c.is_default; });
  if (chosen == chars.end()) chosen = chars.begin();
  const Answer result =
      run(host, "brand_character_add", {{"name", chosen->name}, {"start", ending.start.us}});
  if (!result) return "The brand's character wasn't added: " + result.error();
  // The tool's answer carries its result as JSON written inside a text item, so it is parsed a
  // second time. Every level is tested first, and the parse is told not to throw, so an answer of
  // another shape only leaves the id empty.
  const json* text = nullptr;
  if (const auto at = json::json_pointer("/content/0/text"); result->contains(at))
    text = &result->at(at);
  std::optional<std::string> id;
  if (text && text->is_string()) {
    const json answer = json::parse(text->get<std::string>(), nullptr, false);
    if (answer.is_object() && answer.contains("added_clip_ids") &&
        answer["added_clip_ids"].is_array() && !answer["added_clip_ids"].empty() &&
        answer["added_clip_ids"][0].is_string())
      id = answer["added_clip_ids"][0].get<std::string>();
  }
  if (!id) return "The brand's character wasn't added.";
  const auto clip = qm_core::ClipId::parse(*id);
  if (!clip) return "The brand's character is on the ending but wasn't placed: " + clip.error();
  namespace cmd = qm_core::commands;
  // The clip already exists from here on, so the failure notes below say it is on the ending but
  // not placed.
  cmd::clip::clip_modify::ClipModify place;
  place.clip_ids = {*clip};
  place.x = (*box)[0];
  place.y = (*box)[1];
  place.width = (*box)[2];
  place.height = (*box)[3];
  // Position and length go in as one batch. The clip started at the ending's start, so trimming
  // its end to the ending's end makes it last exactly as long.
  std::vector<cmd::CommandCall> calls = {
      std::move(place),
      cmd::clip::clip_trim::ClipTrim{*clip, cmd::clip::clip_trim::TrimEdge::end, ending.end}};
  auto placed = host.with_project(steps::brand_character_batch(std::move(calls)));
  if (!placed) return "The brand's character is on the ending but wasn't placed: " + placed.error();
  host.project_changed();
  return "The brand's character, " + chosen->name + ", is on the ending.";
}

}  // namespace

// The project is copied inside the callback, so callers can read it after with_project has
// returned. The null answer only signals success.
std::optional<Project> project_snapshot(ToolHost& host) {
  std::optional<Project> out;
  auto taken = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    out = d.project();
    return json(nullptr);
  });
  if (!taken) return std::nullopt;
  return out;
}

// With clips ending at 8 s and 10 s and a length of 3,000,000, the range is 7 s to 10 s. A length
// beyond the picture starts the range at 0.
std::optional<Range> ending_range(ToolHost& host, std::int64_t length) {
  const auto project = project_snapshot(host);
  if (!project) return std::nullopt;
  std::optional<std::int64_t> end;
  for (const Clip& c : project->timeline.clips)
    if (c.track != TrackKind::Music && c.track != TrackKind::SoundEffects)
      end = std::max(end.value_or(c.start.us + c.duration.us), c.start.us + c.duration.us);
  if (!end || *end <= 0) return std::nullopt;
  return Range{Time{std::max<std::int64_t>(*end - length, 0)}, Time{*end}};
}

std::vector<Box> text_boxes_over(std::span<const Clip> clips, Range window) {
  std::vector<Box> out;
  const std::int64_t quarter = (window.end.us - window.start.us) / 4;
  for (const Clip& c : clips) {
    if (!c.content || !std::holds_alternative<qm_core::model::clip::TextContent>(*c.content))
      continue;
    if (c.kind == qm_core::model::clip::ClipKind::Caption) continue;
    // Negative when clip and window don't meet. In a window of 4 s, a title sharing exactly 1 s is
    // not counted, while one sharing a microsecond more is.
    const std::int64_t shared =
        std::min(c.start.us + c.duration.us, window.end.us) - std::max(c.start.us, window.start.us);
    if (shared > quarter)
      out.push_back({c.transform.x, c.transform.y, c.transform.width, c.transform.height});
  }
  return out;
}

std::vector<std::string> lut_targets(std::span<const Clip> clips,
                                     std::span<const qm_core::model::media::MediaRef> media) {
  std::vector<std::string> out;
  for (const Clip& c : clips) {
    if (c.track != TrackKind::Screen && c.track != TrackKind::Camera && c.track != TrackKind::Broll)
      continue;
    // Clips with a LUT are left out, so a grade already chosen isn't replaced.
    if (!c.media_id || (c.grade && c.grade->lut)) continue;
    const auto item =
        std::ranges::find_if(media, [&](const auto& m) { return m.id == *c.media_id; });
    if (item != media.end() && item->kind == qm_core::model::media::MediaKind::video)
      out.push_back(c.id.to_string());
  }
  return out;
}

std::optional<Box> character_box(const Project& project, Range ending) {
  const auto [w_side, h_side] = project.aspect.sides();
  const auto ratio = static_cast<float>(double(w_side) / double(h_side));
  const bool portrait = ratio < 1;
  const float width = portrait ? 0.34f : 0.2f;
  // Width and height are shares of different sides, so the ratio makes the box square on screen:
  // at 16:9 a width of 0.2 gives a height of about 0.356, which is 384 pixels each way in a 1920
  // by 1080 frame.
  const float height = width * ratio;
  const float top = portrait ? 0.12f : 0.05f;
  // The lower edge of the box sits at 0.62 in portrait and 0.95 otherwise; taking off the height
  // gives the top that the box needs.
  const float bottom = (portrait ? 0.62f : 0.95f) - height;
  const float right = 0.96f - width, left = 0.04f;

  const std::vector<Box> taken = text_boxes_over(project.timeline.clips, ending);
  for (const auto& [x, y] : {std::pair{right, bottom}, {left, bottom}, {right, top}, {left, top}}) {
    const Box box{x, y, width, height};
    if (std::ranges::none_of(taken, [&](const Box& t) { return overlaps(box, t); })) return box;
  }
  return std::nullopt;
}

std::vector<std::string> apply_kit_assets(ToolHost& host, std::optional<Range> ending) {
  std::vector<std::string> notes;
  const auto found = brand_kits::project_kit(host);
  if (!found) return notes;
  const qm_core::model::brand::Brand& kit = *found;
  if (auto note = lut_note(host, kit)) notes.push_back(std::move(*note));
  // This test also upholds character_note's need for a non-empty list. The LUT step above doesn't
  // depend on the ending.
  if (kit.characters.empty() || !ending) return notes;
  if (auto note = character_note(host, kit, *ending)) notes.push_back(std::move(*note));
  return notes;
}

}  // namespace qm_mcp::kit_apply
