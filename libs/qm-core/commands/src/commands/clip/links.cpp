/*
 * Puts the listed clips in one link.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_link.hpp"

#include "commands/clip/listed_clips.hpp"

namespace qm_core::commands::clip::clip_link {

Result run(const Project& project, const ClipLink& args) {
  if (args.clip_ids.size() < 2)
    return std::unexpected(edit::CoreError::invalid("linking needs two or more clips"));
  // Drawn once, outside the step, so that the clips all get the same id; drawn inside, each would
  // differ.
  const LinkId link = LinkId::random();
  return modify_listed_clips(project, args.clip_ids, [&](model::clip::Clip& c) { c.link = link; });
}

}  // namespace qm_core::commands::clip::clip_link
