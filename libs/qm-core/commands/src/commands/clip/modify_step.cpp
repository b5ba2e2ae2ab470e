/*
 * Applies the given fields of a ClipModify to one clip in place and leaves the rest of the clip as
 * it was. Several values that amount to "nothing set" (a zero crop, a neutral grade, a centred
 * pivot, a blank label) clear the optional field instead of being stored. Focus and pivot have
 * helpers because they merge the given parts with what the clip already holds. The steps run in a
 * fixed order, and where two of them write the same field the later one wins.
 */
#include "commands/clip/modify_step.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "commands/clip/loop_flags.hpp"
#include "commands/text_cleanup.hpp"

namespace qm_core::commands::clip {

namespace {

float clamp_to(float v, float lo, float hi) { return std::clamp(v, lo, hi); }

// Overlays the given values on the clip's own focus, or on one seeded from the transform, and
// stores the result. It stores a focus even if nothing was given, so modify_step calls it only
// when at least one focus argument is present.
void modify_focus(Clip& clip, const clip_modify::ClipModify& a) {
  using namespace model::focus;
  model::clip::Transform& t = clip.transform;
  Focus focus;
  if (clip.focus) {
    focus = *clip.focus;
  } else {
    // A clip without focus settings starts a lens from the transform's own focus values.
    focus.shape = FocusShape::Lens;
    focus.blur = t.focus;
    focus.sharp = 0;
    focus.softness = 0.4f;
    focus.angle = 0;
    focus.x = t.focus_x;
    focus.y = t.focus_y;
    focus.smoothing = 0.5f;
    focus.start = 0;
    focus.end = 1;
    focus.spot = FocusSpot::Round;
    focus.look = FocusLook::Clean;
    focus.follow = FocusFollow::Off;
    focus.falloff = model::blur_ramp::BlurRampFalloff::Linear;
  }
  // The transform gives up its focus once the seed has been copied from it. Resetting earlier
  // would lose the seed; not resetting would leave the blur recorded in two places.
  t.focus = 0;
  t.focus_x = 0.5f;
  t.focus_y = 0.5f;
  if (a.focus) {
    float blur = clamp_to(*a.focus, 0, 200);
    // Shapes other than the lens stop at 120: a given 150 stays 150 on a lens and becomes 120
    // elsewhere. A blur that was already stored is not limited again.
    if (focus.shape != FocusShape::Lens) blur = std::min(blur, 120.0f);
    focus.blur = blur;
  }
  if (a.focus_x) focus.x = clamp_to(*a.focus_x, -1, 2);
  if (a.focus_y) focus.y = clamp_to(*a.focus_y, -1, 2);
  clip.focus = focus;
}

// An axis that isn't given keeps its stored value, or 0.5 when the clip has no pivot. The centre
// test comes after the clamp and needs both axes within 1e-4 of 0.5.
void modify_pivot(Clip& clip, const clip_modify::ClipModify& a) {
  std::array<float, 2> p = clip.pivot.value_or(std::array<float, 2>{0.5f, 0.5f});
  if (a.pivot_x) p[0] = *a.pivot_x;
  if (a.pivot_y) p[1] = *a.pivot_y;
  p[0] = clamp_to(p[0], -1, 2);
  p[1] = clamp_to(p[1], -1, 2);
  const bool set = std::fabs(p[0] - 0.5f) > 1e-4f || std::fabs(p[1] - 0.5f) > 1e-4f;
  if (set)
    clip.pivot = p;
  else
    clip.pivot.reset();
}

}  // namespace

void modify_step(Clip& clip, const ModifyInputs& in) {
  // `args` is null by default, so the caller must have set it before this point.
  const clip_modify::ClipModify& a = *in.args;
  model::clip::Transform& t = clip.transform;
  if (in.placing) clip.placed = true;
  // A keyed position (an entrance's slide) moves with the clip: its keyframes shift by what the
  // placement moved, so the new place shows and the motion keeps its shape.
  const auto move = [&](float& at, float to, model::animation::AnimProp prop) {
    // Taken before `at` is overwritten. Moving x from 0.25 to 0.5 gives 0.25, so X keys of 0 and
    // 0.25 become 0.25 and 0.5.
    const float by = to - at;
    at = to;
    // Adding a non-finite difference would ruin the keys, so they stay as they are in that case.
    if (!std::isfinite(by) || by == 0) return;
    for (auto& k : clip.keyframes)
      if (k.property == prop) k.value += by;
  };
  if (a.x) move(t.x, *a.x, model::animation::AnimProp::X);
  if (a.y) move(t.y, *a.y, model::animation::AnimProp::Y);
  if (a.width) t.width = *a.width;
  if (a.height) t.height = *a.height;
  if (a.rotation) t.rotation = *a.rotation;
  if (a.opacity) t.opacity = *a.opacity;
  if (a.flip_h) t.flip_h = *a.flip_h;
  if (a.flip_v) t.flip_v = *a.flip_v;
  if (a.frame) clip.frame = *a.frame;
  if (a.crop) {
    const model::clip::Crop& c = *a.crop;
    const bool none = std::fabs(c.left) < 1e-4f && std::fabs(c.top) < 1e-4f &&
                      std::fabs(c.right) < 1e-4f && std::fabs(c.bottom) < 1e-4f;
    if (none)
      clip.crop.reset();
    else
      clip.crop = c;
  }
  if (a.fit) {
    model::clip::ContentFit fit = *a.fit;
    fit.x = clamp_to(fit.x, -1, 1);
    fit.y = clamp_to(fit.y, -1, 1);
    if (fit.mode == model::clip::ImageFit::contain && fit.x == 0 && fit.y == 0)
      clip.fit.reset();
    else
      clip.fit = fit;
  }
  if (a.remove_background) clip.remove_background = *a.remove_background;
  if (a.remove_kind) clip.remove_kind = *a.remove_kind;
  if (in.backdrop) clip.backdrop = *in.backdrop;
  if (a.clip_to_frame) clip.zoom_whole_frame = !*a.clip_to_frame;
  if (a.grade) {
    if (a.grade->is_neutral())
      clip.grade.reset();
    else
      clip.grade = *a.grade;
  }
  if (a.rotate_x) t.rotate_x = *a.rotate_x;
  if (a.rotate_y) t.rotate_y = *a.rotate_y;
  if (a.z) t.z = clamp_to(*a.z, -5000, 20000);
  if (a.focus || a.focus_x || a.focus_y) modify_focus(clip, a);
  if (a.reveal) {
    model::clip::Reveal r = *a.reveal;
    r.feather = clamp_to(r.feather, 0, 400);
    clip.reveal = r;
  }
  // Comes after the reveal is stored, so a command that gives both ends with no reveal. The
  // zoom_sync pair below works the same way.
  if (a.remove_reveal) clip.reveal.reset();
  if (a.blend) clip.blend = *a.blend;
  if (a.pivot_x || a.pivot_y) modify_pivot(clip, a);
  if (a.reverse) clip.reverse = *a.reverse;
  if (a.loop || a.play_once) set_loop_flags(in.media, clip, a.loop, a.play_once);
  if (a.zoom_sync) clip.zoom_sync = *a.zoom_sync;
  if (a.remove_zoom_sync) clip.zoom_sync.reset();
  if (a.echo) {
    if (a.echo->count == 0) {
      clip.echo.reset();
    } else {
      // Limits are applied to a copy because the arguments are const and serve the other listed
      // clips too. A count of 20 is stored as 8.
      model::clip::Echo e = *a.echo;
      e.count = std::min<std::uint8_t>(e.count, 8);
      e.fade = clamp_to(e.fade, 0, 1);
      clip.echo = e;
    }
  }
  if (a.label) {
    const std::string_view trimmed = text::trim_space(*a.label);
    if (trimmed.empty())
      clip.label.reset();
    else
      clip.label = std::string(trimmed);
  }
  if (a.content) clip.content = *a.content;
  // Comes after the plain content, so content from the style pass replaces it.
  for (const auto& [id, content] : in.styled)
    if (id == clip.id) {
      clip.content = content;
      break;
    }
}

}  // namespace qm_core::commands::clip
