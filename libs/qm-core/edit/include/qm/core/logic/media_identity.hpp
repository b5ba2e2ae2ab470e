// Whether two media entries are one source (a file imported twice or found again elsewhere
// reuses its entry), and whether a video entry is really an animated picture.
#pragma once

#include "qm/core/model/media/media.hpp"

namespace qm_core::logic {

// The same path; or the same kind and file name, and then the same size in bytes when both know
// it, else the same known duration and the same picture size.
bool same_media(const model::media::MediaRef& a, const model::media::MediaRef& b);

// A video entry whose file is a GIF, PNG, APNG or WebP (by its name).
bool is_animated_picture(const model::media::MediaRef& media);

}  // namespace qm_core::logic
