// What the layers laid over the picture share: the lane a full-canvas layer takes on the
// Effects track and its place in the stacking order, the blur-ramp change step, the built-in
// line designs, and the emoji catalogue with the settings emoji clips show.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/commands/clip/clip_set_blur_ramp.hpp"
#include "qm/core/commands/clip/emoji_layer.hpp"
#include "qm/core/edit/change.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/catalog/match.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/project/timeline.hpp"

namespace qm_core::logic {

// The lowest unlocked Effects lane that holds no clip at all, at any time.
std::expected<std::uint16_t, edit::CoreError> unused_effects_lane(
    const model::timeline::Timeline& timeline);

// The timeline's lane order with `lane` taken out wherever it stood and put back directly
// above `above` when that lane is in the order, else just under the first Titles or Captions
// lane (on top when there is none).
std::vector<model::timeline::LaneKey> order_with_lane(
    const model::timeline::Timeline& timeline, model::timeline::LaneKey lane,
    std::optional<model::timeline::LaneKey> above);

// Whether the clip has keys of the ramp's start, end or angle.
bool has_outwards_keys(const model::clip::Clip& clip);
// The Focus that draws a ramp: a wide spot for an `outwards` ramp, else a fade along the
// ramp's direction; the look of the focus it replaces is kept.
model::focus::Focus focus_from_ramp(const model::blur_ramp::BlurRamp& ramp,
                                    const std::optional<model::focus::Focus>& replaced);

// One clip through `clip_set_blur_ramp`: the ramp taken off (with a Focus other than a Lens),
// or the settings laid over the clip's ramp and kept as a ramp or as a fade or spot Focus.
void blur_ramp_apply(const commands::clip::clip_set_blur_ramp::ClipSetBlurRamp& args,
                     model::clip::Clip& clip);

// One ready-made line or arrow of the built-in catalogue.
struct LineDesign {
  std::string_view id;
  std::string_view path;          // SVG path data in the design's own units
  std::array<float, 4> view_box;  // min x, min y, width, height
  float width = 0, height = 0;    // design size, px at 1080p
  std::optional<std::string_view> stroke;  // none: a filled shape
  std::optional<std::string_view> fill;
  float stroke_width = 0;
  std::string_view cap;  // "round", or the default caps
};

// The built-in designs, in catalogue order.
std::span<const LineDesign> builtin_lines();

// Invalid: "no <word> called "<text>"; there are: " and the names joined with ", ".
edit::CoreError name_not_found_error(std::string_view word, std::string_view given,
                                     std::span<const std::string_view> names);

// One emoji of the catalogue: what the search reads, and whether it comes in skin tones and
// moves by itself.
struct EmojiEntry {
  model::catalog::Emoji emoji;
  bool tones = false;
  bool moving = false;
};

// The emoji built into the program, in catalogue order.
std::span<const EmojiEntry> builtin_emoji();

// The ids of the emoji that move by themselves, in catalogue order.
std::vector<std::string> animated_emoji_names(std::span<const EmojiEntry> catalogue);

// The entry with exactly that id (white space trimmed), or Invalid naming up to five close ids.
std::expected<const EmojiEntry*, edit::CoreError> emoji_lookup(
    std::span<const EmojiEntry> catalogue, std::string_view id);

// The settings an emoji clip shows.
struct EmojiSettings {
  std::string id;
  float turn = 0, motion = 100, speed = 1;
  commands::clip::emoji_layer::EmojiLook look = commands::clip::emoji_layer::EmojiLook::three_d;
  bool moving = false;
  bool blink = true;
  std::optional<commands::clip::emoji_layer::SkinTone> tone;
  bool operator==(const EmojiSettings&) const = default;
};

// The speed, or Invalid: a tone the emoji lacks, movement it lacks, or a number out of range.
std::expected<float, edit::CoreError> emoji_settings_check(std::span<const EmojiEntry> catalogue,
                                                           const EmojiEntry& entry,
                                                           const EmojiSettings& settings);

// The values of the "emoji-player" page.
std::map<std::string, std::string> emoji_player_vars(const EmojiSettings& settings);

// "light", "medium_light", ...
std::string_view tone_name(commands::clip::emoji_layer::SkinTone tone);

// "qm:emoji/<look>/<id>", with "/<tone>" for a tone.
std::string emoji_picture_path(const EmojiSettings& settings);

struct CodeLibrary;

// Makes `clip` show the emoji: moving settings as an "emoji-player" code layer on Shapes,
// others as the built-in picture on Images (its media item added to `out` when the project
// has none with that path). The clip takes `label`; a move to another track takes the lane
// above what overlaps it there.
std::expected<void, edit::CoreError> emoji_place_picture(
    const model::project::Project& project, edit::ChangeList& out, model::clip::Clip& clip,
    const EmojiSettings& settings, const std::string& label, const CodeLibrary& library);

// The settings an emoji clip shows, read back from its picture or its player values; none for
// any other clip.
std::optional<EmojiSettings> emoji_settings_of_clip(const model::project::Project& project,
                                                    const model::clip::Clip& clip);

// A code layer's value read as a number or as yes/no ("0", "no", "off", "false" are no), the
// default when the key is absent (or, for numbers, not a number).
float var_number(const std::map<std::string, std::string>& values, std::string_view key,
                 float fallback);
bool var_flag(const std::map<std::string, std::string>& values, std::string_view key,
              bool fallback);

// Invalid "tone is default, light, medium_light, medium, medium_dark, dark".
edit::CoreError tone_choice_error();

}  // namespace qm_core::logic
