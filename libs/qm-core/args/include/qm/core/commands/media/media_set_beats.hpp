// Arguments of `media_set_beats`.
#pragma once

#include <optional>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::media::media_set_beats {

struct MediaSetBeats {
  MediaId media_id{};
  std::optional<model::media::BeatGrid> beats{};  // none clears it
  bool operator==(const MediaSetBeats&) const = default;
};

const rec::RecordDesc& describe(const MediaSetBeats*);

// The body (commands/media/media_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const MediaSetBeats& args);

}  // namespace qm_core::commands::media::media_set_beats
