#pragma once

// The stretch of source time one output frame covers, for a clip whose frames are averaged:
// one output frame inside a transition window at a cut, else the motion-blur shutter.

#include <optional>
#include <utility>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time.hpp"
#include "qm/engine/layers/frame_project.hpp"

namespace qm_engine::scene {

// (first, last) source times in µs, first ≤ last.
using FrameSpan = std::pair<double, double>;

// None for a freeze frame, a clip with motion blur off outside its transition windows, or a
// frame rate above one frame a microsecond.
std::optional<FrameSpan> source_frame_span(const layers::FrameProject& project,
                                           const qm_core::model::clip::Clip& clip,
                                           qm_core::Time time);
std::optional<FrameSpan> source_frame_span(const qm_core::model::project::Project& project,
                                           const qm_core::model::clip::Clip& clip,
                                           qm_core::Time time);

// The source time of sample i of n taken across the span: first + (i + 0.5) × length / n, held
// to 0 … the 64-bit limit.
std::int64_t span_sample_time(const FrameSpan& span, std::uint32_t i, std::uint32_t n);

}  // namespace qm_engine::scene
