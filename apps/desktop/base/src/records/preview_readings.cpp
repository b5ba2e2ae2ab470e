/*
 * Describes the two readings the player asks for: the sound meter's levels and the stream's frame
 * statistics. PreviewLevels is the only one made of other records here, holding a list of
 * LaneLevel and a list of VoiceSqueeze. The overloads are picked by pointer type without reading
 * the pointer, and the static descriptions they return can be kept for as long as the program
 * runs.
 */
#include "records/preview_readings.hpp"

#include "qm/core/rec/forms.hpp"

namespace qm_desktop::records {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const LaneLevel*) {
  using R = LaneLevel;
  // `peak` is linear and not in decibels: 0.5 is about 6 dB below 1.0. The number in `lane_index`
  // comes with `track`, so a reader gets the kind of track along with the lane.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::lane_index>("lane_index", rec::required, "The lane."),
      rec::field<&R::peak>("peak", rec::required, "Its peak, linear."),
      rec::field<&R::track>("track", rec::required, "The lane's track."),
  };
  static constexpr rec::RecordDesc desc{"LaneLevel", fields, "One lane's peak.",
                                        "qm_desktop::records::LaneLevel"};
  return desc;
}

const rec::RecordDesc& describe(const VoiceSqueeze*) {
  using R = VoiceSqueeze;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::clip_id>("clip_id", rec::required, "The clip."),
      rec::field<&R::db>("db", rec::required, "How far its voice is turned down (dB)."),
  };
  static constexpr rec::RecordDesc desc{"VoiceSqueeze", fields,
                                        "A clip whose voice the mix turns down.",
                                        "qm_desktop::records::VoiceSqueeze"};
  return desc;
}

const rec::RecordDesc& describe(const PreviewLevels*) {
  using R = PreviewLevels;
  // The units are mixed: `peak` is linear with left first, `limiting` is in dB and `lufs` in LUFS,
  // so they can't be compared without converting. `lufs` has no value until the loudness is known,
  // which keeps "not yet measured" apart from a real reading of 0.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::at_us>("at_us", rec::required, "The time of the reading (µs)."),
      rec::field<&R::lanes>("lanes", rec::required, "Each sounding lane's peak."),
      rec::field<&R::limiting>("limiting", rec::required, "The limiter's reduction (dB)."),
      rec::field<&R::lufs>("lufs", rec::optional, "Short-term loudness (LUFS), once known."),
      rec::field<&R::peak>("peak", rec::required, "Left and right peaks, linear."),
      rec::field<&R::squeezed>("squeezed", rec::required, "Voices the mix turns down."),
  };
  static constexpr rec::RecordDesc desc{"PreviewLevels", fields, "The sound meter's reading.",
                                        "qm_desktop::records::PreviewLevels"};
  return desc;
}

const rec::RecordDesc& describe(const PreviewStats*) {
  using R = PreviewStats;
  // These stand in the struct's order and not by key, unlike the other records here. The times are
  // in milliseconds: a median interval of 16.7 matches about 60 frames a second.
  // `first_renderer_ms` is a part of `first_frame_ms` and not an addition to it, so 180 with 120
  // for the renderer leaves 60 for the rest.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::frames>("frames", rec::required, "Frames published."),
      rec::field<&R::fps>("fps", rec::required, "Frames a second."),
      rec::field<&R::interval_p50>("interval_p50", rec::required, "Median ms between frames."),
      rec::field<&R::interval_p95>("interval_p95", rec::required, "95th percentile of those."),
      rec::field<&R::interval_max>("interval_max", rec::required, "The longest of those."),
      rec::field<&R::cpu_p50>("cpu_p50", rec::required, "Median ms drawing a frame."),
      rec::field<&R::cpu_p95>("cpu_p95", rec::required, "95th percentile of those."),
      rec::field<&R::latency_p50>("latency_p50", rec::required,
                                  "Median ms from a change to its frame."),
      rec::field<&R::latency_p95>("latency_p95", rec::required, "95th percentile of those."),
      rec::field<&R::first_frame_ms>("first_frame_ms", rec::required,
                                     "Ms from the stream's start to its first frame."),
      rec::field<&R::first_renderer_ms>("first_renderer_ms", rec::required,
                                        "Ms of those making the renderer took."),
  };
  static constexpr rec::RecordDesc desc{"PreviewStats", fields, "The preview's frame statistics.",
                                        "qm_desktop::records::PreviewStats"};
  return desc;
}

}  // namespace qm_desktop::records
