// Arguments of `media_relink`.
#pragma once

#include <string>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::media::media_relink {

struct MediaRelink {
  MediaId media_id{};
  std::string path{};  // absolute
  bool operator==(const MediaRelink&) const = default;
};

const rec::RecordDesc& describe(const MediaRelink*);

// The body (commands/media/media_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const MediaRelink& args);

}  // namespace qm_core::commands::media::media_relink
