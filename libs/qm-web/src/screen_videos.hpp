// Videos shown on a page's screens (a device mockup's `screen`): the off-screen view never starts
// loading a video, so the engine decodes the frames a render needs and the page shows them as
// pictures, one per frame.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm_web {

// The names of the cached videos a page refers to under "code/pictures/" (mp4, mov, m4v, webm),
// each once, in the order they first appear.
std::vector<std::string> screen_video_names(std::string_view page);

// For each such video in `pictures`, its frames at 0, 1/fps, ... for `frames` frames (the last
// frame held past the video's end), at most 960 pixels on the longer side, written as PNG files
// "screen/<n>/<index>.png" in `folder`; the page gets `window.qmScreenFrames` in front, from a
// video's name to {"fps", "frames": [addresses]} (a held frame repeats its address). A video that
// can't be read is left out, and the page shows its own stand-in. A page without videos comes
// back as it is.
std::string with_screen_videos(std::string page, const std::filesystem::path& folder,
                               const std::filesystem::path& pictures, std::uint32_t fps,
                               std::uint32_t frames);

}  // namespace qm_web
