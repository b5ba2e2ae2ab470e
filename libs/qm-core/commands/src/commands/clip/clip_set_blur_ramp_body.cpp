/*
 * Puts a blur ramp on the listed layers in two passes. The first checks the given numbers and that
 * each layer can be edited and shows a picture; the second applies the same arguments to them. One
 * unsuitable layer therefore refuses the whole call.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_blur_ramp.hpp"

#include <cmath>
#include <utility>

#include "commands/clip/share_checks.hpp"
#include "commands/clip/listed_clips.hpp"
#include "logic/film_layers.hpp"
#include "logic/focus.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip {

namespace {

using edit::CoreError;
using model::clip::Clip;

}  // namespace

namespace clip_set_blur_ramp {

Result run(const Project& project, const ClipSetBlurRamp& args) {
  if (args.amount && !within(*args.amount, 0, 120))
    return std::unexpected(CoreError::out_of_range("amount", 0, 120, *args.amount));
  if (auto e = share_error({{"start", &args.start}, {"end", &args.end}}, 0, 1))
    return std::unexpected(std::move(*e));
  // Any finite angle passes, including negative ones and those above 360; only infinities and NaN
  // are refused.
  if (args.angle && !std::isfinite(*args.angle))
    return std::unexpected(CoreError::invalid("angle must be a number of degrees"));
  for (const ClipId& id : args.clip_ids) {
    auto found = project.timeline.clip_for_edit(id);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!logic::shows_focusable_picture(**found))
      return std::unexpected(
          CoreError::invalid("a blur ramp goes on a layer with a picture: text, a shape, a "
                             "picture, a logo or a video"));
  }
  // The apply step returns nothing to report a failure with, so the checks above have to come
  // first.
  return modify_listed_clips(project, args.clip_ids,
                             [&](Clip& c) { logic::blur_ramp_apply(args, c); });
}

}  // namespace clip_set_blur_ramp

}  // namespace qm_core::commands::clip
