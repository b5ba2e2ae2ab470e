// The footage tools: what a video or picture of the project shows, worked out on this computer
// and cached per file (shots, camera motion, focus, light, colour, usable ranges, on-screen text
// and tags), a contact sheet of a file's frames, and a word search over the described footage.
// All three only read the project.
#pragma once

#include <array>
#include <atomic>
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

#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/decode/decoded_frame.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::footage {

using qm_core::model::media::MediaRef;
using qm_core::model::project::Project;
using qm_engine::decode::DecodedFrame;

// The module's three tool entries, in list order.
nlohmann::json definitions();
// The answer of one of the three tools; none for every other name.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);

Answer media_describe(ToolHost& host, const nlohmann::json& args);
Answer media_contact_sheet(ToolHost& host, const nlohmann::json& args);
Answer media_search(ToolHost& host, const nlohmann::json& args);

// ---- The description record ----

// Measures of one sampled frame, each 0..1 to three decimals.
struct FrameStats {
  float brightness = 0;
  float contrast = 0;
  float sharpness = 0;
  float motion = 0;
  float colorfulness = 0;
  bool operator==(const FrameStats&) const = default;
};

struct Shot {
  std::int64_t start_us = 0;
  std::int64_t end_us = 0;
  std::string camera;  // still, slow, moving, fast
  std::string focus;   // blurred, soft, sharp
  std::string light;   // black, dark, normal, bright
  std::string colour;  // muted, natural, colourful
  float brightness = 0;
  float sharpness = 0;
  float motion = 0;
  std::vector<std::string> flags;
  std::vector<std::string> colours;
  bool operator==(const Shot&) const = default;
};

// What the on-device reader saw at one moment.
struct IndexLook {
  std::int64_t t = 0;
  std::vector<std::string> text;
  std::vector<std::string> tags;
  bool operator==(const IndexLook&) const = default;
};

enum class VisionStatus : std::uint8_t { done, unavailable, failed };
std::string_view vision_name(VisionStatus status);

using Range = std::array<std::int64_t, 2>;
using Sample = std::pair<std::int64_t, FrameStats>;

struct Description {
  std::uint32_t version = 2;
  std::int64_t length_us = 0;
  std::vector<Shot> shots;
  std::vector<Range> usable;
  std::vector<Sample> samples;
  VisionStatus vision = VisionStatus::unavailable;
  std::vector<IndexLook> looks;
  bool operator==(const Description&) const = default;
};

// Compact JSON with the fields in their declared order, as the cache file holds it.
std::string description_text(const Description& description);
std::expected<Description, std::string> parse_description(std::string_view text);

// ---- Describing and the cache ----

// The description of a video or picture, from the cache when it holds one; else worked out
// and cached. Calls for one file wait for each other; different files run side by side.
std::expected<Description, std::string> describe_media(const MediaRef& media,
                                                       const std::atomic<bool>& cancel);
// cache folder / "media-describe" / FNV-1a of "path|size|mtime" in hex ".json"; none when the
// file's size or time can't be read.
std::optional<std::filesystem::path> describe_cache_path(const std::string& path);
std::filesystem::path describe_cache_dir();
// None when the file is missing, unreadable, damaged or of another version.
std::optional<Description> read_cached_description(
    const std::optional<std::filesystem::path>& path);
bool has_cached_description(const MediaRef& media);

// ---- The analysis steps ----

// The source times sampled: the middles of steps of max(D / 120, 0.5 s); only 0 for a picture.
std::vector<std::int64_t> sample_times(std::int64_t duration, bool picture);
FrameStats frame_stats(const DecodedFrame& frame, const DecodedFrame* previous);
// The sample index ranges [s, e) of the shots: a cut is a change above 0.35 after one below 0.3.
std::vector<std::pair<std::size_t, std::size_t>> shot_spans(std::span<const float> changes);
// The shots of the samples with their words, measures, flags and colours.
std::vector<Shot> shots_of(std::span<const Sample> samples,
                           std::span<const std::vector<std::string>> colours,
                           std::int64_t duration);
// Runs of good samples (lit, sharp, steady) of at least 1 s.
std::vector<Range> usable_ranges(std::span<const Sample> samples, std::int64_t duration);

// ---- Shot answers and footage helpers ----

std::vector<std::string> look_text_in_range(std::span<const IndexLook> looks, std::int64_t start,
                                            std::int64_t end);
std::vector<std::string> look_tags_in_range(std::span<const IndexLook> looks, std::int64_t start,
                                            std::int64_t end);
std::vector<std::string> description_tags(const Description& description);
// How many of the words occur in the look's lower-cased lines and tags.
std::size_t look_match_count(std::span<const std::string> words, const IndexLook& look);
std::string words_said_in_range(const MediaRef& media, std::int64_t start, std::int64_t end);
bool face_in_range(const MediaRef& media, std::int64_t start, std::int64_t end);
bool overlaps_used(std::span<const Range> used, std::int64_t start, std::int64_t end);

// The entry's path when the file is there, else the relink sentence.
std::expected<std::string, std::string> media_file_path(const MediaRef& media);
std::string media_file_name(const MediaRef& media);
std::string missing_file_text(const MediaRef& media);

// The source ranges the timeline's clips play of the media, in clip order.
std::vector<Range> clip_source_ranges(const Project& project, const MediaRef& media);
// The same, sorted by start, then end.
std::vector<Range> used_source_ranges(const Project& project, const MediaRef& media);

nlohmann::json shot_output(const MediaRef& media, std::span<const IndexLook> looks,
                           const Shot& shot, std::span<const Range> used);
// A short view of a video or picture for the listing; none for a sound.
std::optional<nlohmann::json> media_brief(const Project& project, const MediaRef& media);

}  // namespace qm_mcp::footage
