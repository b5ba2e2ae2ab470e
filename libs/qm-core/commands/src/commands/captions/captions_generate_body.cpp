/*
 * Turns the transcribed words on the timeline into caption clips, and returns them as a list of
 * changes while the project itself stays untouched. The look is settled first, since it decides
 * both the limits by which words are cut into lines and how each line is built. The captions under
 * the new lines' whole span are then recorded as removed, and one clip per line is added. The
 * first removed caption also guides where the new ones are placed.
 */
#include "commands/body.hpp"
#include "qm/core/commands/captions/captions_generate.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "logic/caption_lines.hpp"
#include "logic/speech_words.hpp"
#include "qm/core/logic/canvas.hpp"
#include "qm/core/logic/caption_style.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::captions::captions_generate {

namespace {

using model::clip::Clip;
using model::clip::ClipKind;
using model::clip::TextContent;
using model::clip::TrackKind;
using model::clip::Transform;

bool is_caption(const Clip& c) { return c.track == TrackKind::Captions; }

Time end_of(const Clip& c) { return time::saturating_add(c.start, c.duration); }

// The style and tweaks the new captions get: those the first caption on the timeline shows
// when asked to keep the look (and it can be read), else the request's own.
std::pair<CaptionStyle, CaptionLook> chosen_look(const Project& project,
                                                 const CaptionsGenerate& args) {
  // Falls through to the request's own style and tweaks when there is no caption yet or its look
  // can't be inferred.
  if (args.keep_look) {
    const Clip* first = nullptr;
    // Compares starts because the clip list need not be in time order; on equal starts the earlier
    // one in the list stays.
    for (const Clip& c : project.timeline.clips)
      if (is_caption(c) && (!first || c.start < first->start)) first = &c;
    if (first)
      if (auto shown = logic::infer_caption_look(project, *first)) {
        // A line count given in the request wins over the kept look, so a user can change the
        // number of lines without losing the rest.
        if (args.look.lines) shown->second.lines = args.look.lines;
        return std::move(*shown);
      }
  }
  return {args.style, args.look};
}

std::optional<edit::CoreError> speech_missing(const Project& project,
                                              const std::optional<MediaId>& media_id) {
  // Without a media id, one transcribed speech source anywhere in the project is enough. With an
  // id, that very media must hold a transcript, though it may still have no words on the timeline,
  // which run checks separately.
  if (!media_id) {
    if (logic::has_transcribed_speech(project)) return std::nullopt;
    return logic::nothing_transcribed();
  }
  for (const model::media::MediaRef& m : project.media)
    if (m.id == *media_id && m.transcript) return std::nullopt;
  return edit::CoreError::invalid("this media has no transcript yet");
}

// Positions are floats, so they are compared with a small slack; a NaN on either side is never
// near.
bool near(float a, float b) { return std::fabs(a - b) < 0.002f; }

// One of the places the caption styles put a caption (bottom, middle or top), unrotated.
bool at_default_place(const Transform& t) {
  // A top caption is known by its upper edge, a middle one by its centre and a bottom one by its
  // lower edge, so the test holds for different heights. With y at 0.76 and a height of 0.10, the
  // lower edge is 0.86 and the place counts as bottom.
  if (!near(t.x, 0.08f) || !near(t.width, 0.84f) || t.rotation != 0) return false;
  return near(t.y, 0.1f) || near(t.y + t.height / 2, 0.5f) || near(t.y + t.height, 0.86f);
}

// The new caption takes the replaced one's box and alignment, at least as tall as it is and
// centred where the replaced one was.
void take_place_of(Clip& caption, const Clip& replaced) {
  const Transform& old = replaced.transform;
  Transform& t = caption.transform;
  const float height = std::isnan(old.height) ? t.height : std::max(old.height, t.height);
  t.x = old.x;
  t.width = old.width;
  // Keeps the vertical centre when the box grows. An old box at y 0.70 with height 0.10 is centred
  // on 0.75, so a new height of 0.20 puts y at 0.65.
  t.y = old.y + old.height / 2 - height / 2;
  t.height = height;
  if (!caption.content || !replaced.content) return;
  auto* text = std::get_if<TextContent>(&*caption.content);
  const auto* old_text = std::get_if<TextContent>(&*replaced.content);
  if (text && old_text) text->align = old_text->align;
}

}  // namespace

Result run(const Project& project, const CaptionsGenerate& args) {
  const auto [style, look] = chosen_look(project, args);
  // Only the building of captions uses the resolved look. The line limit and the position test
  // below read the look as chosen.
  const CaptionLook resolved = logic::caption_settings_with_brand_font(look, project);

  if (auto missing = speech_missing(project, args.media_id)) return std::unexpected(*missing);
  const auto words = logic::speech_words(project, args.media_id);
  if (words.empty())
    return std::unexpected(edit::CoreError::invalid("no transcribed words are on the timeline"));

  const logic::CaptionLimits limits = logic::caption_limits(style, args.max_words, look.lines);
  const auto lines = logic::cut_caption_lines(words, limits, args.skip_fillers);
  // Words were found above, so an empty result here means that the cutting left none of them.
  if (lines.empty())
    return std::unexpected(edit::CoreError::invalid("only fillers were said here"));

  edit::ChangeList changes;
  // The span runs from the first line to the last without a break, so a caption lying in a pause
  // between two lines is replaced too. Reading front and back needs the empty check above.
  const Time span_start = lines.front().start;
  const Time span_end = lines.back().end;
  const Clip* replaced = nullptr;
  // Both comparisons are strict, so a caption that only touches the span stays. With a span of 2 s
  // to 8 s, one ending at 2 s or starting at 8 s is kept.
  for (const Clip& c : project.timeline.clips)
    if (is_caption(c) && c.start < span_end && end_of(c) > span_start) {
      // This is the first match in clip order, not the earliest in time. The pointer stays good
      // because removals are only recorded in the change list.
      if (!replaced) replaced = &c;
      edit::push_clip_removed(changes, c);
    }

  const auto [width, height] = project.canvas_size();
  for (const logic::CaptionLine& line : lines) {
    const Time duration = time::saturating_sub(line.end, line.start);
    Clip caption = Clip::make(ClipKind::Caption, TrackKind::Captions, line.start, duration);
    std::vector<logic::CaptionWord> said = line.words;
    // Line words carry timeline times, while a caption wants them counted from its own start: a
    // word at 5.4 s in a line starting at 5 s becomes 0.4 s.
    for (logic::CaptionWord& w : said) w.start = time::saturating_sub(w.start, line.start);
    logic::BuiltCaption built =
        logic::build_caption_with_overrides(style, resolved, said, duration, width, height);
    caption.transform = built.transform;
    caption.content = std::move(built.content);
    // With nothing replaced, the caption is fitted to the safe zone. Otherwise it takes the old
    // box only if the look names no position and the old caption had been put somewhere other than
    // a style's usual place; in the remaining cases the built placement stands.
    if (!replaced)
      logic::fit_caption_to_safe_zone(project, caption);
    else if (!look.position && !at_default_place(replaced->transform))
      take_place_of(caption, *replaced);
    edit::push_clip_added(changes, std::move(caption));
  }
  return changes;
}

}  // namespace qm_core::commands::captions::captions_generate
