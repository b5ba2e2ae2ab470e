// Small decisions of the scene builder: list items of a blank, the scene that gets the camera
// push-in, the split of a before/after item, and whether an extra's text collides with its
// scene's words.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/media/media.hpp"

namespace qm_mcp::choose::scenes {

// Parts of text split at line feeds and commas, or the text elements of an array; each trimmed,
// empty ones dropped; nothing for any other value.
std::vector<std::string> split_items(std::string_view text);
std::vector<std::string> json_items_of(const nlohmann::json& value);

// The middle scene (never the first or the last) that gets the push-in: the first "steps",
// else "feature", else "proof", else the second; none below three scenes.
std::optional<std::size_t> push_in_scene(const nlohmann::json& scenes);

// "vertical" or "horizontal" from the shape of the media that "after" (else "before") names.
std::optional<std::string> before_after_direction(
    const std::vector<qm_core::model::media::MediaRef>& media, const nlohmann::json& fill);

// Whether a clip of `moving`, shifted down by `dy`, overlaps a clip of `others` showing words.
bool text_overlaps(const std::vector<qm_core::model::clip::Clip>& moving,
                   const std::vector<qm_core::model::clip::Clip>& others, float dy);

}  // namespace qm_mcp::choose::scenes
