/*
 * Describes zoom blocks and their camera motions for the rec layer, checks a zoom's numbers
 * against their ranges, and finds the time left out between kept spans.
 */
#include "qm/core/model/zoom.hpp"

#include <algorithm>

namespace qm_core::model::zoom {

namespace rec = qm_core::rec;
using edit::CoreError;

const rec::EnumDesc& describe(const ZoomMotion*) {
  static constexpr rec::EnumValue values[] = {
      {"cinematic", "A long glide: a soft start and a long, slow landing, with motion blur."},
      {"smooth", "Even ease in and out."},
      {"snap", "A fast push that lands with a small bounce, with motion blur."},
      {"whip", "Starts slowly, whips through the middle and lands softly, with motion blur."},
      {"slide", "Slides between targets without zooming out."},
      {"basic", "Linear."},
      {"cut",
       "No camera move: it jumps to the framing and back (a punch-in). After a touching\nblock it "
       "switches straight to this one's framing."},
  };
  static constexpr auto desc = rec::enum_desc<ZoomMotion>(
      "ZoomMotion", values, "How the camera moves into and out of the zoom.",
      "qm_core::model::zoom::ZoomMotion");
  return desc;
}

// The fields from entry on are optional and skipped when unset, so a block without them is written
// with the first eight keys alone.
const rec::RecordDesc& describe(const ZoomBlock*) {
  using T = ZoomBlock;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::id>("id", rec::required),
      rec::field<&T::range>("range", rec::required),
      rec::field<&T::target_x>("target_x", rec::required),
      rec::field<&T::target_y>("target_y", rec::required),
      rec::field<&T::strength>("strength", rec::required),
      rec::field<&T::follow_cursor>("follow_cursor", rec::required),
      rec::field<&T::motion>("motion", rec::required),
      rec::field<&T::manual>("manual", rec::required),
      rec::field<&T::entry>("entry", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::exit>("exit", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::entry_easing>("entry_easing", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::exit_easing>("exit_easing", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::blur>("blur", rec::optional_defaulted, {}, rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{"ZoomBlock", fields, {}, "qm_core::model::zoom::ZoomBlock"};
  return desc;
}

// ---- checks and removed time ----

std::optional<CoreError> check_zoom_values(float strength, float target_x, float target_y) {
  // Written as "inside" tests so that NaN fails each.
  if (!(strength >= 1.0f && strength <= 4.0f))
    return CoreError::out_of_range("strength", 1.0f, 4.0f, strength);
  // The checks run in order and the first failure is the one reported, so a bad strength hides a
  // bad target. Both ends of a range are allowed.
  if (!(target_x >= 0.0f && target_x <= 1.0f))
    return CoreError::out_of_range("target_x", 0.0f, 1.0f, target_x);
  if (!(target_y >= 0.0f && target_y <= 1.0f))
    return CoreError::out_of_range("target_y", 0.0f, 1.0f, target_y);
  return std::nullopt;
}

// Returns the gaps before and between the kept spans, in time order. Keeping 5–10 and 20–30 µs
// gives the gaps 0–5 and 10–20. Nothing is reported after the last span, since the total length
// isn't known here, and an empty input gives no gaps.
std::vector<TimeSpan> removed_time_between(std::span<const TimeSpan> kept) {
  // The walk needs the spans by start time, and the caller's are read-only, so a copy is sorted.
  std::vector<TimeSpan> spans(kept.begin(), kept.end());
  std::stable_sort(spans.begin(), spans.end(),
                   [](const TimeSpan& x, const TimeSpan& y) { return x.start < y.start; });
  std::vector<TimeSpan> removed;
  // End of the time covered so far; starting at 0 makes a late first span leave a gap.
  std::int64_t e = 0;
  for (const TimeSpan& s : spans) {
    if (e < s.start.us) removed.push_back({Time{e}, Time{s.start.us - e}});
    // The maximum matters for overlaps: after 0–10, a span 2–5 must not pull the end back to 5 and
    // invent a gap.
    e = std::max(e, s.start.us + s.length.us);
  }
  return removed;
}

}  // namespace qm_core::model::zoom
