// How long scenes last, where their cuts land on the music's beats, which cuts get a sound, and
// the small readers of the music tool's answer.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm_core::catalog::presets {
struct PresetEntry;
}

namespace qm_mcp::choose::scenes {

// Seconds a catalogue item needs on screen for the words of `fill` to be read.
double reading_seconds(const qm_core::catalog::presets::PresetEntry& item,
                       const nlohmann::json* fill);

// The video length the text asks for ("a 30 second video", "30s", "30-sec"), if any.
std::optional<double> seconds_in_brief(std::string_view text);

// The cuts (cut i lies between scene i and i + 1) that get a sound effect.
std::vector<std::size_t> sound_cut_indices(const nlohmann::json& scenes, std::size_t count,
                                           double total_seconds);

// The beat nearest to `t` (the earlier of two equally near) when it lies within 0.35 s of it;
// else `t`.
double snap_to_beat(const std::vector<double>& beats, double t);

// The entry at `seed` modulo the list's length; the list is not empty.
std::string pick_by_seed(const std::vector<std::string>& list, std::uint64_t seed);

// An array of numbers, in order; anything else is an error.
std::expected<std::vector<double>, std::string> number_list(const nlohmann::json& value);

// The text read as one JSON value; none when it isn't one.
std::optional<nlohmann::json> json_from_text(std::string_view text);

}  // namespace qm_mcp::choose::scenes
