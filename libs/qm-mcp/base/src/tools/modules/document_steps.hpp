// Small steps the tool modules (spec building, folder import, mixing, effects, design import,
// scene choosing) run on the open document or share between them.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/ids.hpp"

namespace qm_core::edit {
class Document;
}
namespace qm_core::model::clip {
struct Clip;
}
namespace qm_core::model::project {
struct Project;
}

namespace qm_mcp::spec {

// One spec build: all its commands fold into one undo step under the merge key.
struct SpecCommandContext {
  std::string merge_key;
  std::uint64_t applied = 0;
};

// Applies one raw edit command of a spec; the ids of the clips it added, in timeline order.
// Errors name the place and the command: "<place> (<name>): <message>".
std::expected<std::vector<qm_core::ClipId>, std::string> apply_spec_command(
    SpecCommandContext& context, qm_core::edit::Document& document, const nlohmann::json& command,
    std::string_view place);

}  // namespace qm_mcp::spec

namespace qm_mcp::mixing {

// The clip's integrated loudness in LUFS; none when it has no sound.
using LoudnessMeter = std::function<std::optional<double>(const qm_core::model::clip::Clip&)>;

// One `clip_set_volume` and one report entry {clip, kind, was_lufs, volume} per clip that can be
// measured and whose volume isn't keyed; the factor 10^((target − measured) / 20) held to 0..2.
void match_loudness_pass(const qm_core::edit::Document& document,
                         const std::vector<qm_core::ClipId>& clips, double target_lufs,
                         std::string_view kind, const LoudnessMeter& meter,
                         std::vector<qm_core::commands::CommandCall>& commands,
                         nlohmann::json& report);

}  // namespace qm_mcp::mixing

namespace qm_mcp::effects {

// Whether the clip effect needs its clip's background removed and the clip hasn't that yet.
bool needs_background_removal(const qm_core::edit::Document& document,
                              const qm_core::EffectId& effect, const qm_core::ClipId& clip);

// {"error": text}
nlohmann::json error_object(std::string_view text);

}  // namespace qm_mcp::effects

namespace qm_mcp::figma {

// Clip id text to media id text, for every clip with a media item.
std::unordered_map<std::string, std::string> clip_media_ids(
    const std::vector<qm_core::model::clip::Clip>& clips);

}  // namespace qm_mcp::figma

namespace qm_mcp::choose {

// The members holding text that isn't blank (kept untrimmed); other members are left out.
std::unordered_map<std::string, std::string> fill_texts(const nlohmann::json& object);

}  // namespace qm_mcp::choose

namespace qm_mcp::import_folder {

// By the bytes of the file names (a shorter name first on a common prefix).
bool by_file_name(const std::filesystem::path& a, const std::filesystem::path& b);
// By the lower-case forms, byte by byte.
bool by_lowercase_text(std::string_view a, std::string_view b);

}  // namespace qm_mcp::import_folder

namespace qm_mcp::music {

// 64-bit FNV-1a of the key's bytes, started from the offset basis xor the seed.
std::uint64_t seeded_hash(std::string_view key, std::uint64_t seed);
// By group, then within a group by the seeded hash of the key: one seed, one stable order.
bool by_group_then_hash(std::string_view group_a, std::string_view key_a, std::string_view group_b,
                        std::string_view key_b, std::uint64_t seed);

}  // namespace qm_mcp::music

namespace qm_mcp::spec {

// The open project as a spec: {aspect, background, duration_us, fps, layers, layouts}, every
// clip with a spec layer type written flat as a top-level layer with its absolute timing. A
// place, opacity or turn that isn't a finite number is refused and nothing is answered.
std::expected<nlohmann::json, std::string> project_as_spec(const qm_core::edit::Document& document);

// "9:16", "1:1" and "4:5" by name; every other shape, custom ratios too, reads as "16:9".
std::string aspect_name(const qm_core::model::project::Project& project);

// One clip's spec layer; none for a clip no spec layer type describes.
std::expected<std::optional<nlohmann::json>, std::string> spec_layer(
    const qm_core::model::project::Project& project, const qm_core::model::clip::Clip& clip);

}  // namespace qm_mcp::spec
