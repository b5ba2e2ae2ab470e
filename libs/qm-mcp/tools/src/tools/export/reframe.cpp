/*
 * Makes a copy of a project in another shape and leaves the given project as it is. The mode picks
 * the framing, recorded pointer positions serve as the subject to follow, and the copy's title
 * names the new shape.
 */
#include "qm/mcp/tools/export/reframe.hpp"

#include <algorithm>
#include <vector>

#include "qm/core/commands/short_project.hpp"
#include "qm/engine/decode/probe.hpp"
#include "qm/engine/scene/recorded_input.hpp"

namespace qm_mcp {

using qm_core::model::project::Project;

std::expected<Project, std::string> reframed_copy(const Project& project,
                                                  const qm_core::model::project::Aspect& aspect,
                                                  ReframeMode mode) {
  namespace shorts = qm_core::commands::shorts;
  using qm_core::model::shorts::ShortFraming;
  // A mode other than fit or fill ends up as follow_speaker.
  const ShortFraming framing = mode == ReframeMode::fit    ? ShortFraming::fit
                               : mode == ReframeMode::fill ? ShortFraming::fill
                                                           : ShortFraming::follow_speaker;
  const shorts::SubjectTrack pointer = [](const qm_core::model::media::MediaRef& media) {
    std::vector<qm_core::model::project::SubjectSample> out;
    if (!media.input) return out;
    // Without a known length, as long as any media may last.
    const std::int64_t length =
        media.duration ? media.duration->us : qm_engine::probe::kMostMediaDuration;
    // Times go from microseconds to seconds, so 1,500,000 becomes 1.5; media without recorded
    // input has already returned an empty track.
    for (const auto& m : qm_engine::scene::pointer_track(*media.input, length))
      out.push_back({double(m.t) / 1e6, m.x, m.y});
    return out;
  };
  auto copy = shorts::reframe_project(project, aspect, framing, pointer);
  if (!copy) return std::unexpected(copy.error().message());
  std::string shape = aspect.fmt();
  // A shape written 9:16 becomes 9x16, so "Demo" is titled "Demo 9x16".
  std::replace(shape.begin(), shape.end(), ':', 'x');
  copy->metadata.title = project.metadata.title + " " + shape;
  return std::move(*copy);
}

}  // namespace qm_mcp
