// Arguments of clip_add_from_media: one media item of the project placed on the timeline.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/placement.hpp"
#include "qm/core/model/clip/shape.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::clip_add_from_media {

struct ClipAddFromMedia {
  MediaId media_id{};
  model::clip::TrackKind track{};
  std::optional<std::uint16_t> lane_index;  // none: a free lane
  Time start{};
  std::optional<Time> duration;   // images; none: 5 s
  std::optional<Time> source_in;  // videos and sound; none: the file's start
  std::optional<clip_add_content::CanvasRect> rect;
  std::optional<float> corner_radius;  // px at 1080p (images)
  std::optional<model::clip::ImageFit> fit;
  std::optional<model::clip::Shadow> shadow;
  std::optional<float> volume;
  std::optional<std::string> label;  // none: the media's name shows

  // The call that places a picture on the images track in this box, as the recipes' media
  // layers do; every other option left out.
  static ClipAddFromMedia picture(MediaId media_id, Time start, Time duration, float corner_radius,
                                  float x, float y, float width, float height);

  bool operator==(const ClipAddFromMedia&) const = default;
};

const rec::RecordDesc& describe(const ClipAddFromMedia*);

// One clip-added change: the media as a clip of the kind its track takes, its length from the
// file, on a free lane (pictures and B-roll on top of what they cover).
Result run(const Project& project, const ClipAddFromMedia& args);

}  // namespace qm_core::commands::clip::clip_add_from_media
