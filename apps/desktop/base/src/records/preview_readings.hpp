// What the preview answers the player with: the sound meter's reading at a time, and the
// stream's frame statistics. Fields stand in the order the answers have always been written.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/clip/kinds.hpp"
#include "qm/core/rec/desc.hpp"

namespace qm_desktop::records {

struct LaneLevel {
  std::int32_t lane_index = 0;
  double peak = 0;
  qm_core::model::clip::TrackKind track{};
};

// A clip whose voice the mix turns down, and by how much.
struct VoiceSqueeze {
  qm_core::ClipId clip_id{};
  double db = 0;
};

struct PreviewLevels {
  std::int64_t at_us = 0;
  std::vector<LaneLevel> lanes;
  double limiting = 0;
  std::optional<double> lufs;  // none until the short-term loudness is known
  std::array<double, 2> peak{};
  std::vector<VoiceSqueeze> squeezed;
};

struct PreviewStats {
  std::uint64_t frames = 0;
  double fps = 0;
  double interval_p50 = 0;
  double interval_p95 = 0;
  double interval_max = 0;
  double cpu_p50 = 0;
  double cpu_p95 = 0;
  double latency_p50 = 0;
  double latency_p95 = 0;
  double first_frame_ms = 0;
  double first_renderer_ms = 0;
};

const qm_core::rec::RecordDesc& describe(const LaneLevel*);
const qm_core::rec::RecordDesc& describe(const VoiceSqueeze*);
const qm_core::rec::RecordDesc& describe(const PreviewLevels*);
const qm_core::rec::RecordDesc& describe(const PreviewStats*);

}  // namespace qm_desktop::records
