// Proxy footage for the preview: footage larger than 1280x720 copied at most that large, as
// intra-only JPEG frames (cheap to seek and decode while scrubbing), keeping the footage's
// rotation. Written as "<destination>.part" and renamed into place only when complete, so a
// stopped or killed job never leaves a file that looks whole. Exports never use proxies.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace qm_engine::preview {

enum class ProxyStatus : std::uint8_t { Written, NotNeeded, Cancelled };

// `progress` gets 0..1 as the copy goes; `keep_going` is asked between frames.
std::expected<ProxyStatus, std::string> make_proxy(const std::filesystem::path& source,
                                                   const std::filesystem::path& destination,
                                                   const std::function<void(double)>& progress,
                                                   const std::function<bool()>& keep_going);

}  // namespace qm_engine::preview
