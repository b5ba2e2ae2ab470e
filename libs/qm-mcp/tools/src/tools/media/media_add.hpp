// `media_add`: a file onto the timeline in one step (imported and placed as one undo step), or
// into existing layers in place of their picture.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/model/media/media.hpp"

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::media_tools {

Answer media_add(ToolHost& host, const nlohmann::json& args);
nlohmann::json media_add_entry();

// The project's own entry for the same file as the candidate, else the candidate.
std::expected<qm_core::model::media::MediaRef, std::string> existing_media_or_new(
    ToolHost& host, qm_core::model::media::MediaRef candidate);
// Where an artboard sits on the canvas, in canvas fractions {x, y, width, height}: at its own
// size or smaller, proportions kept, centred; the whole canvas when any side is 1 or less.
std::array<float, 4> fit_artboard(float canvas_width, float canvas_height, float artboard_width,
                                  float artboard_height);
// clip_add_code of a "rive-player" layer that has no "rect": the rectangle that fits the Rive
// file's artboard (vars.artboard, else its first) into the open project's canvas. Anything that
// can't be read leaves the arguments as they were.
void place_rive_player(ToolHost& host, nlohmann::json& args);

// "start" in microseconds: a JSON integer within the signed 64-bit range, else 0.
std::int64_t start_argument(const nlohmann::json& args);

}  // namespace qm_mcp::media_tools
