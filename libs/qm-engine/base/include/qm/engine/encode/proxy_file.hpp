// Footage copied for the preview: the video alone, scaled to fit 1280x720 (720x1280 upright,
// never enlarged), keeping its rotation, in an MP4 written with the first encoder of
// "h264_vaapi", "h264_nvenc", "h264_vulkan", "libvpx-vp9" that opens. The source is read on a
// thread of its own ("qm-proxy-read") and scaled on another ("qm-proxy-shrink"), four frames at
// most waiting between each pair.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace qm_engine::encode {

// The proxy's sides for a source of w x h: a factor of min(1280 / longer side, 720 / shorter
// side, 1), each side even (half away from zero) and at least 2.
std::pair<std::uint32_t, std::uint32_t> proxy_size(std::uint32_t width, std::uint32_t height);

// Writes the proxy into `output` (the job's part file, left there for the caller to check and
// rename), from the stages of proxy_stages.hpp, at the source's whole frame rate (30 when it has
// none). `progress` gets 0..1 after every frame; `keep_going` is asked between frames. Failure
// texts: "ffmpeg: …" (opening, scaling, encoding or writing), "decode: …" (reading the source;
// "decode: no video stream" when it ends before a frame), "no H.264 encoder" (none opened),
// "cancelled".
std::expected<void, std::string> write_proxy(const std::filesystem::path& source,
                                             const std::filesystem::path& output,
                                             bool hardware_decoding,
                                             const std::function<void(double)>& progress,
                                             const std::function<bool()>& keep_going);

}  // namespace qm_engine::encode
