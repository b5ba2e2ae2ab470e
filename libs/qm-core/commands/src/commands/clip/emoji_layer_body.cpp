/*
 * Adds emoji layers and changes the settings of existing ones. An emoji is looked up in a
 * catalogue, its settings are filled in and checked, and the result is a list of changes for the
 * caller to apply. A new moving emoji becomes a code layer, while a still one becomes a picture
 * clip on an Images lane. Changing a layer starts from the settings read back from its clip, lays
 * the given ones over them and places the picture anew. The two run functions supply the built-in
 * catalogue and library.
 */
#include "commands/clip/emoji_layer_body.hpp"

#include <string>
#include <optional>
#include <string_view>
#include <utility>

#include "commands/clip/code_layer_body.hpp"
#include "logic/film_layers.hpp"
#include "qm/core/logic/code_layers.hpp"
#include "qm/core/logic/effect_defs.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::clip::ClipContent;
using model::clip::TrackKind;

}  // namespace

namespace emoji_layer {

Result add_emoji(const Project& project, const ClipAddEmoji& args,
                 std::span<const logic::EmojiEntry> catalogue, const logic::CodeLibrary& library) {
  auto found = logic::emoji_lookup(catalogue, args.emoji);
  if (!found) return std::unexpected(std::move(found.error()));
  const logic::EmojiEntry& entry = **found;
  if (args.duration.us < 1) return std::unexpected(CoreError::invalid("duration must be positive"));

  logic::EmojiSettings settings;
  settings.id = entry.emoji.id;
  // Moving decides the look: a look given along with it is ignored in favour of color. A still
  // emoji without a given look gets three_d.
  settings.look = args.moving ? commands::clip::emoji_layer::EmojiLook::color
                              : args.look.value_or(commands::clip::emoji_layer::EmojiLook::three_d);
  settings.moving = args.moving;
  settings.blink = args.blink.value_or(true);
  settings.tone = args.tone;
  settings.turn = args.turn.value_or(0.0f);
  settings.motion = args.motion.value_or(100.0f);
  settings.speed = args.speed.value_or(1.0f);
  // Checked before the paths split, so moving and still emoji pass the same test.
  if (auto ok = logic::emoji_settings_check(catalogue, entry, settings); !ok)
    return std::unexpected(std::move(ok.error()));

  clip_add_content::CanvasRect rect;
  if (args.rect) {
    rect = *args.rect;
    // A box with no part on the canvas would add an emoji nobody sees.
    const bool sized = rect.width > 0 && rect.height > 0;
    // A box at x -0.3 with width 0.2 ends at -0.1 and is refused; at x -0.1 it ends at 0.1 and
    // passes, as partly visible is enough. A box without a positive size skips this test, and the
    // picture path refuses it further down.
    if (sized && !(rect.x < 1 && rect.y < 1 && rect.x + rect.width > 0 && rect.y + rect.height > 0))
      return std::unexpected(CoreError::invalid(
          "rect lies wholly off the canvas: x, y, width and height are fractions 0–1 of the "
          "canvas (x 0 is its left edge, 1 its right), so the emoji wouldn't show"));
  } else {
    // A box of 240 by 240 canvas units in the middle: on a canvas 1920 wide, x is 0.5 - 0.0625 =
    // 0.4375 and the width is 0.125.
    const auto [w, h] = project.canvas_size();
    rect = {0.5f - 120 / w, 0.5f - 120 / h, 240 / w, 240 / h};
  }

  // The code-layer command takes over completely for a moving emoji; the lane, range and size
  // steps below serve only the still picture.
  if (settings.moving) {
    code_layer::ClipAddCode code;
    code.preset = "emoji-player";
    code.vars = logic::emoji_player_vars(settings);
    code.start = args.start;
    code.duration = args.duration;
    code.rect = rect;
    code.name = entry.emoji.name;
    return code_layer::add_code(project, code, library);
  }

  auto end = logic::checked_end(args.start, args.duration);
  if (!end) return std::unexpected(std::move(end.error()));
  Clip clip =
      Clip::make(model::clip::ClipKind::Image, TrackKind::Images, args.start, args.duration);
  // The lane is sought for the whole time range, so the end must be known first.
  auto lane = project.timeline.lane_above_overlaps(TrackKind::Images, Range{args.start, *end});
  if (!lane) return std::unexpected(std::move(lane.error()));
  clip.lane_index = *lane;
  // Needed for a given box only, as the default one has a positive size on any canvas with a
  // positive size.
  if (!(rect.width > 0 && rect.height > 0))
    return std::unexpected(CoreError::invalid("rect width and height must be positive"));
  clip.transform.x = rect.x, clip.transform.y = rect.y;
  clip.transform.width = rect.width, clip.transform.height = rect.height;

  edit::ChangeList out;
  // The helper gets both the list and the clip, so the clip is pushed only after it returns, once
  // the layer is finished.
  if (auto placed =
          logic::emoji_place_picture(project, out, clip, settings, entry.emoji.name, library);
      !placed)
    return std::unexpected(std::move(placed.error()));
  edit::push_clip_added(out, std::move(clip));
  return out;
}

Result run(const Project& project, const ClipAddEmoji& args) {
  return add_emoji(project, args, logic::builtin_emoji(), logic::builtin_code_library());
}

}  // namespace emoji_layer

