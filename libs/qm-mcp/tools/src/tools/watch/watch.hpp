// The watch-and-listen tools: a rendered preview of a timeline range or of a source file with a
// labelled frame sheet and a report, a measurement of the real mix, and a sound auditioned
// before it is added. All four only read the project; they write previews into a cache folder.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/tool_host.hpp"
#include "tools/watch/measure.hpp"

namespace qm_mcp::watch {

using qm_core::model::clip::Clip;
using qm_core::model::clip::TrackKind;
using qm_core::model::project::Project;

// The module's four tool entries, in list order.
nlohmann::json definitions();
// The answer of one of the four tools; none for every other name.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);

Answer preview_range(ToolHost& host, const nlohmann::json& args);
Answer media_preview(ToolHost& host, const nlohmann::json& args);
Answer audio_analyze(ToolHost& host, const nlohmann::json& args);
Answer audio_audition(ToolHost& host, const nlohmann::json& args);

// ---- Shared operations ----

// A whole copy of the open project: the host's text, or "No project is open." without one.
std::expected<Project, std::string> open_project_copy(ToolHost& host);

// "media {id} not found: see … for ids", naming the listing the server offers.
std::string media_not_found(std::string_view id);

// `name`_us (integer µs), else `name`_s (seconds), else `name` (integer µs); none when absent.
std::optional<std::int64_t> time_argument(const nlohmann::json& args, std::string_view name);

struct TimeRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::optional<std::string> note{};  // set when the range was cut to the longest span
};

// The range the arguments ask for, completed by the defaults, held to the total and the span.
std::expected<TimeRange, std::string> read_time_range(const nlohmann::json& args,
                                                      std::int64_t total,
                                                      std::int64_t default_start,
                                                      std::int64_t default_end,
                                                      std::int64_t max_span);

// The cuts of picture clips strictly inside (start, end), one entry each.
nlohmann::json cut_list(const Project& project, std::int64_t start, std::int64_t end);

nlohmann::json mix_json(const MixMeasurement& m);
// The same with the silences and onsets moved by `offset`.
nlohmann::json mix_json_shifted(std::int64_t offset, const MixMeasurement& m);

void push_content(nlohmann::json& content, nlohmann::json value);

std::string track_kind_name(TrackKind track);
// The label, else the first 48 characters of the clip's text (with "…" when cut).
std::string clip_display_name(const Clip& clip);

// ---- Steps over the project's clips ----

bool is_picture_track(TrackKind track);
bool is_sound_track(TrackKind track);

std::vector<std::string> clips_ending_at(std::span<const Clip> clips, std::int64_t t);
std::vector<std::string> clips_starting_at(std::span<const Clip> clips, std::int64_t t);

struct TrackEntry {
  std::int64_t start = 0;
  std::int64_t end = 0;
  const Clip* clip = nullptr;
};
std::vector<TrackEntry> track_clips_in_range(std::span<const Clip* const> clips, TrackKind track,
                                             std::int64_t start, std::int64_t end);
// The ids of the entries starting in [t, t + 150 ms).
std::vector<std::string> stacked_effect_ids(std::span<const TrackEntry> after, std::int64_t t);

std::vector<std::int64_t> json_at_us_times(const nlohmann::json& values);
std::vector<std::int64_t> frames_around_cuts(std::span<const std::int64_t> cuts, std::size_t k,
                                             std::int64_t gap, std::int64_t start,
                                             std::int64_t end);
nlohmann::json sound_starts(std::span<const Clip> clips, std::int64_t start, std::int64_t end);
std::vector<const Clip*> clips_in_range(std::span<const Clip> clips, std::int64_t start,
                                        std::int64_t end);
std::vector<std::int64_t> even_frame_times(std::int64_t s, std::int64_t e, std::int64_t n,
                                           std::int64_t a, std::int64_t b);
std::vector<std::int64_t> shift_json_times(const nlohmann::json& values, std::int64_t d);

// ---- Report rows ----

nlohmann::json cut_rows(std::span<const std::int64_t> cuts, std::span<const Clip> clips);
nlohmann::json cut_onset_rows(std::span<const std::int64_t> cuts,
                              std::span<const std::int64_t> onsets);
nlohmann::json clip_rows(std::span<const Clip* const> clips, std::size_t limit);
// The first `count` characters, each ASCII letter, digit or "-" kept and any other made "_".
std::string audition_name_chars(std::string_view name, std::size_t count);
// "at_s": µs to seconds with two decimals, halves away from zero.
double centi_seconds(std::int64_t us);

// ---- The preview folder and the preview render ----

// (modification time, path) of the .mp4 and .wav files of a folder, in listing order.
std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> preview_files(
    const std::filesystem::path& folder);
// Removes the oldest previews so that at most 15 remain.
void prune_previews(const std::filesystem::path& folder);
// The cache folder's "agent-previews", made and pruned.
std::filesystem::path agent_previews_dir();

struct PreviewVideo {
  std::filesystem::path path;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// 480 on the short side, the long side by the aspect, made even.
std::pair<std::uint32_t, std::uint32_t> preview_size(const qm_core::model::project::Aspect& aspect);
std::uint64_t preview_bitrate(std::uint32_t width, std::uint32_t height);
std::expected<PreviewVideo, std::string> render_preview_video(const Project& project,
                                                              std::int64_t start, std::int64_t end,
                                                              std::string_view stem);

// The path as report text; none when it is not valid UTF-8.
std::optional<std::string> path_text(const std::filesystem::path& path);

}  // namespace qm_mcp::watch
