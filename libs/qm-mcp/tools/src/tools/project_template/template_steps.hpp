// The steps the lesson and promo builders run per scene, word or clip: list blanks given as
// text, the check's scene summaries, the default music, the template's use recorded after a
// build, the joining word a long headline breaks at, keyframe keys and clip id texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/catalog/template_records.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_core::model::clip {
struct Clip;
}

namespace qm_mcp::project_template {

namespace tpl = qm_core::catalog::project_template;

// A list blank: text split at every newline and comma, each piece trimmed of Unicode white
// space and empty ones dropped; an array's strings in order; anything else nothing.
std::vector<std::string> split_list_text(const nlohmann::json& value);

// The name of the template's first scene with the entry's "role", else that role.
std::string lesson_scene_name(const tpl::ProjectTemplate& t, const nlohmann::json& entry);

// One {"scene", "shot", "says", "seconds"} per (scene, seconds) pair, as many as the shorter
// list: the scene by the template's name for its role, the shot by its catalogue item's name,
// the seconds to one decimal (null when not finite).
nlohmann::json lesson_scene_summaries(const nlohmann::json& scenes, std::span<const double> seconds,
                                      const tpl::ProjectTemplate& t);

// The music a lesson takes when its template lists none.
std::string lesson_default_music();

// After scenes_build answered `result`: its report (the first text block read as JSON, null
// when it isn't), with the template's use recorded on the project as one edit unless the
// report says "ok": false; the error's text when recording fails.
std::expected<nlohmann::json, std::string> record_template_use(
    const nlohmann::json& result, const tpl::ProjectTemplate& t, std::uint64_t seed,
    const std::string& brief, const tpl::TemplateFill& fill, ToolHost& host);

struct JoiningWord {
  std::size_t distance;
  std::size_t index;
};
// The joining word ("to", "so", "in", "and", "for", "with", "that", "from", "without", any
// case) of words[from, to) nearest `target`, replacing `best` only when strictly nearer.
JoiningWord nearest_joining_word(std::span<const std::string> words, std::size_t from,
                                 std::size_t to, std::size_t target, JoiningWord best);

// Each clip's id as its 36-character text, in order.
std::vector<std::string> clip_id_texts(std::span<const qm_core::model::clip::Clip> clips);

}  // namespace qm_mcp::project_template

namespace qm_mcp::template_promo {

struct KeySpec;
// {"time", "value" (null when not finite), "easing"} per key, in order: a keyframe_set's "keys".
nlohmann::json keyframe_keys_json(std::span<const KeySpec> keys);

}  // namespace qm_mcp::template_promo
