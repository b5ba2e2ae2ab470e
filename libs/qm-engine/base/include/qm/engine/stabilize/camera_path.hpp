// The camera path the stabiliser finds for a media file, as its cache files hold it: five lists
// of samples, read by the record reader from an object ({"t", "x", "y", "a", "s"}, keys in any
// order) or an array of the lists in that order.
#pragma once

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "qm/core/rec/api.hpp"

namespace qm_engine::stabilize {

// The analysed motion of a media file or of a tracked box, one entry per frame: source time in
// seconds, summed shift in picture widths (x, rightwards) and heights (y, downwards), summed
// rotation term (clockwise) and summed log of the scale change.
struct CameraPath {
  std::vector<float> t;
  std::vector<float> x;
  std::vector<float> y;
  std::vector<float> a;  // absent: empty
  std::vector<float> s;  // absent: empty
  bool operator==(const CameraPath&) const = default;
};

const qm_core::rec::RecordDesc& describe(const CameraPath*);

// One path from JSON text (white space may follow it), its lists as they stand; the reader's
// error otherwise.
std::expected<CameraPath, qm_core::rec::ReadError> read_camera_path(std::string_view text);

// The path as the stabiliser looks samples up in it: none when "x" or "y" hasn't one value per
// time; an "a" or "s" of another length counts as zero at every sample.
std::optional<CameraPath> usable_camera_path(CameraPath path);

}  // namespace qm_engine::stabilize
