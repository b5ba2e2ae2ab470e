// Which AI media services are set up: stock media (a Pexels key), picture extension (Stability AI,
// Gemini) and video generation (Runway), with the facts of each Runway video model. The window
// shows it; it reads the provider keys and nothing of the project.
#pragma once

#include <nlohmann/json.hpp>

namespace qm_mcp::generate {

// {"stock": bool, "extend": ["stability", "gemini"] (those with a key), "animate": bool,
//  "models": [{"id", "seconds": [shortest, longest], "credits_5s", "last_frame", "needs_prompt"}]}
nlohmann::json ai_media_status();

}  // namespace qm_mcp::generate
