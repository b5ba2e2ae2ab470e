// `transcribe`: the speech of the project's recordings turned into word timings on their media
// entries, with one of four engines (Whisper on this computer by default), as one undo step
// "Transcribe".
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/ids.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_core::model::project {
struct Project;
}
namespace qm_core::model::clip {
struct Clip;
}
namespace qm_core::model::media {
struct MediaRef;
}

namespace qm_mcp::transcribe_tool {

struct Targets {
  std::vector<std::pair<qm_core::MediaId, std::string>> media;  // id and file path, in order
  std::size_t speech_recordings = 0;  // listed recordings that have sound
};

// The clips of the screen, camera, microphone and system-audio tracks, in project order.
std::vector<const qm_core::model::clip::Clip*> recording_clips(
    const qm_core::model::project::Project& project);
// Whether a listed recording is transcribed: it has sound and, unless `all`, no transcript yet.
bool transcribe_target_filter(const qm_core::model::media::MediaRef& media, bool all);

// The media to transcribe: the one named by `media_id`, else the recordings of the screen,
// camera, microphone and system-audio tracks in order of first use that have sound (and, unless
// `all`, no transcript yet).
Targets transcribe_targets(const qm_core::model::project::Project& project,
                           const std::string* media_id, bool all);

Answer transcribe(ToolHost& host, const nlohmann::json& args);
nlohmann::json transcribe_entry();

}  // namespace qm_mcp::transcribe_tool
