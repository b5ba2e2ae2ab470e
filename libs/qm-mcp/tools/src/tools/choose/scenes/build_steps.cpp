/*
 * Applies a batch of scene commands to a document, then tidies up the result with a second batch.
 * The fix-ups need the clips that the first batch made, so they are worked out from the timeline
 * after it: texture lanes, fonts, extras that cover their scene's words, deletions and texture
 * opacity. Each step only queues commands, so all of them see the same unchanged clips, and a
 * later step must take into account what an earlier one has queued. A small counter of media that
 * no clip uses stands apart from this.
 */
#include "tools/choose/scenes/build_steps.hpp"

#include <algorithm>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "tools/choose/scenes/decisions.hpp"
#include "tools/choose/facts.hpp"
#include "qm/core/commands/clip/clips_nudge.hpp"
#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/commands/clip/clip_delete.hpp"
#include "qm/core/commands/clip/clip_arrange.hpp"

namespace qm_mcp::choose::scenes {

using nlohmann::json;
using qm_core::commands::CommandCall;
using qm_core::model::clip::Clip;
using qm_core::model::clip::TextContent;
using qm_core::model::timeline::LaneKey;

std::string default_heading_font() { return "Archivo Black"; }

namespace {

const TextContent* text_of(const Clip& c) {
  return c.content ? std::get_if<TextContent>(&*c.content) : nullptr;
}

// Both font steps skip such clips, so they keep the fonts they came with.
bool preset_group_member(const Clip& c) {
  return c.group && c.group->copy_of && c.group->copy_of->starts_with("preset:");
}

// A size set in `flex` wins over the text's own size.
float effective_size(const Clip& c, const TextContent& t) {
  if (c.flex && c.flex->size) return *c.flex->size;
  return t.size;
}

// Null for a non-object, a missing key or a value that isn't a string. The pointer leads into `v`
// and holds only as long as `v` does.
const std::string* text_member(const json& v, const char* key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  return it != v.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

std::vector<Clip> copies(const std::vector<const Clip*>& clips) {
  std::vector<Clip> out;
  for (const Clip* c : clips) out.push_back(*c);
  return out;
}

}  // namespace

// Success is an empty JSON value. `dropped_extras` is replaced with the ids of the extras that had
// to be deleted; an early error returns before it is cleared, so read it only after success.
Answer apply_scenes_with_fixups(qm_core::edit::Document& document, const std::string& label,
                                const std::vector<CommandCall>& scene_commands,
                                const std::vector<Texture>& textures,
                                const std::string& heading_font,
                                std::vector<std::string>& dropped_extras, const json& scenes) {
  if (auto applied = document.apply_batch(label, scene_commands); !applied)
    return std::unexpected(applied.error().message());
  // These references are taken after the first batch, and the document isn't edited again until
  // the last step, so the clip pointers and loops below stay valid.
  const auto& timeline = document.project().timeline;
  const auto& clips = timeline.clips;
  std::vector<CommandCall> follow_ups;
  // A command that can't be built ends the whole function through the callers' error returns,
  // before any fix-up is applied.
  auto append =
      [&](std::expected<CommandCall, std::string> call) -> std::expected<void, std::string> {
    if (!call) return std::unexpected(std::move(call.error()));
    follow_ups.push_back(std::move(*call));
    return {};
  };
  // Clips are recognised by preset id across the whole timeline, so a clip of the same preset from
  // before this build counts as a texture too.
  auto is_texture = [&](const Clip& c) {
    return c.preset_ref && std::any_of(textures.begin(), textures.end(), [&](const Texture& t) {
             return t.first == c.preset_ref->id;
           });
  };

  // The textures' lanes go to the back.
  if (!textures.empty()) {
    std::vector<LaneKey> lanes;
    for (const Clip& c : clips) {
      const LaneKey key{c.track, c.lane_index};
      if (is_texture(c) && std::find(lanes.begin(), lanes.end(), key) == lanes.end())
        lanes.push_back(key);
    }
    if (!lanes.empty()) {
      // Texture lanes come first and the others follow in their present order: a stack A, B, C
      // with a texture on C is written as C, A, B. The move is by lane, so other clips on a
      // texture's lane go with it.
      std::vector<LaneKey> order = lanes;
      for (const LaneKey& k : timeline.stack)
        if (std::find(lanes.begin(), lanes.end(), k) == lanes.end()) order.push_back(k);
      json written = json::array();
      for (const LaneKey& k : order) written.push_back(qm_core::rec::to_tree(k));
      if (auto made = append(command_call<qm_core::commands::clip::clip_arrange::LaneStackSet>(
              json{{"order", written}}));
          !made)
        return std::unexpected(made.error());
    }
  }

  // Fonts that differ from the heading font.
  for (const Clip& c : clips) {
    const TextContent* t = text_of(c);
    if (!t || c.kind == qm_core::model::clip::ClipKind::Caption || preset_group_member(c)) continue;
    json style = json::object();
    // Large text takes the heading font and smaller text has its font set to null: with another
    // font, size 72 becomes the heading font and size 40 loses its own. A text without a font is
    // left for the later step.
    if (t->font && *t->font != heading_font)
      style["font"] = effective_size(c, *t) >= 64 ? json(heading_font) : json(nullptr);
    const bool span_differs = std::any_of(t->spans.begin(), t->spans.end(), [&](const auto& s) {
      return s.font && *s.font != heading_font;
    });
    // Spans are sent back whole, and the edit reads span colours only as "#RRGGBB"; spans
    // with a colour of another form (one with alpha) keep their fonts rather than fail the
    // build.
    const bool spans_resendable = std::all_of(t->spans.begin(), t->spans.end(), [](const auto& s) {
      return !s.color || (s.color->size() == 7 && s.color->front() == '#');
    });
    if (span_differs && spans_resendable) {
      json spans = json::array();
      for (const auto& s : t->spans) {
        json w = qm_core::rec::to_tree(s);
        // Spans with no font, or with the heading font already, are written back as they are,
        // since the list is sent whole.
        if (s.font && *s.font != heading_font) w["font"] = heading_font;
        spans.push_back(std::move(w));
      }
      style["spans"] = std::move(spans);
    }
    if (!style.empty())
      if (auto made = append(command_call<qm_core::commands::clip::clip_modify::ClipModify>(
              json{{"clip_ids", {c.id.to_string()}}, {"style", style}}));
          !made)
        return std::unexpected(made.error());
  }

  // Extras over their scene's words move up, or go.
  dropped_extras.clear();
  std::vector<std::string> deleted;
  if (scenes.is_array()) {
    for (const json& scene : scenes) {
      const std::string* scene_id = text_member(scene, "id");
      const std::string* extra_id = scene.is_object() && scene.contains("extra")
                                        ? text_member(scene.at("extra"), "id")
                                        : nullptr;
      if (!scene_id || !extra_id) continue;
      // `extra` and `own` are found by item id over the whole timeline, so two scenes with the
      // same item share their clips here.
      const auto extra = copies(clips_from_item(clips, *extra_id));
      const auto own = copies(clips_from_item(clips, *scene_id));
      if (!text_overlaps(extra, own, 0.0f)) continue;
      float min_y = 1.0f;
      for (const Clip& c : extra)
        if (!std::isnan(c.transform.y)) min_y = std::min(min_y, c.transform.y);
      // One shift for all the extra's clips, so their spacing stays: it brings the smallest y to
      // 0.1. With a smallest y of 0.6, dy is -0.5. Clips whose y is NaN don't count, and if none
      // counts the start value 1.0 gives -0.9.
      const float dy = 0.1f - min_y;
      // The overlap is tested again at the shifted place before anything is queued; an extra that
      // would still cover the words is deleted instead of moved.
      if (text_overlaps(extra, own, dy)) {
        push_clip_id_strings(extra, deleted);
        dropped_extras.push_back(*extra_id);
        continue;
      }
      std::vector<std::string> ids;
      push_clip_id_strings(extra, ids);
      if (auto made = append(command_call<qm_core::commands::clip::clips_nudge::ClipsNudge>(
              json{{"clip_ids", ids}, {"dy", dy}}));
          !made)
        return std::unexpected(made.error());
    }
  }
  // A texture is light and pattern only: its preset's sample words don't go over the video.
  for (const Clip& c : clips)
    if (is_texture(c) && text_of(c)) deleted.push_back(c.id.to_string());
  // Extras and texture words go in one delete. The clips still stand in `clips` until the last
  // batch, so the steps below must check `deleted` themselves.
  if (!deleted.empty())
    if (auto made = append(command_call<qm_core::commands::clip::clip_delete::ClipDelete>(
            json{{"clip_ids", deleted}}));
        !made)
      return std::unexpected(made.error());

  // Texts without a font get the heading font.
  json missing = json::array();
  // `t->font` is the font from before the queued changes, so a small text whose font was just set
  // to null isn't collected here and doesn't get the heading font after all.
  for (const Clip& c : clips) {
    const TextContent* t = text_of(c);
    if (!t || c.flex || t->font || preset_group_member(c)) continue;
    const std::string id = c.id.to_string();
    // The delete is queued ahead of this change, so a deleted clip must not be named in it.
    if (std::find(deleted.begin(), deleted.end(), id) != deleted.end()) continue;
    missing.push_back(id);
  }
  if (!missing.empty())
    if (auto made = append(command_call<qm_core::commands::clip::clip_modify::ClipModify>(
            json{{"clip_ids", missing}, {"style", {{"font", heading_font}}}}));
        !made)
      return std::unexpected(made.error());

  // The textures' opacity.
  for (const Texture& texture : textures) {
    // `first` is the preset id and `second` the opacity; a texture with no clips left gets no
    // command.
    json ids = json::array();
    for (const Clip& c : clips)
      if (c.preset_ref && c.preset_ref->id == texture.first &&
          std::find(deleted.begin(), deleted.end(), c.id.to_string()) == deleted.end())
        ids.push_back(c.id.to_string());
    if (!ids.empty())
      if (auto made = append(command_call<qm_core::commands::clip::clip_modify::ClipModify>(
              json{{"clip_ids", ids}, {"opacity", texture.second}}));
          !made)
        return std::unexpected(made.error());
  }

  // All the fix-ups go in as one batch, under the same label as the scenes.
  if (auto applied = document.apply_batch(label, follow_ups); !applied)
    return std::unexpected(applied.error().message());
  return json();
}

void push_clip_id_strings(std::span<const Clip> clips, std::vector<std::string>& out) {
  for (const Clip& c : clips) out.push_back(c.id.to_string());
}

// Counts media items, not uses: with three items, one whose path starts with "qm:", one used by
// two clips and one used by none, the result is 1.
std::size_t count_unplaced_media(const qm_core::model::project::Project& project) {
  std::size_t count = 0;
  const auto& clips = project.timeline.clips;
  for (const auto& m : project.media) {
    if (m.path.size() >= 3 && m.path.starts_with("qm:")) continue;
    const bool placed = std::any_of(clips.begin(), clips.end(), [&](const Clip& c) {
      return c.media_id && *c.media_id == m.id;
    });
    if (!placed) ++count;
  }
  return count;
}

}  // namespace qm_mcp::choose::scenes
