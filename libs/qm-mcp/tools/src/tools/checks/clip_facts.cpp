/*
 * Small read-only questions about one clip or the project, shared by the checks so that they agree
 * on what counts as text, footage, sound and a frame.
 */
#include "tools/checks/clip_facts.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_mcp::checks {

using qm_core::model::clip::Clip;

const qm_core::model::clip::TextContent* text_of(const Clip& clip) {
  // The content is optional, and only clips with drawn content hold one, so it is tested before
  // the variant is looked into.
  if (!clip.content) return nullptr;
  return std::get_if<qm_core::model::clip::TextContent>(&*clip.content);
}

bool is_picture_clip(const Clip& clip) {
  return qm_core::model::timeline::is_visual_track(clip.track) && !clip.content;
}

bool sounds(const qm_core::model::project::Project& project, const Clip& clip) {
  // Only the clip's own settings are read here; a volume of exactly 0 counts as silent.
  if (clip.muted || clip.volume <= 0) return false;
  const auto* media = qm_core::model::project::media_of(project, clip);
  // An audio file counts even when its `has_audio` flag isn't set.
  return media && (media->has_audio || media->kind == qm_core::model::media::MediaKind::audio);
}

std::int64_t frame_us(const qm_core::model::project::Project& project) {
  const std::uint32_t fps = project.frame_rate == 0 ? 30 : project.frame_rate;
  // Rounded down: 30 fps gives 33333. The floor of 1 keeps callers that divide by it from dividing
  // by zero at absurdly high rates.
  return std::max<std::int64_t>(1, 1'000'000 / fps);
}

std::string clock(qm_core::Time t) {
  // Cut to whole milliseconds, not rounded: 61,234,567 µs is 61234 ms and reads 1:01.234.
  const std::int64_t ms = std::max<std::int64_t>(0, t.us) / 1000;
  return fmt::format("{}:{:02}.{:03}", ms / 60000, ms / 1000 % 60, ms % 1000);
}

}  // namespace qm_mcp::checks
