// The voice-over: a microphone recording made while the person watches the timeline, written
// as "Voiceover <ms>.wav" into the open project's media folder, with a live level, and at stop
// put on the microphone track where it began, as one undo step.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/app_error.hpp"

namespace qm_desktop::app {
class App;
}

namespace qm_desktop::capture {

std::expected<void, base::AppError> voiceover_start(app::App& app, std::int64_t at_us);
// Ends the voice-over and hands `add_media` the "media_add" arguments that put the file on the
// microphone track at its start ({"path", "track", "start"}); its error text fails the stop.
using AddMedia = std::function<std::expected<void, std::string>(const nlohmann::json&)>;
std::expected<void, base::AppError> voiceover_finish(const AddMedia& add_media);

// The level throttle: whether a level measured at `now_ms` is sent after one sent at
// `last_sent_ms` (at most one each 50 ms; the first always).
bool voiceover_level_due(std::int64_t now_ms, std::int64_t last_sent_ms);

}  // namespace qm_desktop::capture
