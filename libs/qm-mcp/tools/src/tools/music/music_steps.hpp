// The music module's own steps and values: what the tools share among themselves and with
// their tests, but nothing outside the module calls.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/project/timeline.hpp"
#include "qm/mcp/tools/tool_host.hpp"
#include "tools/cloud/sound_generation.hpp"

namespace qm_core::edit {
class Document;
}

namespace qm_mcp::music {

// Three weeks: a track used this long ago or less is held back.
inline constexpr std::uint64_t kRecencyWindow = 1'814'400;

// Whole seconds since the Unix epoch; 0 before it.
std::uint64_t now_seconds();
// now − then, 0 when then is later.
std::uint64_t seconds_since(std::uint64_t then, std::uint64_t now);

// 64-bit FNV-1a of the id, started from the offset basis XOR the minute.
std::uint64_t shuffle_key(std::string_view id, std::uint64_t minute);

// The value as two-space indented JSON in one text block.
Answer pretty(const nlohmann::json& value);

// round(µs / 10,000) / 100, halves away from zero.
double centi_seconds(std::int64_t us);

// ---- Placement ----

struct Placement {
  qm_core::model::media::MediaRef media{};
  std::int64_t start = 0;
  std::optional<std::int64_t> duration{};
  double volume = 0.8;
  bool is_loop = false;
  std::optional<std::int64_t> fade_out{};
  std::int64_t fade_in = 0;
  float duck = 0.6f;
  std::string label{};
  // The clip's own label: a built-in track's title (its file is named by its id). A file of the
  // person's has none, so the timeline shows the file's name.
  std::optional<std::string> clip_label{};
};

// The placement the arguments ask for; a length, level, fade or duck outside its range is refused
// with the range.
std::expected<Placement, std::string> read_placement(const qm_core::model::media::MediaRef& media,
                                                     const nlohmann::json& args,
                                                     const std::string& label);
// The argument check of `read_placement` alone, for refusing before any work.
std::expected<void, std::string> check_placement_args(const nlohmann::json& args);
// Imports, adds, loops, trims, fades and ducks under one merge key; the answer object.
Answer place_step(qm_core::edit::Document& document, const Placement& placement);

// ---- Beats ----

// 4 × round(60,000,000 / max(bpm, 1)) µs, saturating; 0 for a tempo that is not a number.
std::int64_t bar_length(float bpm);

// The beat object of the clip with that id text, or "no clip with that id".
Answer clip_beats_step(const qm_core::model::project::Project& project, const std::string& id);

struct ClipSound {
  std::string path{};
  qm_core::MediaId media_id{};
  bool looped = false;
};
std::expected<ClipSound, std::string> clip_sound(const qm_core::model::project::Project& project,
                                                 const std::string& id);

// Lines the edit up with the first music clip; the answer object.
Answer edit_to_beats_step(qm_core::edit::Document& document);

// ---- Finding a steady beat ----

// Interleaved stereo 48 kHz samples; `looped`: the sound repeats seamlessly.
std::optional<qm_core::model::media::BeatGrid> detect_samples(std::span<const float> samples,
                                                              bool looped);
std::optional<qm_core::model::media::BeatGrid> detect_file(const std::string& path, bool looped);
// The clips heard together as they play on the timeline, over their joint span.
std::optional<qm_core::model::timeline::TimelineBeat> detect_in_clips(
    const qm_core::model::project::Project& project, std::span<const qm_core::ClipId> clips);

// ---- Generated music ----

using cloud::has_provider_key;

Answer music_generate(ToolHost& host, const nlohmann::json& args);
// The length asked for: `seconds` when a number, else the project's when over 3 s, else 20;
// kept to 3–300.
float generate_seconds(const nlohmann::json& args, std::int64_t project_us);

}  // namespace qm_mcp::music
