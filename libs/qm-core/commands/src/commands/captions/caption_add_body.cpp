/*
 * Builds captions in a chosen style and answers the edits as a change list, leaving the project as
 * it is. Both bodies resolve the look against the project first, then pair each word with a start
 * time counted from the caption's own start, and hand those pairs to the style builder, which
 * returns content and a transform. Adding puts the result on a fresh clip, fits it to the safe
 * zone and finds it a lane. Restyling walks the timeline, picks the best word times it can find
 * for each caption and decides which old colours and placement survive the rebuild.
 */
#include "commands/body.hpp"
#include "qm/core/commands/captions/caption_add.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/text_cleanup.hpp"
#include "commands/captions/caption_words.hpp"
#include "logic/range_cut.hpp"
#include "logic/speech_words.hpp"
#include "model/clip/unicode_case.hpp"
#include "qm/core/logic/canvas.hpp"
#include "qm/core/logic/caption_style.hpp"
#include "qm/core/model/clip/text.hpp"
#include "qm/core/model/clip/text_lists.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::captions {

namespace {

namespace utf8 = qm_core::text::utf8;
namespace unicode = model::clip::unicode;
using edit::CoreError;
using logic::CaptionWord;
using model::clip::Clip;
using model::clip::ClipKind;
using model::clip::TextContent;
using model::clip::TrackKind;
using model::clip::Transform;
using model::media::TimelineWord;
using time::saturating_add;
using time::saturating_sub;

std::vector<CaptionWord> timed(const std::vector<std::string>& words,
                               const std::vector<Time>& times) {
  // `times` is indexed by word without a check, so it must hold at least as many entries as
  // `words`; callers compare the counts or spread over the word count first.
  std::vector<CaptionWord> out;
  out.reserve(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) out.push_back({words[i], times[i]});
  return out;
}

// The tolerance absorbs float rounding. A NaN on either side compares false, so an unset height
// can match only the top place below.
bool near(float a, float b) { return std::fabs(a - b) < 0.002f; }

// One of the places the caption styles put a caption (bottom, middle or top), unrotated.
bool at_default_place(const Transform& t) {
  // For a caption 0.10 high the three places are y = 0.76 (bottom), 0.45 (middle) and 0.10 (top).
  if (!near(t.x, 0.08f) || !near(t.width, 0.84f) || t.rotation != 0) return false;
  return near(t.y, 0.86f - t.height) || near(t.y, 0.5f - 0.5f * t.height) || near(t.y, 0.1f);
}

bool overrides_name(const caption_add::CaptionsRestyle& args, const char* key) {
  // A key that is present counts as named even when its value is null.
  if (!args.look.overrides) return false;
  const nlohmann::json& o = args.look.overrides->get();
  return o.is_object() && o.contains(key);
}

// The caption rebuilt in the call's style. It keeps its colours when asked to (where the call
// sets none) and its place when it was moved off the style's places and the call names none.
Clip restyle_caption(const caption_add::CaptionsRestyle& args, const logic::CaptionLook& resolved,
                     const Clip& caption, std::span<const CaptionWord> words,
                     std::pair<float, float> canvas) {
  logic::BuiltCaption built = logic::build_caption_with_overrides(
      args.style, resolved, words, caption.duration, canvas.first, canvas.second);

  auto* text = std::get_if<TextContent>(&built.content);
  const TextContent* old_text = text_of(caption);
  // Runs after the build so that the old colours overwrite those of the style. A colour the call
  // sets, directly or through an override, is left as built.
  if (args.keep_colours && text && old_text) {
    if (!args.look.color) text->color = old_text->color;
    if (!overrides_name(args, "box_color") && !overrides_name(args, "background")) {
      // An absent or empty old box colour is not carried over; the one from the new style stays.
      if (old_text->box_color && !old_text->box_color->empty())
        text->box_color = old_text->box_color;
      if (old_text->background) text->background = old_text->background;
    }
  }

  // Starting from the old clip keeps its id, timing, lane and label; only content and transform
  // are replaced.
  Clip out = caption;
  out.content = std::move(built.content);
  if (args.look.position || at_default_place(caption.transform)) {
    out.transform = built.transform;
    return out;
  }
  const Transform& old = caption.transform;
  Transform& t = out.transform;
  // This test must come before the maximum below: std::max with NaN as its first argument returns
  // NaN.
  if (std::isnan(old.height)) {
    // No height to keep a centre by: the top stays.
    t.height = built.transform.height;
    return out;
  }
  // The box grows about its old centre and does not shrink. With old y 0.40 and height 0.10 the
  // centre is 0.45; a built height of 0.20 gives y = 0.45 - 0.10 = 0.35.
  t.height = std::max(old.height, built.transform.height);
  t.y = old.y + old.height / 2 - t.height / 2;
  return out;
}

}  // namespace

