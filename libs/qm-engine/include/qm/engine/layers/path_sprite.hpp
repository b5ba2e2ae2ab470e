// Vector path drawings rastered into straight-alpha pictures: SVG path data normalised to
// absolute commands, fill and stroke coverage from cairo, solid or gradient paint.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/engine/picture/picture.hpp"

namespace qm_engine::sprite {

struct GradientStop {
  float offset = 0;
  std::array<std::uint8_t, 4> color{};
  bool operator==(const GradientStop&) const = default;
};

enum class StrokeAlign : std::uint8_t { Inside, Center, Outside };
enum class StrokeJoin : std::uint8_t { Miter, Round, Bevel };
enum class StrokeCap : std::uint8_t { Butt, Round, Square };

struct PathSprite {
  std::string path_data;
  std::vector<GradientStop> stops;  // two or more: a multi-stop gradient fill
  std::optional<std::string> stroke_outline;  // filled even-odd instead of stroking
  std::array<float, 2> box_origin{0, 0};
  std::array<float, 2> box_size{100, 100};
  std::array<float, 2> radial_center{0.5f, 0.5f};
  std::array<float, 2> radial_radius{0.5f, 0.5f};
  std::optional<std::array<float, 2>> dash;  // on, off (px)
  std::uint32_t width = 1, height = 1;
  std::array<std::uint8_t, 4> fill_color{};
  std::array<std::uint8_t, 4> fill_color_end{};  // alpha 0: plain fill
  float gradient_angle = 0;                       // radians
  std::array<std::uint8_t, 4> stroke_color{};
  float stroke_width = 0;
  StrokeAlign stroke_align = StrokeAlign::Center;
  std::optional<StrokeJoin> stroke_join;
  std::optional<StrokeCap> stroke_cap;
  bool radial = false;
  bool operator==(const PathSprite&) const = default;
};

struct PathCursor {
  std::string_view text;
  std::size_t pos = 0;
};
// `count` numbers at the cursor; positions listed in `flags` are one-character 0/1 flags.
// None leaves the cursor where it was.
std::optional<std::vector<float>> parse_path_numbers(PathCursor& cursor, std::size_t count,
                                                     std::span<const std::size_t> flags);

// The path as absolute M L C Q A Z commands, each followed by one space (trailing cut).
std::string normalize_path(std::string_view data);

// None when there is neither a fill nor a stroke to draw.
std::optional<Picture> render_path_sprite(const PathSprite& sprite);

}  // namespace qm_engine::sprite
