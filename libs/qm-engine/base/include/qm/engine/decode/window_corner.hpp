// The rounded corners of a recorded window: a screen recording of one window often holds the
// window's corners as black wedges in the picture's corners. Their radius is measured once from
// one frame and kept in the media entry (`window_corner`, a share of the picture's width).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm/core/model/media/media.hpp"

namespace qm_engine::decode {

struct CornerFit {
  float radius = 0;  // pixels
  bool acceptable = false;
};

// For lines [first, end) of a grey picture of `line_length`-byte lines: the run of dark bytes
// (28 or less) from the line's start, at most `limit`. Bottom corners count lines from the last
// (`reverse_lines`), right corners bytes from the line's end (`from_right`).
std::vector<std::uint64_t> corner_runs(std::span<const std::uint8_t> grey,
                                       std::uint32_t line_length, std::uint64_t limit,
                                       bool reverse_lines, bool from_right, std::uint32_t first,
                                       std::uint32_t end);

// The fit of one corner of a luma plane (`width` x `height` bytes) over `n` rows.
CornerFit corner_radius_fit(std::span<const std::uint8_t> luma, std::uint32_t width,
                            std::uint32_t height, std::uint32_t n, bool right, bool bottom);

// The corner radius of the frame near 0.5 s of the file as a share of its width: 0 when no
// consistent corners were found, none when no usable frame could be read.
std::optional<float> detect_window_corner(const std::string& path);

// Whether a media entry is a screen recording: it has an input log, or its file lies in a
// folder named "media" and its name begins with "screen".
bool is_screen_recording(const qm_core::model::media::MediaRef& media);

// Measures the corners of every screen-recorded video not looked at yet; true when an entry
// got a value.
bool fill_window_corners(std::vector<qm_core::model::media::MediaRef>& media);

}  // namespace qm_engine::decode
