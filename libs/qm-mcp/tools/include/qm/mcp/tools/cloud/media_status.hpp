// Which AI media services are set up: stock media (a Pexels key), picture extension (Stability AI,
// Gemini) and video generation (Runway), with the facts of each Runway video model. The window
// shows it; it reads the provider keys and nothing of the project.
#pragma once

#include <functional>

#include <nlohmann/json.hpp>

#include "qm/ai/keys.hpp"

namespace qm_mcp::generate {

// {"stock": bool, "extend": ["stability", "gemini"] (those with a key), "animate": bool,
//  "models": [{"id", "seconds": [shortest, longest], "credits_5s", "last_frame", "needs_prompt"}]}
nlohmann::json ai_media_status();
// The same with keys looked up by the caller (the window through its own key store).
nlohmann::json ai_media_status(const std::function<bool(qm_ai::keys::ProviderId)>& has_key);

}  // namespace qm_mcp::generate
