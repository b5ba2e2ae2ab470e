/*
 * Builds a caption or title clip from the request and passes it to place_new_clip. Words, box and
 * style are checked in that order, and the first error returns before the clip is placed.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_add_content.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "commands/text_cleanup.hpp"
#include "logic/new_clips.hpp"
#include "qm/core/logic/place.hpp"
#include "qm/core/model/clip/text_checks.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip::clip_add_content {

using model::clip::Clip;
using model::clip::ClipKind;
using model::clip::TextContent;
using model::clip::TrackKind;

Result run(const Project& project, const ClipAddText& args) {
  std::string shown(text::trim_space(args.text));
  // Blank text falls back to the spans joined together: "Hi " and "there" show as "Hi there". If
  // that is blank too, the word check below refuses it.
  if (shown.empty()) {
    std::string joined;
    for (const auto& span : args.spans) joined += span.text;
    shown = std::string(text::trim_space(joined));
  }
  const bool caption = args.caption;
  Clip clip =
      Clip::make(caption ? ClipKind::Caption : ClipKind::Title,
                 caption ? TrackKind::Captions : TrackKind::Titles, args.start, args.duration);
  clip.label = text::first_chars(shown, 40);

  auto& box = clip.transform;
  if (caption) {
    // Both default boxes are centred across, with 0.2 left on each side. A caption spans 0.82 to
    // 0.90 down the canvas, a title 0.42 to 0.58, around the middle.
    box.x = 0.2f, box.y = 0.82f, box.width = 0.6f, box.height = 0.08f;
  } else {
    box.x = 0.2f, box.y = 0.42f, box.width = 0.6f, box.height = 0.16f;
  }
  TextContent content;
  content.text = shown;
  content.spans = args.spans;
  content.effect = args.effect;
  content.size = args.size.value_or(caption ? 40.0f : 96.0f);
  content.weight = args.weight.value_or(caption ? 600 : 700);
  content.color = args.color.value_or("#FFFFFF");
  // Empty words are refused before the box, the rest of the style after it.
  if (auto words = model::clip::check_text_words(content); !words)
    return std::unexpected(std::move(words.error()));
  // Runs after the defaults are set, so a given rect is applied over them.
  if (auto placed = logic::put_in_rect(box, args.rect); !placed)
    return std::unexpected(std::move(placed.error()));
  if (auto checked = model::clip::check_text_content(content); !checked)
    return std::unexpected(std::move(checked.error()));

  auto colour = logic::given_colour(content.color, "#FFFFFF", false);
  if (!colour) return std::unexpected(std::move(colour.error()));
  // The clip stores the colour given_colour returns, not the text as it was sent.
  content.color = std::move(*colour);

  if (args.font) {
    const std::string_view font = text::trim_space(*args.font);
    // A blank font name counts as none and leaves the content's own default.
    if (!font.empty()) content.font = std::string(font);
  }
  content.italic = args.italic;
  content.tracking = args.tracking;
  content.align = args.align.value_or(model::clip::TextAlign::center);
  content.animator = args.animator;
  content.shadow = args.shadow;
  // Line height is clamped, not refused: 10 becomes 4 and 0.1 becomes 0.5.
  if (args.line_height) content.line_height = std::clamp(*args.line_height, 0.5f, 4.0f);
  content.box_color = args.box_color;
  content.stroke = args.stroke;
  content.stroke_width = args.stroke_width.value_or(0.0f);
  content.fill = args.fill.value_or(true);
  clip.content = model::clip::ClipContent(std::move(content));

  return logic::place_new_clip(project, std::move(clip));
}

}  // namespace qm_core::commands::clip::clip_add_content
