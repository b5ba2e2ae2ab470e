// The matte file that cuts a clip's subject out of its video in the scene: the media's own
// matte when the clip shows only its subject, or when its frame lets the subject break out of
// the top; none when the backdrop is keyed out by colour instead.
#pragma once

#include <optional>
#include <string>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/media/media.hpp"

namespace qm_engine::scene {

std::optional<std::string> clip_matte_path(const qm_core::model::clip::Clip& clip,
                                           const qm_core::model::media::MediaRef& media);
// As above with the frame style the clip is drawn with (its own, or one a look gives it); none
// also when the media has no matte.
std::optional<std::string> clip_matte_path(
    const qm_core::model::clip::Clip& clip,
    const std::optional<qm_core::model::clip::FrameStyle>& frame,
    const qm_core::model::media::MediaRef& media);

}  // namespace qm_engine::scene
