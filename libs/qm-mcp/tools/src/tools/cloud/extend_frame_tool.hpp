// `clip_extend_frame`: the canvas round a clip that doesn't cover it is painted by Stability AI
// or Gemini from the clip's own picture, and the result sits on a new images lane just behind
// the clip for its time, as one undo step "Extend background".
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"
#include "tools/cloud/generate_steps.hpp"

namespace qm_mcp::generate {

// Where the clip's picture lies on the canvas and what part of the picture shows, in canvas
// pixels and picture fractions.
struct ExtendLayout {
  float x = 0, y = 0, width = 0, height = 0;                  // the picture box
  float crop_x = 0, crop_y = 0, crop_w = 1, crop_h = 1;       // of the picture
  bool fills_canvas = false;
  std::uint32_t sent_width = 0, sent_height = 0;             // the picture as sent
  std::uint32_t left = 0, right = 0, top = 0, bottom = 0;    // margins to paint
};
ExtendLayout extend_layout(const ClipSnapshot& snapshot);

Answer clip_extend_frame(ToolHost& host, const nlohmann::json& args);
nlohmann::json clip_extend_frame_entry();

}  // namespace qm_mcp::generate
