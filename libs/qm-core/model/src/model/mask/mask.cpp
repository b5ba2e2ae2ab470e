/*
 * Describes mask types to the rec layer, works out a mask's outline at a given time, checks a
 * mask's values and turns an outline into path data. Points are held as fractions of the picture,
 * and mask_path_data scales them to a width and height. Keys, when there are any, take the place
 * of the plain points both in points_at and in validate. The type list at the end also gathers
 * types from motion paths, zoom blocks, markers and edit errors.
 */
#include "qm/core/model/mask/mask.hpp"

#include <cmath>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/geometry_lists.hpp"
#include "qm/core/model/clip/motion_path.hpp"
#include "qm/core/model/marker.hpp"
#include "qm/core/model/zoom.hpp"

namespace qm_core::model::mask {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const MaskPoint*) {
  using T = MaskPoint;
  static constexpr std::string_view in_text = "The curve handle coming in (offset from the point).";
  static constexpr std::string_view out_text =
      "The curve handle going out (offset from the point).";
  // The handle fields pair defaulted with skip_zero: a value that may be left out on writing must
  // be allowed to be missing on reading.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::x>("x", rec::required, "Across, 0–1."),
      rec::field<&T::y>("y", rec::required, "Down, 0–1."),
      rec::field<&T::in_x>("in_x", rec::defaulted, in_text, rec::skip_zero),
      rec::field<&T::in_y>("in_y", rec::defaulted, in_text, rec::skip_zero),
      rec::field<&T::out_x>("out_x", rec::defaulted, out_text, rec::skip_zero),
      rec::field<&T::out_y>("out_y", rec::defaulted, out_text, rec::skip_zero),
  };
  static constexpr rec::RecordDesc desc{
      "MaskPoint", fields,
      "A point on a mask's outline, in the layer's own space (0–1 across and down its\npicture). "
      "Handles are offsets from the point; 0 makes a corner.",
      "qm_core::model::mask::MaskPoint"};
  return desc;
}

const rec::RecordDesc& describe(const MaskKey*) {
  // The equal point count isn't checked by validate; points_at copes with a mismatch by holding
  // the earlier key's outline.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&MaskKey::time>("time", rec::required, "From the layer's start, µs."),
      rec::field<&MaskKey::points>("points", rec::required,
                                   "The outline then (the same number of points as the other "
                                   "keys)."),
  };
  static constexpr rec::RecordDesc desc{
      "MaskKey", fields, "The shape at a moment (a closed outline through its points).",
      "qm_core::model::mask::MaskKey"};
  return desc;
}

const rec::EnumDesc& describe(const MaskMode*) {
  // Listed by position, without enumerators, so the order must follow MaskMode.
  static constexpr rec::EnumValue values[] = {
      {"add", "Shows what's inside it (with what's already shown)."},
      {"subtract", "Hides what's inside it."},
      {"intersect", "Keeps only what's inside it and already shown."},
  };
  static constexpr auto desc =
      rec::enum_desc<MaskMode>("MaskMode", values, "How a mask combines with the ones before it.",
                               "qm_core::model::mask::MaskMode");
  return desc;
}

