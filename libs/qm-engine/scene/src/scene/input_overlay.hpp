#pragma once

// What a screen recording's input log adds over the recording: the pointer with its click
// ripples, drawn in the recording's own placement, and chips of the shortcuts pressed.

#include <array>
#include <optional>
#include <span>
#include <string>

#include "qm/core/model/project/presentation.hpp"
#include "qm/engine/draw_list/scene.hpp"
#include "qm/engine/scene/cursor_glide.hpp"
#include "input_log/input_log.hpp"

namespace qm_engine::scene {

// Where the recording sits on the frame: centre in clip space (y up), size as shares of the
// output, the shown part of the recording, its turn and tilts (radians), and whether it is drawn
// mirrored across or down (what it shows at a share u of its width appears at 1 - u).
struct RecordingPlacement {
  float x = 0, y = 0, width = 1, height = 1;
  float crop_x = 0, crop_y = 0, crop_width = 1, crop_height = 1;
  float rotation = 0, tilt_x = 0, tilt_y = 0;
  bool flip_h = false, flip_v = false;
};
// The placement of a recording drawn with `recording`, the upright record (before mirroring).
RecordingPlacement placement_of(const draw_list::Camera& recording, bool flip_h = false,
                                bool flip_v = false);

struct OverlayFrame {
  float width = 0, height = 0, unit = 1;
  float perspective = 1.8f;  // canvas heights to the canvas
  bool shared_vanishing_point = false;
};

// The recording's pointer at media time t (µs), smoothed over `smoothing` seconds and, with a
// loop glide, that far on its way to the glide's source time, as a point of the frame in
// pixels (`width` x `height`), through the recording's placement and the scene's perspective
// (canvas heights to the canvas; 1.8 when not above 0). None without a pointer, off the
// recording, or outside the part of it that is shown (beyond a 2 px margin).
std::optional<std::array<float, 2>> pointer_on_frame(const input_log::InputLog& log, std::int64_t t,
                                                     const std::optional<LoopGlide>& glide,
                                                     const RecordingPlacement& placement,
                                                     float perspective, bool shared_vanishing_point,
                                                     float smoothing, float width, float height);

// Where the pointer is drawn in the frame, in pixels: `pointer_on_frame` with the smoothing the
// cursor style's motion gives.
std::optional<std::array<float, 2>> drawn_pointer(
    const input_log::InputLog& log, std::int64_t t, const RecordingPlacement& placement,
    const OverlayFrame& frame, const qm_core::model::presentation::CursorStyle& style);

// Red, green, blue of a hex colour text ("#" marks skipped, up to 8 digits); white otherwise.
std::array<float, 3> hex_rgb_or_white(std::string_view text);

// Whether a recording of a smaller part of the screen among `others` holds the pointer.
bool cursor_occluded(const input_log::InputLog& log, std::int64_t t,
                     std::span<const input_log::InputLog* const> others);

// The pointer and its click ripples at media time t (µs of the recording), sized by `zoom`
// (0.05 to 20) times the frame unit; with a loop glide the pointer is drawn that far on its way
// to where the recording had it at the glide's source time.
void draw_cursor(draw_list::Scene& scene, const input_log::InputLog& log,
                 const std::string& log_path, std::int64_t t, const RecordingPlacement& placement,
                 float zoom, const OverlayFrame& frame,
                 const qm_core::model::presentation::CursorStyle& style,
                 std::span<const input_log::InputLog* const> others,
                 const std::optional<LoopGlide>& glide = std::nullopt);

// Chips of the shortcuts pressed shortly before media time t.
void draw_key_chips(draw_list::Scene& scene, const input_log::InputLog& log, std::int64_t t,
                    const qm_core::model::presentation::KeysStyle& style,
                    const OverlayFrame& frame);

}  // namespace qm_engine::scene
