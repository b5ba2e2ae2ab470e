// Drawn layer masks: closed outlines of Bézier points in the layer's own space (0–1 across and
// down its picture; for a group, of the canvas), still or keyed over time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::mask {

// A point of an outline; handles are offsets from the point, 0, 0 making a corner.
struct MaskPoint {
  float x = 0;
  float y = 0;
  float in_x = 0;
  float in_y = 0;
  float out_x = 0;
  float out_y = 0;
  bool operator==(const MaskPoint&) const = default;
};

// The outline at one moment; meant to have as many points as the mask's other keys.
struct MaskKey {
  Time time{};  // from the layer's start (a group's: from the group's start)
  std::vector<MaskPoint> points{};
  bool operator==(const MaskKey&) const = default;
};

// How a mask combines with the masks before it.
enum class MaskMode : std::uint8_t { add, subtract, intersect };

// An outline: borrowed from the mask it came from (valid while that mask is unchanged), or
// owned when it was interpolated between two keys.
class MaskOutline {
 public:
  MaskOutline() = default;
  explicit MaskOutline(std::span<const MaskPoint> borrowed) : borrowed_(borrowed) {}
  explicit MaskOutline(std::vector<MaskPoint> owned) : owned_(std::move(owned)) {}

  std::span<const MaskPoint> points() const {
    return owned_ ? std::span<const MaskPoint>(*owned_) : borrowed_;
  }
  bool borrowed() const { return !owned_; }

 private:
  std::span<const MaskPoint> borrowed_{};
  std::optional<std::vector<MaskPoint>> owned_{};
};

struct LayerMask {
  std::string id{};    // stable, any text
  std::string name{};  // in the mask list
  std::vector<MaskPoint> points{};  // the outline when there are no keys
  std::vector<MaskKey> keys{};      // the outline over time; wins over `points`
  MaskMode mode = MaskMode::add;
  float feather = 0;  // px at 1080p
  float expand = 0;   // px at 1080p, + grows
  float opacity = 1;
  bool invert = false;
  bool hidden = false;
  // The editor shape it was made as (rectangle, square, ellipse, circle, split, filmstrip,
  // star, heart); none: a free outline.
  std::optional<std::string> shape{};

  // The outline at `t` µs of local time: keys in time order (list order among equal times),
  // held before the first and after the last, linear between two keys with as many points,
  // else the earlier key's until the later key's time. Allocates only when interpolating.
  MaskOutline points_at(std::int64_t t) const;

  // Nothing when the mask may be stored, else the message of the first rule it breaks.
  std::optional<std::string> validate() const;

  bool operator==(const LayerMask&) const = default;
};

// SVG path data of the closed outline scaled to a w × h picture; empty for no points.
std::string mask_path_data(std::span<const MaskPoint> points, float w, float h);

const rec::RecordDesc& describe(const MaskPoint*);
const rec::RecordDesc& describe(const MaskKey*);
const rec::EnumDesc& describe(const MaskMode*);
const rec::RecordDesc& describe(const LayerMask*);

// Every record and enumeration of masks, motion paths, zoom blocks, markers and the edit error.
std::span<const rec::TypeOps* const> path_mask_types();

}  // namespace qm_core::model::mask