namespace emoji_layer {

namespace {

// "" and "default" are the yellow one (`tone` left none); false: not a tone's name.
bool read_tone(std::string_view text, std::optional<commands::clip::emoji_layer::SkinTone>& tone) {
  // Cleared first, so an unknown name leaves no tone behind either; the return value tells that
  // case from the yellow one.
  tone.reset();
  if (text.empty() || text == "default") return true;
  for (commands::clip::emoji_layer::SkinTone t :
       {commands::clip::emoji_layer::SkinTone::light,
        commands::clip::emoji_layer::SkinTone::medium_light,
        commands::clip::emoji_layer::SkinTone::medium,
        commands::clip::emoji_layer::SkinTone::medium_dark,
        commands::clip::emoji_layer::SkinTone::dark})
    if (logic::tone_name(t) == text) {
      tone = t;
      return true;
    }
  return false;
}

// Whether the entry's path reads as a built-in emoji picture.
bool is_emoji_picture(const Project& project, const MediaId& id) {
  // Wraps the media in a throwaway Image clip and asks the function that recognises real emoji
  // layers, so both questions share one answer. The probe isn't added to the project.
  Clip probe;
  probe.media_id = id;
  probe.content = model::clip::ClipContent(model::clip::ClipContent::Image{});
  return logic::emoji_settings_of_clip(project, probe).has_value();
}

}  // namespace

Result set_emoji(const Project& project, const ClipSetEmoji& args,
                 std::span<const logic::EmojiEntry> catalogue, const logic::CodeLibrary& library) {
  const Clip* clip = project.timeline.find_clip(args.clip_id);
  if (!clip) return std::unexpected(CoreError::not_found("clip", args.clip_id));
  // Serves two ends: it tells whether the clip is an emoji at all, and it is the base that ungiven
  // settings fall back to.
  const auto current = logic::emoji_settings_of_clip(project, *clip);
  if (!current) return std::unexpected(CoreError::invalid("that layer isn't an emoji"));

  logic::EmojiSettings merged = *current;
  if (args.emoji) {
    auto found = logic::emoji_lookup(catalogue, *args.emoji);
    if (!found) return std::unexpected(std::move(found.error()));
    // The entry's own id is stored, not the text the caller gave.
    merged.id = (*found)->emoji.id;
  }
  // Looked up even when the emoji stays the same, because the entry's tones and name are needed
  // below.
  auto found = logic::emoji_lookup(catalogue, merged.id);
  if (!found) return std::unexpected(std::move(found.error()));
  const logic::EmojiEntry& entry = **found;

  if (args.moving) merged.moving = *args.moving;
  // Asking for three_d alone stops a moving emoji. If `moving` is given as true in the same call
  // it wins, and the line after this block turns the look back to color.
  if (args.look) {
    merged.look = *args.look;
    if (!args.moving && *args.look == commands::clip::emoji_layer::EmojiLook::three_d)
      merged.moving = false;
  }
  if (merged.moving) merged.look = commands::clip::emoji_layer::EmojiLook::color;
  // Not given keeps the present tone, while "" or "default" removes it.
  if (args.tone) {
    if (!read_tone(*args.tone, merged.tone)) return std::unexpected(logic::tone_choice_error());
  }
  // Comes after the tone is read, so a switch to an emoji without tones drops the old tone and
  // also one given in this call.
  if (!entry.tones) merged.tone.reset();
  if (args.turn) merged.turn = *args.turn;
  if (args.blink) merged.blink = *args.blink;
  if (args.motion) merged.motion = *args.motion;
  if (args.speed) merged.speed = *args.speed;

  if (auto ok = logic::emoji_settings_check(catalogue, entry, merged); !ok)
    return std::unexpected(std::move(ok.error()));
  // Compared after the rules above have settled look and tone, so a request they cancel out counts
  // as no change. That is an error here, not an empty list.
  if (merged == *current) return std::unexpected(CoreError::invalid("nothing changed"));

  Clip copy = *clip;
  // The layer's own label survives a change of settings; a new emoji, or a layer without a label,
  // takes the entry's name.
  const std::string label = !args.emoji && clip->label ? *clip->label : entry.emoji.name;
  edit::ChangeList out;
  if (auto placed = logic::emoji_place_picture(project, out, copy, merged, label, library); !placed)
    return std::unexpected(std::move(placed.error()));

  // Once the layer no longer uses its old picture, that media entry is dropped too, but only under
  // the conditions below.
  if (clip->media_id && copy.media_id != clip->media_id) {
    const MediaId& old = *clip->media_id;
    bool shared = false;
    // The edited clip is left out of the scan, since the project still shows it with the old
    // picture.
    for (const Clip& other : project.timeline.clips)
      shared = shared || (other.id != clip->id && other.media_id == old);
    const auto* media = model::project::find_media(project, old);
    // The last test keeps media that doesn't read as a built-in emoji picture, even when no clip
    // uses it any more.
    if (!shared && media && is_emoji_picture(project, old)) edit::push_media_removed(out, *media);
  }
  edit::push_clip_changed(out, *clip, std::move(copy));
  return out;
}

Result run(const Project& project, const ClipSetEmoji& args) {
  return set_emoji(project, args, logic::builtin_emoji(), logic::builtin_code_library());
}

}  // namespace emoji_layer

}  // namespace qm_core::commands::clip
