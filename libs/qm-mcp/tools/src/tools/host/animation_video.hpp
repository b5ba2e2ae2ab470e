// Large animations are read through a video made of them. A tool about to read one makes that
// video first, on its call's own thread, so the client hears how far it has got and can cancel
// it, instead of a reader making it unseen on its first frame.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace qm_mcp::animation_video {

// What a cancelled making answers: nothing of the video is left.
inline constexpr std::string_view cancelled_text =
    "cancelled while an animation was being turned into a video";

// Makes the video of `path` when it is a large animation whose video isn't made yet, telling
// the call's progress as (base + frames done, base + frames) and stopping when the call is
// cancelled; `base` then grows by the animation's frames, so several in a row keep counting up.
// Anything else (no animation, a video already made, a making that fails) goes on: the reader
// falls back to the picture itself, as it would.
std::expected<void, std::string> make_for_call(const std::string& path, std::uint64_t& base);
// The same for one animation read on its own: progress counts from 0.
std::expected<void, std::string> make_for_call(const std::string& path);

}  // namespace qm_mcp::animation_video
