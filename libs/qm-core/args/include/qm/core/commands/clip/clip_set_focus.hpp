// Arguments of the focus commands: a layer's Focus set or changed, a focus pull, and
// following turned into keys.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/blur.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::clip_set_focus {

// One point of a Follow path: where the focus is `at` µs from the clip's start, 0–1 across and
// down the layer.
struct FocusSample {
  std::int64_t at = 0;
  float x = 0;
  float y = 0;
  bool operator==(const FocusSample&) const = default;
};

const rec::RecordDesc& describe(const FocusSample*);

struct ClipFocusBakeFollow {
  ClipId clip_id{};
  std::vector<FocusSample> path;  // empty: the host works it out first
  bool operator==(const ClipFocusBakeFollow&) const = default;
};

struct ClipFocusPull {
  ClipId clip_id{};
  float x = 0;
  float y = 0;
  Time at{};
  std::optional<Time> duration;  // none: 0.4 s
  bool operator==(const ClipFocusPull&) const = default;
};

// Every setting left out keeps the layer's value.
struct ClipSetFocus {
  std::vector<ClipId> clip_ids;
  std::optional<model::focus::FocusShape> shape;
  std::optional<float> blur;
  std::optional<float> sharp;
  std::optional<float> softness;
  std::optional<float> angle;
  std::optional<float> x;
  std::optional<float> y;
  std::optional<model::focus::FocusSpot> spot;
  std::optional<model::focus::FocusLook> look;
  std::optional<model::focus::FocusFollow> follow;
  std::optional<float> smoothing;
  std::optional<float> start;
  std::optional<float> end;
  std::optional<model::blur_ramp::BlurRampFalloff> falloff;
  bool remove = false;
  bool operator==(const ClipSetFocus&) const = default;
};

const rec::RecordDesc& describe(const ClipFocusBakeFollow*);
const rec::RecordDesc& describe(const ClipFocusPull*);
const rec::RecordDesc& describe(const ClipSetFocus*);

// The body (commands/clip/focus_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetFocus& args);

// The body (commands/clip/focus_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipFocusPull& args);

// The body (commands/clip/focus_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipFocusBakeFollow& args);

}  // namespace qm_core::commands::clip::clip_set_focus
