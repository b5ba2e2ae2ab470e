// What the checks ask of a clip and a project: its words, whether it is footage, whether it
// sounds, a frame's length and a time as people read it.
#pragma once

#include <cstdint>
#include <string>

#include "qm/core/time.hpp"

namespace qm_core::model {
namespace clip {
struct Clip;
struct TextContent;
}  // namespace clip
namespace project {
struct Project;
}
}  // namespace qm_core::model

namespace qm_mcp::checks {

// The clip's text content; null for any other clip.
const qm_core::model::clip::TextContent* text_of(const qm_core::model::clip::Clip& clip);
// A clip on a picture track that shows media (not drawn content).
bool is_picture_clip(const qm_core::model::clip::Clip& clip);
// Not muted or silenced, with media that has sound.
bool sounds(const qm_core::model::project::Project& project,
            const qm_core::model::clip::Clip& clip);
// One frame at the project's rate (30 when it has none), in µs.
std::int64_t frame_us(const qm_core::model::project::Project& project);
// "m:ss.mmm"; negative times as 0.
std::string clock(qm_core::Time t);

}  // namespace qm_mcp::checks
