/*
 * Sets, adjusts or removes the trim of the listed shape clips. run checks the numbers first and
 * every clip next, because the edit it hands to modify_listed_clips returns nothing and so has no
 * way to refuse. The edit then merges the given fields into the trim each shape already has.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/path_anim.hpp"

#include <string>
#include <span>
#include <utility>
#include <variant>

#include "commands/clip/share_checks.hpp"
#include "commands/clip/listed_clips.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::clip::ClipContent;

}  // namespace

namespace path_anim {

namespace {

model::clip::ShapeContent* shape_of(Clip& clip) {
  return clip.content ? std::get_if<ClipContent::Shape>(&*clip.content) : nullptr;
}

// Every listed clip is there, editable and a shape (pen paths and lines are shapes too).
std::expected<void, CoreError> check_shape_clips(const Project& project,
                                                 std::span<const ClipId> clip_ids) {
  if (clip_ids.empty()) return std::unexpected(empty_clip_ids_error());
  for (const ClipId& id : clip_ids) {
    auto found = project.timeline.clip_for_edit(id);
    if (!found) return std::unexpected(std::move(found.error()));
    const Clip& c = **found;
    if (!c.content || !std::holds_alternative<ClipContent::Shape>(*c.content))
      return std::unexpected(
          CoreError::invalid("clip " + id.to_string() + " isn't a shape, pen path or line"));
  }
  return {};
}

}  // namespace

Result run(const Project& project, const ShapeTrimSet& args) {
  // The ranges are checked before remove is looked at, so a value out of range is refused even
  // when the trim is to be removed. The offset may be negative, the ends may not.
  if (auto e = share_error({{"start", &args.start}, {"end", &args.end}}, 0, 1))
    return std::unexpected(std::move(*e));
  if (auto e = share_error({{"offset", &args.offset}}, -1, 1))
    return std::unexpected(std::move(*e));
  if (auto ok = check_shape_clips(project, args.clip_ids); !ok)
    return std::unexpected(std::move(ok.error()));
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) {
    model::clip::ShapeContent* shape = shape_of(c);
    if (!shape) return;
    if (args.remove) {
      shape->trim.reset();
      return;
    }
    // Fields that were not sent keep their value: a trim from 0.2 to 0.8 with only end 0.5 given
    // becomes 0.2 to 0.5. A shape without a trim starts from the defaults.
    model::clip::ShapeTrim trim = shape->trim.value_or(model::clip::ShapeTrim{});
    if (args.start) trim.start = *args.start;
    if (args.end) trim.end = *args.end;
    if (args.offset) trim.offset = *args.offset;
    if (args.order) trim.order = *args.order;
    shape->trim = trim;
  });
}

}  // namespace path_anim

}  // namespace qm_core::commands::clip
