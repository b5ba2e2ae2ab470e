/*
 * Picks the clip a recipe sits on and gathers what the recipe reads of it. `recipe_subject` lets
 * `subject_clip_at` choose first, by target or by a scan of the timeline, and then looks up the
 * media. The choice is a pointer to a clip, while the result holds copies; the project itself is
 * not changed.
 */
#include "commands/recipe/subject.hpp"

#include <algorithm>

#include "qm/core/logic/place.hpp"
#include "qm/core/model/project/lanes.hpp"

namespace qm_core::commands::recipe {

using model::clip::Clip;
using model::clip::TrackKind;

const Clip* subject_clip_at(const model::project::Project& project,
                            const std::optional<ClipId>& target, Time at) {
  const auto& timeline = project.timeline;
  // A target wins outright: its track and playing time are not checked, and a missing one gives
  // null rather than falling back to the scan.
  if (target) return timeline.find_clip(*target);
  const auto order = model::timeline::lane_stack_order(timeline, timeline.stack);
  const Clip* best = nullptr;
  std::size_t best_pos = 0;
  for (const Clip& c : timeline.clips) {
    if (c.track != TrackKind::Screen && c.track != TrackKind::Camera &&
        c.track != TrackKind::Broll && c.track != TrackKind::Images)
      continue;
    // The end is exclusive: a clip from 2 s to 5 s counts at 2 but not at 5.
    if (!(c.start <= at && at < model::timeline::clip_end(c))) continue;
    const auto* media = model::project::media_of(project, c);
    if (!media || media->kind == model::media::MediaKind::audio) continue;
    const std::size_t pos = logic::lane_position(order, c).value_or(0);
    if (!best || pos >= best_pos) {
      best = &c;
      best_pos = pos;
    }
  }
  return best;
}

std::optional<RecipeSubject> recipe_subject(const model::project::Project& project,
                                            const RecipeAdd& args, Time at) {
  const Clip* clip = subject_clip_at(project, args.target, at);
  if (!clip) return std::nullopt;
  const auto* media = model::project::media_of(project, *clip);
  if (!media) return std::nullopt;
  // The media's sizes are already as shown (after its rotation).
  const float mw = static_cast<float>(std::max<std::uint32_t>(media->width.value_or(1920), 1));
  // An unknown size counts as 1920 by 1080 and a zero as 1, so the ratios below never divide by
  // zero.
  const float mh = static_cast<float>(std::max<std::uint32_t>(media->height.value_or(1080), 1));
  const auto [fw, fh] = project.aspect.sides();
  const float bw = std::max(static_cast<float>(fw) * clip->transform.width, 1.0f);
  const float bh = std::max(static_cast<float>(fh) * clip->transform.height, 1.0f);
  const float box = bw / bh, pic = mw / mh;
  RecipeSubject s;
  s.clip = *clip;
  s.faces = media->faces;
  s.stills = media->stills;
  // A 1920 by 1080 picture in a square box shows 1 / 1.78 = 0.56 of its width and all of its
  // height.
  s.crop = {std::min(box / pic, 1.0f), std::min(pic / box, 1.0f)};
  return s;
}

}  // namespace qm_core::commands::recipe
