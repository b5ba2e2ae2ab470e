// Item tests and readers that the tool modules walk their lists with: a brand kit
// folder by name, a clip among wanted ids, music by mood, sound effects by group and query, mask
// keys outside a tracked span, and the text blocks and named tools of an assistant's lists.
// None keeps state, writes files or reports an error: an item that can't be read doesn't pass.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/mask/mask.hpp"

namespace qm_mcp::items {

// The folder entry's path and its parsed "brand.json" when that file's "name" equals the wanted
// name with ASCII letters folded (other bytes exact, nothing trimmed); none otherwise.
std::optional<std::pair<std::filesystem::path, nlohmann::json>> brand_kit_dir_named(
    std::string_view wanted,
    const std::expected<std::filesystem::directory_entry, std::error_code>& entry);

// The clip's id text equals one of the wanted texts byte for byte.
bool clip_id_listed(std::span<const std::string> wanted, const qm_core::model::clip::Clip& clip);

// No mood, or the lower-cased label holds it, or one of the tags (as they are) holds it.
bool music_matches_mood(const std::optional<std::string>& mood, std::string_view label,
                        std::span<const std::string> tags);
// A synthesized effect: the group equals the filter; "<id> <label>" lower-cased holds the query.
bool sound_effect_matches(const std::optional<std::string>& group,
                          const std::optional<std::string>& query, std::string_view id,
                          std::string_view label, std::string_view effect_group);
// A recorded catalogue sound: the same, with its name for the id and "ui" for no group.
bool recorded_sound_matches(const std::optional<std::string>& group,
                            const std::optional<std::string>& query, std::string_view name,
                            std::string_view label, const std::optional<std::string>& sound_group);

// A key of the tracked path's point count lying strictly before the earliest or after the
// latest tracked time, except on a side the run tracked toward and lost.
struct TrackedSpan {
  std::size_t points = 0;
  std::int64_t earliest = 0;
  std::int64_t latest = 0;
  bool backward = true;
  bool forward = true;
  bool lost = false;
};
bool mask_key_outside_track(const TrackedSpan& span, const qm_core::model::mask::MaskKey& key);

// Copies of the values whose "type" is the string "text", in order.
std::vector<nlohmann::json> text_blocks(std::span<const nlohmann::json> blocks);
// Copies of the values whose "name" (the empty text when not a string) is one of the wanted.
std::vector<nlohmann::json> tools_named(std::span<const nlohmann::json> tools,
                                        std::span<const std::string> wanted);

}  // namespace qm_mcp::items
