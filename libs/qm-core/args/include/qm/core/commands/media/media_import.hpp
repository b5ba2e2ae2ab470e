// Arguments of `media_import`: a media description the host has already probed.
#pragma once

#include "qm/core/model/media/media.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::media::media_import {

struct MediaImport {
  model::media::MediaRef media{};
  bool operator==(const MediaImport&) const = default;
};

const rec::RecordDesc& describe(const MediaImport*);

}  // namespace qm_core::commands::media::media_import
