// Arguments of `media_import`: a media description the host has already probed.
#pragma once

#include "qm/core/commands/result.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::media::media_import {

struct MediaImport {
  model::media::MediaRef media{};
  bool operator==(const MediaImport&) const = default;
};

const rec::RecordDesc& describe(const MediaImport*);

// The body (commands/media/folder_media_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const MediaImport& args);

}  // namespace qm_core::commands::media::media_import