const rec::RecordDesc& describe(const LayerMask*) {
  using T = LayerMask;
  // Fields with a skip rule are left out in their plain state, which keeps a simple mask short.
  // The limits named in these texts are enforced in validate, so change both together.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::id>("id", rec::defaulted, "Stable id (any text; the editor makes one)."),
      rec::field<&T::name>("name", rec::defaulted, "Its name in the list."),
      rec::field<&T::points>("points", rec::defaulted,
                             "The outline (when it has no keys), at least 3 points."),
      rec::field<&T::keys>("keys", rec::defaulted,
                           "The outline over time (rotoscoping). With keys, `points` is ignored.",
                           rec::skip_empty),
      rec::field<&T::mode>("mode", rec::defaulted, "Add, subtract or intersect."),
      rec::field<&T::feather>("feather", rec::defaulted, "Soft edge, px at 1080p."),
      rec::field<&T::expand>("expand", rec::defaulted,
                             "Grow (+) or shrink (−) the outline, px at 1080p."),
      rec::field<&T::opacity>("opacity", rec::defaulted, "How strongly it applies, 0–1."),
      rec::field<&T::invert>("invert", rec::defaulted, "Use the outside instead.", rec::skip_false),
      rec::field<&T::hidden>("hidden", rec::defaulted, "Turned off (kept, not drawn).",
                             rec::skip_false),
      rec::field<&T::shape>("shape", rec::optional_defaulted,
                            "The shape it was made as (rectangle, square, ellipse, circle, split, "
                            "filmstrip,\nstar, heart): the editor moves and resizes it as a whole "
                            "and keeps its points\nout of reach. None: a free outline (the pen, or "
                            "a shape turned into points).",
                            rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{"LayerMask", fields, "One mask.",
                                        "qm_core::model::mask::LayerMask"};
  return desc;
}

// ---- outline at a time ----

MaskOutline LayerMask::points_at(std::int64_t t) const {
  // Stored outlines are passed on as spans into this mask, so its points must stay put while such
  // a span is in use. Only a blend between two keys builds a new list.
  if (keys.empty()) return MaskOutline(std::span<const MaskPoint>(points));
  // Keys in time order, list order among equal times, found by scanning so that holding an
  // outline allocates nothing.
  const MaskKey* first = &keys.front();
  const MaskKey* last = &keys.front();
  for (const MaskKey& k : keys) {
    // The strict test keeps the first listed of the earliest keys, while the >= below takes the
    // last listed of the latest. Together they act like a stable sort by time.
    if (k.time < first->time) first = &k;
    if (k.time >= last->time) last = &k;
  }
  // Outside the keyed range the nearest end key holds. Past these two returns t lies strictly
  // between the first and last times, so both prev and next are sure to be found below.
  if (t <= first->time.us) return MaskOutline(std::span<const MaskPoint>(first->points));
  if (t >= last->time.us) return MaskOutline(std::span<const MaskPoint>(last->points));

  // `next`: the first key after t; `prev`: the key just before it in time order, which is
  // the last listed of the latest keys at or before t.
  const MaskKey* next = nullptr;
  const MaskKey* prev = nullptr;
  for (const MaskKey& k : keys) {
    if (k.time.us > t) {
      // Among keys sharing a time, the shape moves towards the first listed and leaves from the
      // last listed, so two keys at one time make a sudden change.
      if (!next || k.time < next->time) next = &k;
    } else if (!prev || k.time >= prev->time) {
      prev = &k;
    }
  }
  // Points are paired by index, so outlines of different lengths can't be blended; the earlier one
  // holds until the next key's time.
  if (prev->points.size() != next->points.size())
    return MaskOutline(std::span<const MaskPoint>(prev->points));

  // The max keeps the divisor at 1 or more.
  const std::int64_t span = std::max<std::int64_t>(next->time.us - prev->time.us, 1);
  // Subtracting as integers first keeps microsecond precision for large times. With keys at
  // 1000000 and 3000000, t = 2000000 gives f = 0.5; t exactly on a key gives 0, that key's own
  // shape.
  const float f = static_cast<float>(t - prev->time.us) / static_cast<float>(span);
  return MaskOutline(geometry::mask_vertices_lerp(prev->points, next->points, f));
}

// ---- checks ----

namespace {

// Coordinates may lie somewhat outside the picture; NaN never passes.
bool near_unit(float v) { return std::isfinite(v) && v >= -2.0f && v <= 3.0f; }

// Handle offsets go through the same -2 to 3 range as the positions. The point count is tested
// first, so an empty outline fails.
bool sound_outline(const std::vector<MaskPoint>& pts) {
  if (pts.size() < 3 || pts.size() > 256) return false;
  for (const MaskPoint& p : pts)
    for (float v : {p.x, p.y, p.in_x, p.in_y, p.out_x, p.out_y})
      if (!near_unit(v)) return false;
  return true;
}

// Both ends are allowed, and NaN fails because its comparisons are false.
bool within(float v, float lo, float hi) { return v >= lo && v <= hi; }

}  // namespace

// Returns nothing for a sound mask, otherwise a message for the first check that fails. The label
// falls back to the id when there's no name.
std::optional<std::string> LayerMask::validate() const {
  const std::string label = "mask " + (name.empty() ? id : name);
  // With keys, the plain points go unchecked, since points_at doesn't use them then.
  if (!keys.empty()) {
    for (const MaskKey& k : keys)
      if (!sound_outline(k.points)) return label + ": each key needs 3–256 points, near 0–1";
  } else if (!sound_outline(points)) {
    return label + ": 3–256 points, near 0–1";
  }
  if (!within(feather, 0, 500) || !within(expand, -500, 500))
    return label + ": feather 0–500 px, expand −500–500 px";
  if (!within(opacity, 0, 1)) return label + ": opacity 0–1";
  return std::nullopt;
}

// ---- path data ----

namespace {

// The shortest text that reads back as the same 32-bit float, never with an exponent.
void append_number(std::string& out, float v) { out += edit::number_text(v); }

}  // namespace

// Writes one cubic curve per point, even for straight sides. A triangle (0, 0), (1, 0), (0, 1)
// without handles at 100 by 100 starts "M0 0 C0 0 100 0 100 0".
std::string mask_path_data(std::span<const MaskPoint> points, float w, float h) {
  if (points.empty()) return {};
  std::string d = "M";
  append_number(d, points[0].x * w);
  d += ' ';
  append_number(d, points[0].y * h);
  const std::size_t n = points.size();
  // Runs to n inclusive so that i % n wraps to point 0 and the last curve closes the outline.
  for (std::size_t i = 1; i <= n; ++i) {
    const MaskPoint& a = points[i - 1];
    const MaskPoint& b = points[i % n];
    // Handles are offsets, so each is added to its own point before scaling: a's outgoing one,
    // then b's incoming one, then b itself.
    const float nums[] = {(a.x + a.out_x) * w,
                          (a.y + a.out_y) * h,
                          (b.x + b.in_x) * w,
                          (b.y + b.in_y) * h,
                          b.x * w,
                          b.y * h};
    d += " C";
    for (std::size_t j = 0; j < 6; ++j) {
      if (j) d += ' ';
      append_number(d, nums[j]);
    }
  }
  d += " Z";
  return d;
}

// ---- every type of masks, motion paths, zoom blocks and markers ----

namespace {
// A type with a describe overload isn't in path_mask_types until it's added here.
constexpr const rec::TypeOps* all_types[] = {
    rec::ops<MaskPoint>(),
    rec::ops<MaskKey>(),
    rec::ops<MaskMode>(),
    rec::ops<LayerMask>(),
    rec::ops<clip::MotionRepeat>(),
    rec::ops<clip::MotionPath>(),
    rec::ops<qm_core::Range>(),
    rec::ops<zoom::ZoomMotion>(),
    rec::ops<zoom::ZoomBlock>(),
    rec::ops<marker::MarkerKind>(),
    rec::ops<marker::Marker>(),
    rec::ops<edit::error::OutOfRange>(),
    rec::ops<edit::error::Invalid>(),
    rec::ops<edit::CoreError>(),
};
}  // namespace

std::span<const rec::TypeOps* const> path_mask_types() { return all_types; }

}  // namespace qm_core::model::mask
