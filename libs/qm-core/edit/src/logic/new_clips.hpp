// What the commands and builders that make a clip of built-in content share: the display names
// that become labels, the canvas box a clip is put in and the colour texts they take.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/clip/placement.hpp"
#include "qm/core/model/clip/shape.hpp"

namespace qm_core::logic {

// "Rectangle", "Ellipse", ... "Path".
std::string_view display_name(model::clip::ShapeKind kind);
// "Truchet", "ParticleSphere", ... "GlitchStrips".
std::string_view display_name(model::clip::GeneratorKind kind);

// Sets the transform's box to `rect` when one is given, unclamped; Invalid "rect width and
// height must be positive" unless both sizes are above 0.
std::expected<void, edit::CoreError> put_in_rect(
    model::clip::Transform& box,
    const std::optional<commands::clip::clip_add_content::CanvasRect>& rect);

// The colour a command was given (the fallback when left out), trimmed: "" when nothing is
// left, which means no colour; otherwise normalised by `parse_hex_colour`.
std::expected<std::string, edit::CoreError> given_colour(const std::optional<std::string>& text,
                                                         std::string_view fallback, bool alpha);

}  // namespace qm_core::logic
