// Arguments of clip_freeze_frame: a video's frame held as a still on the B-roll track.
#pragma once

#include <optional>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::clip_freeze_frame {

struct ClipFreezeFrame {
  ClipId clip_id{};
  Time at{};
  Time duration = Time::from_us(2000000);
  std::optional<model::media::MediaRef> picture;  // filled in by the host before the call
  bool operator==(const ClipFreezeFrame&) const = default;
};

const rec::RecordDesc& describe(const ClipFreezeFrame*);

// A freeze-frame clip over the video on the lowest free B-roll lane, after a media-added change
// for a picture the project does not hold yet.
Result run(const Project& project, const ClipFreezeFrame& args);

}  // namespace qm_core::commands::clip::clip_freeze_frame
