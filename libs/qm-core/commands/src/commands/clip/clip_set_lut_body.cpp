/*
 * Sets or removes the LUT in the color grade of listed clips. The LUT's own check runs first, then
 * each clip is tested for being editable and of a fitting kind, and only then are the grades
 * changed. The kind test also applies when a LUT is being removed.
 */
#include "qm/core/commands/clip/clip_set_lut.hpp"

#include <utility>
#include <variant>

#include "commands/body.hpp"
#include "commands/clip/listed_clips.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::clip::ClipKind;
using model::media::MediaKind;

template <class Alt>
bool content_is(const Clip& clip) {
  return clip.content && std::holds_alternative<Alt>(*clip.content);
}

// Video, pictures and color layers take a LUT; titles, shapes and sounds don't.
bool takes_lut(const Project& project, const Clip& clip) {
  switch (clip.kind) {
    case ClipKind::ScreenVideo:
    case ClipKind::CameraVideo:
    case ClipKind::Broll:
    case ClipKind::FreezeFrame:
      return true;
    case ClipKind::Image:
    case ClipKind::Overlay: {
      // These kinds depend on their media: none means no LUT and video passes. A still passes on
      // an Image clip, but on an Overlay only when its content is image content, so other overlays
      // backed by a picture are refused.
      const auto* m = media_of(project, clip);
      if (!m) return false;
      if (m->kind == MediaKind::video) return true;
      if (m->kind != MediaKind::image) return false;
      return clip.kind == ClipKind::Image || content_is<model::clip::ImageContent>(clip);
    }
    default:
      return content_is<model::clip::ColorLayerContent>(clip);
  }
}

}  // namespace

namespace clip_set_lut {

Result run(const Project& project, const ClipSetLut& args) {
  if (args.lut)
    if (auto ok = args.lut->check(); !ok) return std::unexpected(std::move(ok.error()));
  for (const ClipId& id : args.clip_ids) {
    auto found = project.timeline.clip_for_edit(id);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!takes_lut(project, **found))
      return std::unexpected(CoreError::invalid(
          "LUTs go on video, picture and color layers. To grade a title, put a color layer "
          "above it"));
  }
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) {
    // Starting from the clip's present grade keeps its other settings. A grade left neutral is
    // dropped, so removing the LUT from a clip with no other grading leaves no grade at all.
    model::clip::ColorGrade grade = c.grade.value_or(model::clip::ColorGrade{});
    grade.lut = args.lut;
    if (grade.is_neutral())
      c.grade.reset();
    else
      c.grade = std::move(grade);
  });
}

}  // namespace clip_set_lut

}  // namespace qm_core::commands::clip
