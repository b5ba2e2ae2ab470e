/*
 * Picks the matte file, if there is one, that cuts out a clip's picture; the shorter overload
 * passes on the clip's own frame style and leaves the choice to the longer one.
 */
#include "qm/engine/scene/clip_matte.hpp"

namespace qm_engine::scene {

std::optional<std::string> clip_matte_path(
    const qm_core::model::clip::Clip& clip,
    const std::optional<qm_core::model::clip::FrameStyle>& frame,
    const qm_core::model::media::MediaRef& media) {
  using qm_core::model::clip::FrameMask;
  using qm_core::model::clip::RemoveKind;
  // Background removal, when set, overrides the frame: a removal of another kind gives no matte
  // even under a `cutout_top` frame.
  const bool cut = clip.remove_background ? clip.remove_kind == RemoveKind::subject
                                          : frame && frame->mask == FrameMask::cutout_top;
  if (!cut || !media.matte || media.matte->empty()) return std::nullopt;
  return media.matte;
}

std::optional<std::string> clip_matte_path(const qm_core::model::clip::Clip& clip,
                                           const qm_core::model::media::MediaRef& media) {
  std::optional<qm_core::model::clip::FrameStyle> frame;
  if (clip.frame) frame = *clip.frame;
  return clip_matte_path(clip, frame, media);
}

}  // namespace qm_engine::scene
