// Colour texts of the model ("#RRGGBB", "#RRGGBBAA") read into floats, hue turns of them, and
// rounded-rectangle outlines (alone or as a border ring) written as SVG path data.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qm_engine::layers {

using Rgba = std::array<float, 4>;
using Rgb = std::array<float, 3>;

// "#" and 6 hex digits (alpha 1) or 8 (the last pair is the alpha); anything else: none.
std::optional<Rgba> parse_hex_rgba(std::string_view text);
// "#" and 6 or 8 characters; only the first six are read, the last two are not checked.
std::optional<Rgb> parse_hex_rgb_ignoring_alpha(std::string_view text);

// The colour with its hue turned by `degrees`, written "#RRGGBBAA"; unreadable: unchanged.
std::string hue_turned_color(std::string_view color, float degrees);

// "#RRGGBB" in upper-case digits: components below 0 as 0, above 1 as 255, else rounded.
std::string rgb_hex_text(const Rgba& c);

// Bytes R, G, B, A with red in the low byte; components clamped to 0..1 and rounded.
std::uint32_t pack_rgba(const Rgba& c);

// Elliptical corner radii (rx, ry) of top-left, top-right, bottom-right, bottom-left.
using CornerRadii = std::array<float, 8>;
// The outline of (left, top, right, bottom); reversed it runs the other way round.
std::string rounded_rect_path(std::array<float, 4> rect, const CornerRadii& radii, bool reverse);
// The band between an outer (grown by `outsets`) and an inner (shrunk by `insets`) rounded
// rectangle of a W x H box; sides top, right, bottom, left; radii top-left first.
std::string rounded_ring_path(float width, float height, std::array<float, 4> radii,
                              std::array<float, 4> outsets, std::array<float, 4> insets);

}  // namespace qm_engine::layers
