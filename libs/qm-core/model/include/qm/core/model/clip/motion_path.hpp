// Motion paths: a path drawn on the canvas along which a layer's centre travels, and the
// flattened, measured polyline that evaluation walks along.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "qm/core/model/animation/easing.hpp"
#include "qm/core/model/clip/text_motion.hpp"  // PathPoint
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::clip {

enum class MotionRepeat : std::uint8_t { once, loop, ping_pong };

using PathVec = std::array<float, 2>;

// Flattened points of a path, already scaled.
struct Polyline {
  std::vector<PathVec> points{};
  bool closed = false;
  bool operator==(const Polyline&) const = default;
};

// A polyline with the running distance along it at each point (0 at the first point). A
// closed one ends on its first point again.
struct PathGeometry {
  std::vector<PathVec> points{};
  std::vector<float> lengths{};
  bool closed = false;

  float total() const { return lengths.empty() ? 0.0f : lengths.back(); }
  bool operator==(const PathGeometry&) const = default;
};

// Straight segments between corner points; a cubic where a handle (or smoothing) shapes the
// segment, sampled at 2 to 256 points by the length of its control polygon. A closed path
// runs back to its first point, which is not repeated at the end.
Polyline path_points_to_cubics(std::span<const PathPoint> points, bool closed, bool smooth,
                               float sx, float sy);

// None when the polyline has fewer than two points or no length.
std::optional<PathGeometry> measure_polyline(std::vector<PathVec> points, bool closed);

namespace detail {
// The geometry kept with a path, with the fields it was built from: a copy that is changed
// afterwards builds its own rather than using a stale one. Copies share what was built; it
// takes no part in the path's value.
class PathGeometryCache {
 public:
  PathGeometryCache() = default;
  PathGeometryCache(const PathGeometryCache& o) : entry_(o.load()) {}
  PathGeometryCache& operator=(const PathGeometryCache& o);
  bool operator==(const PathGeometryCache&) const { return true; }

  std::shared_ptr<const PathGeometry> get(std::span<const PathPoint> points, bool closed,
                                          bool smooth, float aspect) const;

 private:
  struct Entry;
  std::shared_ptr<const Entry> load() const;

  mutable std::mutex mutex_;
  mutable std::shared_ptr<const Entry> entry_;
};
}  // namespace detail

// Points are 0–1 of the canvas (x across, y down); lengths and turns are measured on a canvas
// `aspect` wide for 1 high.
struct MotionPath {
  std::vector<PathPoint> points{};
  bool closed = false;
  bool smooth = false;
  float aspect = 16.0f / 9.0f;
  float start = 0;  // share of the path's length
  float end = 1;
  std::optional<Time> duration{};  // from the layer's start; none: the layer's length
  animation::Easing easing{};
  bool orient = false;  // the layer turns with the path
  MotionRepeat repeat = MotionRepeat::once;

  // The measured polyline in path units (x 0 to max(aspect, 0.05)·1000, y 0 to 1000), or null
  // when the path has no usable geometry. Built on the first call and kept while `points`,
  // `closed`, `smooth` and `aspect` stay as they were; safe to call from many threads.
  std::shared_ptr<const PathGeometry> geometry() const;

  detail::PathGeometryCache geometry_cache{};  // not part of the value

  bool operator==(const MotionPath&) const = default;
};

const rec::EnumDesc& describe(const MotionRepeat*);
const rec::RecordDesc& describe(const MotionPath*);

}  // namespace qm_core::model::clip
