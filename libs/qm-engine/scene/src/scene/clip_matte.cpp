#include "qm/engine/scene/clip_matte.hpp"

namespace qm_engine::scene {

std::optional<std::string> clip_matte_path(const qm_core::model::clip::Clip& clip,
                                           const qm_core::model::media::MediaRef& media) {
  using qm_core::model::clip::FrameMask;
  using qm_core::model::clip::RemoveKind;
  if (clip.remove_background) {
    if (clip.remove_kind == RemoveKind::backdrop) return std::nullopt;
    return media.matte;
  }
  if (clip.frame && clip.frame->mask == FrameMask::cutout_top) return media.matte;
  return std::nullopt;
}

}  // namespace qm_engine::scene
