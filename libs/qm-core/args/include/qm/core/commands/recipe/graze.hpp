// Arguments of `shot_graze_tour`: a picture laid back in 3D with a camera skimming it.
#pragma once

#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::recipe::graze {

// A point on the picture to visit, 0–1 across and down.
struct Spot {
  float x = 0;
  float y = 0;
  bool operator==(const Spot&) const = default;
};

// One of `media_id` and `clip_id` is given; the applier checks which.
struct ShotGrazeTour {
  std::optional<MediaId> media_id{};
  std::optional<ClipId> clip_id{};
  Time start{};                    // with `media_id`; a clip keeps its start
  std::optional<Time> duration{};  // none: 5 s; a clip keeps its length
  std::vector<Spot> spots{};       // empty: three across the picture
  std::optional<float> tilt{};     // degrees; none: 38
  std::optional<float> zoom{};     // canvas widths; none: 4.5
  std::optional<float> focus{};    // px at 1080p; none: 18
  bool operator==(const ShotGrazeTour&) const = default;
};

const rec::RecordDesc& describe(const Spot*);
const rec::RecordDesc& describe(const ShotGrazeTour*);

// The body (commands/recipe/graze_tour_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ShotGrazeTour& args);

}  // namespace qm_core::commands::recipe::graze
