/*
 * Updates the project-wide presentation: the styles for cursor, keys, sounds and mix in one
 * command, the template record in another. Each style given is passed to its checked overload,
 * which takes it by value and returns a corrected copy or an error. The results are gathered in
 * one copy of the presentation, so a single entry covers them all and one refused style means no
 * change at all.
 */
#include "commands/project/presentation_body.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "qm/core/model/project/project.hpp"
#include "qm/core/model/project/backdrop.hpp"

namespace qm_core::commands::project::project_set_presentation {

namespace {

using model::presentation::CursorStyle;
using model::presentation::KeysStyle;
using model::presentation::MixStyle;
using model::presentation::Presentation;
using model::presentation::SoundsStyle;

// Below lo gives lo, above hi gives hi; anything else, NaN included, stays as given.
float held(float value, float lo, float hi) {
  if (value < lo) return lo;
  if (value > hi) return hi;
  return value;
}

// A bad highlight colour refuses the whole style, while numbers out of range are moved to the
// nearest bound: a size of 9 becomes 5.
std::expected<CursorStyle, edit::CoreError> checked(CursorStyle cursor) {
  auto colour = normalize_hex_colour(cursor.highlight_color);
  if (!colour) return std::unexpected(std::move(colour.error()));
  cursor.highlight_color = std::move(*colour);
  cursor.size = held(cursor.size, 0.25f, 5.0f);
  cursor.highlight_opacity = held(cursor.highlight_opacity, 0.0f, 1.0f);
  cursor.hide_after = held(cursor.hide_after, 0.2f, 30.0f);
  // held would let NaN through, so this value is tested first. Infinity also becomes 1 here, not
  // the upper bound of 5.
  cursor.loop_glide = std::isfinite(cursor.loop_glide) ? held(cursor.loop_glide, 0.2f, 5.0f) : 1.0f;
  return cursor;
}

std::expected<KeysStyle, edit::CoreError> checked(KeysStyle keys) {
  auto text = normalize_hex_colour(keys.text_color);
  if (!text) return std::unexpected(std::move(text.error()));
  auto background = normalize_hex_colour(keys.background);
  if (!background) return std::unexpected(std::move(background.error()));
  keys.text_color = std::move(*text);
  keys.background = std::move(*background);
  keys.size = held(keys.size, 0.25f, 4.0f);
  keys.hold = held(keys.hold, 0.2f, 10.0f);
  keys.background_opacity = held(keys.background_opacity, 0.0f, 1.0f);
  keys.font_size = held(keys.font_size, 6.0f, 200.0f);
  keys.radius = held(keys.radius, 0.0f, 100.0f);
  // At least one chip is kept, so 0 becomes 1.
  keys.max_chips = std::clamp<std::uint8_t>(keys.max_chips, 1, 8);
  return keys;
}

SoundsStyle checked(SoundsStyle sounds) {
  sounds.volume = held(sounds.volume, 0.0f, 2.0f);
  return sounds;
}

// The loudness target and the ceiling are held within what an export can be levelled to; a
// level that is not a number has no nearest bound and is refused with its range.
std::expected<MixStyle, edit::CoreError> checked(MixStyle mix) {
  // Must come before held, which returns NaN unchanged. Infinite levels pass this test and are
  // then moved to a bound.
  if (mix.loudness && std::isnan(*mix.loudness))
    return std::unexpected(edit::CoreError::out_of_range("mix.loudness", -40, -5, *mix.loudness));
  if (std::isnan(mix.peak))
    return std::unexpected(edit::CoreError::out_of_range("mix.peak", -12, 0, mix.peak));
  // An unset loudness stays unset. A target of -60 becomes -40, and a peak of 3 becomes 0.
  if (mix.loudness) mix.loudness = held(*mix.loudness, -40.0f, -5.0f);
  mix.peak = held(mix.peak, -12.0f, 0.0f);
  return mix;
}

}  // namespace

// The canvas backdrop's rule and words.
std::expected<std::string, edit::CoreError> normalize_hex_colour(std::string_view text) {
  return model::project::normalize_rgb_hex(text);
}

Result run(const Project& project, const ProjectSetPresentation& args) {
  // A style that is not given keeps its stored value; one that is given replaces the stored style
  // whole, not field by field.
  Presentation after = project.presentation;
  if (args.cursor) {
    auto cursor = checked(*args.cursor);
    if (!cursor) return std::unexpected(std::move(cursor.error()));
    after.cursor = std::move(*cursor);
  }
  if (args.keys) {
    auto keys = checked(*args.keys);
    if (!keys) return std::unexpected(std::move(keys.error()));
    after.keys = std::move(*keys);
  }
  if (args.sounds) after.sounds = checked(*args.sounds);
  if (args.mix) {
    auto mix = checked(*args.mix);
    if (!mix) return std::unexpected(std::move(mix.error()));
    after.mix = *mix;
  }
  edit::ChangeList out;
  // Compared after correction, so a request that ends up equal to the stored settings gives an
  // empty list.
  if (!(after == project.presentation))
    edit::push_presentation_changed(out, project.presentation, std::move(after));
  return out;
}

}  // namespace qm_core::commands::project::project_set_presentation

namespace qm_core::commands::project::project_set_template_use {

// Emitted even when nothing differs: the record is taken whole, like any other write.
Result run(const Project& project, const ProjectSetTemplateUse& args) {
  model::presentation::Presentation after = project.presentation;
  // The rest of the presentation is carried over in the copy, because the entry holds the
  // presentation as a whole.
  after.template_use = args.template_use;
  edit::ChangeList out;
  edit::push_presentation_changed(out, project.presentation, std::move(after));
  return out;
}

}  // namespace qm_core::commands::project::project_set_template_use
