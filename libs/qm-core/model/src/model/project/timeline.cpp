/*
 * Builds the descriptor tables through which the rec library sees the timeline's records, and
 * holds the out-of-line members of Timeline. Each describe overload is picked by the type of its
 * pointer argument, which is unnamed and so never read. It returns a reference to a static
 * constexpr descriptor, which stays valid for the whole run. A descriptor ties a quoted field name
 * to a member pointer and adds a rule such as required or defaulted, in some cases with a skip
 * condition.
 */
#include "qm/core/model/project/timeline.hpp"

namespace qm_core::model::timeline {

// Defaulting these six here instead of in the class has their member-wise code generated in this
// translation unit.
Timeline::Timeline() = default;
Timeline::Timeline(const Timeline&) = default;
Timeline::Timeline(Timeline&&) noexcept = default;
Timeline& Timeline::operator=(const Timeline&) = default;
Timeline& Timeline::operator=(Timeline&&) noexcept = default;
Timeline::~Timeline() = default;
// Compares member by member, so a field added to Timeline takes part by itself. The field table in
// describe(const Timeline*) does not grow that way and needs its own entry.
bool Timeline::operator==(const Timeline&) const = default;

namespace rec = qm_core::rec;

// The float comparisons are exact: a volume of 0.999 or a NaN makes the mix non-default, and so
// does any voice that is set, even with volume 1 and balance 0.
bool is_default_mix(const LaneMix& mix) {
  return mix.volume == 1.0f && mix.balance == 0.0f && !mix.voice;
}

namespace {

// Adapts is_default_mix to the untyped pointer that rec::skip_if works with. The cast is
// unchecked, so attach this to fields of type LaneMix and no others.
bool mix_is_default(const void* p) { return is_default_mix(*static_cast<const LaneMix*>(p)); }

}  // namespace

const rec::RecordDesc& describe(const LaneKey*) {
  using T = LaneKey;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::track>("track", rec::required, "The track."),
      rec::field<&T::lane_index>("lane_index", rec::required, "Lane within the track."),
  };
  static constexpr rec::RecordDesc desc{"LaneKey", fields,
                                        "Identifies one lane: a track plus a lane index.",
                                        "qm_core::model::timeline::LaneKey"};
  return desc;
}

const rec::RecordDesc& describe(const LaneMix*) {
  using T = LaneMix;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::volume>("volume", rec::defaulted),
      rec::field<&T::balance>("balance", rec::defaulted),
      rec::field<&T::voice>("voice", rec::optional_defaulted, {}, rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{"LaneMix", fields, {}, "qm_core::model::timeline::LaneMix"};
  return desc;
}

const rec::RecordDesc& describe(const LaneState*) {
  using T = LaneState;
  // The key and the five flags after it are required, while the remaining fields are defaulted and
  // each has a skip condition, so a plain lane needs no entry for them.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::key>("key", rec::required),
      rec::field<&T::hidden>("hidden", rec::required),
      rec::field<&T::muted>("muted", rec::required),
      rec::field<&T::solo>("solo", rec::required),
      rec::field<&T::locked>("locked", rec::required),
      rec::field<&T::collapsed>("collapsed", rec::required),
      rec::field<&T::name>("name", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::mix>("mix", rec::defaulted, {}, rec::skip_if(&mix_is_default)),
      rec::field<&T::room_tone>("room_tone", rec::defaulted, {}, rec::skip_false),
      rec::field<&T::effects_off>("effects_off", rec::defaulted, {}, rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{
      "LaneState", fields, {}, "qm_core::model::timeline::LaneState"};
  return desc;
}

const rec::RecordDesc& describe(const TimelineBeat*) {
  using T = TimelineBeat;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::bpm>("bpm", rec::required, "Beats per minute."),
      rec::field<&T::first>("first", rec::required, "Timeline time of the first beat."),
      rec::field<&T::bar_offset>("bar_offset", rec::defaulted,
                                 "Which of the first four beats starts a bar."),
      rec::field<&T::range>("range", rec::required,
                            "The stretch of the timeline it was found in (beats are shown only "
                            "there)."),
  };
  static constexpr rec::RecordDesc desc{
      "TimelineBeat", fields,
      "A steady beat on the timeline: `bpm` beats a minute from `first` (timeline time),\n"
      "bars of four starting at beat `bar_offset`, across `range`.",
      "qm_core::model::timeline::TimelineBeat"};
  return desc;
}

const rec::RecordDesc& describe(const Timeline*) {
  using T = Timeline;
  // The skip rules differ on purpose of use here: an unset beat and an empty stack or shorts list
  // have a skip condition, but play_area, markers and zooms have none.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clips>("clips", rec::required),
      rec::field<&T::lanes>("lanes", rec::required),
      rec::field<&T::play_area>("play_area", rec::optional),
      rec::field<&T::beat>("beat", rec::optional_defaulted, {}, rec::skip_none),
      rec::field<&T::markers>("markers", rec::defaulted),
      rec::field<&T::zooms>("zooms", rec::defaulted),
      rec::field<&T::stack>("stack", rec::defaulted, {}, rec::skip_empty),
      rec::field<&T::shorts>("shorts", rec::defaulted, {}, rec::skip_empty),
  };
  static constexpr rec::RecordDesc desc{
      "Timeline", fields, {}, "qm_core::model::timeline::Timeline"};
  return desc;
}

// Turns the null result of find_clip into a not_found error that carries the id, so a successful
// result never holds a null pointer.
std::expected<const clip::Clip*, edit::CoreError> Timeline::require_clip(const ClipId& id) const {
  if (const clip::Clip* c = find_clip(id)) return c;
  return std::unexpected(edit::CoreError::not_found("clip", id));
}

}  // namespace qm_core::model::timeline
