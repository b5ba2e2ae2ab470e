// Recording driven by an agent over the agent link, and the start the scripted capture uses:
// both take their options from the person's settings rather than from the window.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace qm_desktop::app {
class App;
}

namespace qm_desktop::capture {

// The largest recorded width for the "recording.quality" setting's value.
std::uint32_t max_width_for_quality(const nlohmann::json* quality);

// "start", "stop", "pause", "resume", "status" or "sources" with the tool's arguments; the
// answer, or the error text for the tool layer.
std::expected<nlohmann::json, std::string> agent_record(app::App& app, const std::string& action,
                                                        const nlohmann::json& args);

std::expected<void, std::string> start_recording_from_settings(app::App& app,
                                                               const std::string& source,
                                                               std::uint32_t fps,
                                                               bool include_self);

}  // namespace qm_desktop::capture
