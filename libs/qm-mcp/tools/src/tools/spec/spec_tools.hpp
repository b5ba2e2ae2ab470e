// The spec module: a whole video described as one JSON object and built in one call
// (project_apply), three specs to start from (project_examples), and the open project written
// back in the same form (project_spec).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/core/model/media/media.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_core::edit {
class Document;
}

namespace qm_mcp::spec {

// The path text of a media layer as written → the media entry its clips use.
using MediaMap = std::map<std::string, qm_core::model::media::MediaRef>;

// Before the project is touched: every media layer's file found and probed, and matched with the
// project's own entry for the same file when it has one. Errors name the layer.
std::expected<MediaMap, std::string> media_prepass(ToolHost& host, const nlohmann::json& spec);

// Builds the spec into the document, every command folded into one undo step, and answers
// {ok, scenes, layers, duration_us, undo}. On failure the error names the failing part; what was
// applied before it is left for the caller to take back.
Answer build_spec(qm_core::edit::Document& document, const nlohmann::json& spec,
                  const MediaMap& media);

// The three sample specs, parsed afresh on each call.
nlohmann::json examples();

// The module's tool entries: project_apply, project_examples, project_spec.
nlohmann::json definitions();
// The module's answer for its three names; none for any other.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);

}  // namespace qm_mcp::spec
