// Vector path drawings rastered into straight-alpha pictures: SVG path data normalised to
// absolute commands, fill and stroke coverage from cairo, solid or gradient paint.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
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
  // The drawing changes from frame to frame (a morph, a draw-on): the sprite pass recycles its
  // textures and raster buffers instead of keeping each frame's.
  bool animated = false;
  // After drawing, the coverage masks go back to this thread's buffer pool.
  bool return_buffers = false;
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

// How one sprite is drawn: its size in px, the path box's scale and the stroke padding, and
// its path data normalised.
struct PathDrawing {
  const PathSprite* sprite = nullptr;
  std::uint32_t width = 1, height = 1;
  float kx = 1, ky = 1, pad = 0;
  std::string path;
};
PathDrawing path_drawing(const PathSprite& sprite);

// One 8-bit coverage mask, width x height, top row first: the path filled with the nonzero
// rule, or (with `stroke`) stroked, or its ready-made stroke outline filled even-odd. The
// buffer comes from this thread's pool when one fits.
std::vector<std::uint8_t> rasterize_path_mask(const PathDrawing& drawing, bool stroke);

// None when there is neither a fill nor a stroke to draw.
std::optional<Picture> render_path_sprite(const PathSprite& sprite);

// Hands a picture's pixel buffer back to this thread's pool once it has been uploaded.
void return_raster_buffer(std::vector<std::uint8_t>&& pixels);

// One per thread; at most three buffers.
class SpriteBufferPool {
 public:
  static constexpr std::size_t kMaxBuffers = 3;
  // The thread's own pool.
  static SpriteBufferPool& local();
  // The smallest pooled buffer holding at least n bytes (the first on a tie), else none.
  std::optional<std::vector<std::uint8_t>> take(std::size_t n);
  void give_back(std::vector<std::uint8_t> buffer);
  std::size_t size() const noexcept { return buffers_.size(); }

 private:
  std::vector<std::vector<std::uint8_t>> buffers_;
};

// Each thread keeps a few byte buffers for coverage masks and sprite pixels, so that paths
// redrawn every frame do not allocate every frame. A sprite holds at most three at once (two
// masks and its picture) and gives them all back before the next is drawn, so three are kept:
// the thread's sprite buffer pool, which lets a buffer given to it when full go.
namespace mask_pool {
inline constexpr std::size_t kKept = SpriteBufferPool::kMaxBuffers;
// A buffer of exactly `bytes` bytes whose contents are unspecified.
std::vector<std::uint8_t> take(std::size_t bytes);
void give(std::vector<std::uint8_t>&& buffer);
// The buffers this thread holds now.
std::size_t held();
void clear();
}  // namespace mask_pool

}  // namespace qm_engine::sprite
