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

namespace qm_mcp::transcribe_tool {

struct Targets {
  std::vector<std::pair<qm_core::MediaId, std::string>> media;  // id and file path, in order
  std::size_t speech_recordings = 0;  // listed recordings that have sound
};

// The media to transcribe: the one named by `media_id`, else the recordings of the screen,
// camera, microphone and system-audio tracks in order of first use that have sound (and, unless
// `all`, no transcript yet).
Targets transcribe_targets(const qm_core::model::project::Project& project, const std::string* media_id, bool all);

Answer transcribe(ToolHost& host, const nlohmann::json& args);
nlohmann::json transcribe_entry();

}  // namespace qm_mcp::transcribe_tool
