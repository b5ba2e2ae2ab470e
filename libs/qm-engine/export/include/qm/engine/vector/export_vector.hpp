// Lottie and SVG export: a project, or the part of it inside a range, baked frame by frame into
// a vector document and written as a Lottie animation or an animated SVG. Meant for short motion
// graphics: video is refused, spans over 30 s are refused, and what a flat vector file cannot
// carry is left out with a note.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/model/project/project.hpp"
#include "qm/engine/vector/vector_doc.hpp"

namespace qm_engine::text {
class TextSystem;
}

namespace qm_engine::vector {

enum class VectorFormat : std::uint8_t { Lottie = 0, Svg = 1 };

struct TimeRange {
  std::int64_t start_us = 0, end_us = 0;
};

struct VectorExportOptions {
  std::optional<TimeRange> range;
  std::string path;
  std::uint32_t width = 1920, height = 1080;
  std::uint32_t fps = 30;  // 0 counts as 1, above 60 as 60
  bool loop = false;
};

struct VectorExportSummary {
  std::string path;
  std::vector<std::string> notes;  // sorted, no duplicates
  std::uint64_t bytes = 0;
  std::uint64_t frames = 0;
  double seconds = 0;
  std::uint64_t layers = 0;
};

std::expected<VectorExportSummary, std::string> export_vector(
    const qm_core::model::project::Project& project, const VectorExportOptions& options,
    VectorFormat format);

// The document the export would write, with its notes (no file is touched).
std::expected<VectorDoc, std::string> build_vector_doc(
    const qm_core::model::project::Project& project, const VectorExportOptions& options,
    std::vector<std::string>& notes);

// Clips that count as video here: recordings, camera, B-roll and freeze frames, and anything on
// the screen, camera or B-roll track; with a range, only those that play in it.
std::uint64_t count_video_clips(const qm_core::model::project::Project& project,
                                std::optional<TimeRange> range = std::nullopt);

// "#RRGGBB" or "#RRGGBBAA" after any number of leading "#".
std::optional<Colour> parse_hex_colour(std::string_view text);

// The letters of a text on a path as outlines, each about its own centre, with what it takes
// to lay them along the path at any frame (the path's start may be keyed).
struct PathLetters {
  std::vector<VectorPath> shapes;               // one per letter with an outline, layer pixels
  std::vector<std::array<float, 4>> rects;      // each such letter's box in the text's raster
  std::vector<std::array<float, 4>> all_rects;  // every unit's box (how the lines group)
  float margin = 0;                             // the raster's side margin
  float k = 2;                                  // raster pixels per layer pixel
  qm_core::model::clip::TextPath path;
  float box_width = 0, box_height = 0, size = 0;  // raster pixels
};

// What one clip draws, in its own box centred on the origin. The letters of a text on a path
// are outlines the export lays along the path frame by frame (`letters`, beside the path's
// line in `shapes`), or, where outlines can't serve, one picture of them placed along it.
struct VectorContent {
  std::vector<VectorShape> shapes;
  std::optional<LayerGlow> glow;
  std::optional<PathLetters> letters;
};
std::optional<VectorContent> clip_to_vector(const qm_core::model::clip::Clip& clip,
                                            const qm_core::model::project::Project& project,
                                            float box_width, float box_height,
                                            text::TextSystem& texts,
                                            std::vector<std::string>& notes, float unit);

}  // namespace qm_engine::vector
