// What a catalogue item's expansion did, read off as the difference between the project and the
// working copy; the first new layer keeps the item's reference, and new fixed-size titles are
// refitted to the canvas so a long text doesn't spill out of its box.
#include "commands/preset/expand.hpp"

#include <map>
#include <set>

#include "qm/core/flex/measure.hpp"

namespace qm_core::commands::preset {

namespace {

namespace ch = edit::change;
using model::clip::Clip;

// Clips placed by flex or by a group layout are left alone, as are clips without text and text
// whose sizing isn't fixed.
void refit_text(Clip& clip, const Project& project) {
  if (clip.flex || (clip.group && clip.group->layout) || !clip.content) return;
  auto* text = std::get_if<model::clip::TextContent>(&*clip.content);
  if (!text || text->sizing != model::clip::TextSizing::fixed) return;
  text->sizing = model::clip::TextSizing::fit;

  const auto [canvas_w, canvas_h] = project.canvas_size();
  flex::measure::TextRun run;
  run.text = text->text;
  run.font = text->font;
  run.weight = text->weight;
  run.italic = text->italic;
  run.size = text->size;
  run.tracking = text->tracking;
  run.line_height = text->line_height.value_or(1.2f);
  // Transforms are fractions of the canvas, so width and height are multiplied out before
  // comparing. Two lines of size 60 at 1.2 need 144; a box 0.1 high on a canvas of 1080 holds 108,
  // so that text overflows.
  const auto lines = flex::measure::measure_text(run, true, canvas_w * clip.transform.width).lines;
  const double needed = static_cast<double>(lines) * text->size * run.line_height;
  if (needed > static_cast<double>(canvas_h) * clip.transform.height &&
      text->valign == model::clip::TextVAlign::middle) {
    // Overflowing text that stays centred would spill past both edges of its box, so boxes off the
    // middle get anchored. With y 0.7 and height 0.2 the centre is 0.8 and the text goes to the
    // bottom; centres from 0.4 to 0.6 stay as they are.
    const double centre = clip.transform.y + clip.transform.height * 0.5;
    if (centre > 0.6)
      text->valign = model::clip::TextVAlign::bottom;
    else if (centre < 0.4)
      text->valign = model::clip::TextVAlign::top;
  }
}

template <class T, class Key>
const T* find_by(const std::vector<T>& list, const Key& key, auto key_of) {
  for (const T& x : list)
    if (key_of(x) == key) return &x;
  return nullptr;
}

}  // namespace

// Clips are matched by id: an id in both projects gives a change only if the clips differ, one
// only in `after` an addition, one only in `before` a removal.
edit::ChangeList collect_preset_changes(const Project& before, const Project& after,
                                        const model::clip::PresetRef& ref) {
  edit::ChangeList out;
  // When some clip in `after` already holds exactly this reference, no new clip is given it;
  // otherwise the first added one is.
  bool carried = false;
  for (const Clip& c : after.timeline.clips)
    if (c.preset_ref && *c.preset_ref == ref) carried = true;

  std::map<ClipId, const Clip*> old_clips;
  for (const Clip& c : before.timeline.clips) old_clips.emplace(c.id, &c);
  std::set<ClipId> new_ids;
  for (const Clip& c : after.timeline.clips) {
    new_ids.insert(c.id);
    const auto found = old_clips.find(c.id);
    if (found != old_clips.end()) {
      if (!(*found->second == c)) edit::push_clip_changed(out, *found->second, c);
      continue;
    }
    Clip added = c;
    if (!carried) added.preset_ref = ref;
    carried = true;
    // Works on the copy, so clips that were already in the project keep their sizing.
    refit_text(added, after);
    edit::push_clip_added(out, std::move(added));
  }
  for (const Clip& c : before.timeline.clips)
    if (!new_ids.contains(c.id)) edit::push_clip_removed(out, c);

  if (before.timeline.stack != after.timeline.stack)
    out.push_back(ch::StackChanged{before.timeline.stack, after.timeline.stack});

  // Lane states and media are carried too: an item whose commands touch them must not lose that.
  for (const auto& lane : after.timeline.lanes) {
    const auto old = before.timeline.lane_state(lane.key.track, lane.key.lane_index);
    if (!(old == lane)) out.push_back(ch::LaneChanged{old, lane});
  }
  for (const auto& m : after.media) {
    const auto* old = model::project::find_media(before, m.id);
    if (!old)
      edit::push_media_added(out, m);
    else if (!(*old == m))
      edit::push_media_changed(out, *old, m);
  }

  for (const auto& effect : after.effects) {
    // Effects are matched by id alone, and a new one is reported with no earlier value.
    const bool known =
        find_by(before.effects, effect->id, [](const auto& e) { return e->id; }) != nullptr;
    if (!known) out.push_back(ch::ClipEffectChanged{std::nullopt, effect});
  }
  return out;
}

}  // namespace qm_core::commands::preset