namespace caption_add {

Result run(const Project& project, const CaptionAdd& args) {
  const std::vector<std::string> words = model::text_lists::text_words(args.text);
  if (words.empty()) return std::unexpected(CoreError::invalid("text can't be empty"));
  if (args.start.us < 0 || args.duration.us < 1)
    return std::unexpected(CoreError::invalid("start must be ≥ 0 and duration positive"));

  Clip caption = Clip::make(ClipKind::Caption, TrackKind::Captions, args.start, args.duration);
  const logic::CaptionLook resolved = logic::caption_settings_with_brand_font(args.look, project);
  // No speech is consulted for a new caption: its words share the duration evenly.
  const std::vector<CaptionWord> said = timed(words, spread_evenly(words.size(), args.duration));
  const auto [width, height] = project.canvas_size();
  logic::BuiltCaption built =
      logic::build_caption_with_overrides(args.style, resolved, said, args.duration, width, height);
  caption.transform = built.transform;
  caption.content = std::move(built.content);
  // Needs the transform and content already set, since it works on the finished caption.
  logic::fit_caption_to_safe_zone(project, caption);
  caption.label = text::first_chars(args.text, 40);

  // The saturating end keeps a start near the largest time from wrapping to a negative one.
  const auto lane = project.timeline.lane_above_overlaps(
      TrackKind::Captions, Range{args.start, saturating_add(args.start, args.duration)});
  if (!lane) return std::unexpected(lane.error());
  if (project.timeline.lane_locked(TrackKind::Captions, *lane))
    return std::unexpected(CoreError::lane_locked(TrackKind::Captions, *lane));
  caption.lane_index = *lane;

  edit::ChangeList changes;
  edit::push_clip_added(changes, std::move(caption));
  return changes;
}

// With no ids each clip of the caption kind is picked; with ids any listed clip that carries text
// is, whatever its kind. Ids that match nothing are passed over, but one picked clip that can't be
// edited refuses the whole call, so no partial restyle comes out.
Result run(const Project& project, const CaptionsRestyle& args) {
  const std::pair<float, float> canvas = project.canvas_size();
  const logic::CaptionLook resolved = logic::caption_settings_with_brand_font(args.look, project);
  // Kept alive for the whole loop because the ranges it answers point into it.
  const Speech speech(project);

  edit::ChangeList changes;
  for (const Clip& clip : project.timeline.clips) {
    const bool picked =
        args.clip_ids.empty()
            ? clip.kind == ClipKind::Caption
            : std::find(args.clip_ids.begin(), args.clip_ids.end(), clip.id) != args.clip_ids.end();
    const TextContent* text = text_of(clip);
    if (!picked || !text) continue;
    if (auto editable = project.timeline.clip_for_edit(clip.id); !editable)
      return std::unexpected(editable.error());
    const std::vector<std::string> words = logic::caption_words(clip);
    if (words.empty()) continue;

    std::vector<CaptionWord> said;
    const auto spoken = speech.in_range(clip.start, end_of(clip));
    const std::vector<Time>* stored = text->animator ? &text->animator->times : nullptr;
    // Timing sources are tried in order, each only when it has exactly one time per word. Four
    // words over four spoken words take the speech times; over three, they take four stored times
    // if there are that many, else an even spread.
    if (spoken.size() == words.size()) {
      said = timed(words, times_from(spoken, clip.start));
    } else if (stored && stored->size() == words.size()) {
      said = timed(words, *stored);
      // Sorting the pairs keeps each word with its own time: times 0, 500, 300 ms put the third
      // word second. The stable sort leaves words with equal times in their written order.
      std::stable_sort(said.begin(), said.end(), [](const CaptionWord& a, const CaptionWord& b) {
        return a.start < b.start;
      });
    } else {
      said = timed(words, spread_evenly(words.size(), clip.duration));
    }
    edit::push_clip_changed(changes, clip, restyle_caption(args, resolved, clip, said, canvas));
  }
  if (changes.empty())
    return std::unexpected(CoreError::invalid("there are no captions to restyle"));
  return changes;
}

}  // namespace caption_add

}  // namespace qm_core::commands::captions
