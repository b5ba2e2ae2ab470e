// Footage copied for the preview: footage larger than 1280x720 written at most that large, as
// intra-only JPEG frames in an MP4 with the footage's rotation, through "<destination>.part"
// renamed into place only when complete.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace qm_engine::encode {

enum class ProxyOutcome : std::uint8_t { Written, NotNeeded, Cancelled };

// `progress` gets 0..1 for every frame (0 when the length is unknown); `keep_going` is asked
// before each frame. Failure texts say which step failed.
std::expected<ProxyOutcome, std::string> write_proxy(const std::filesystem::path& source,
                                                     const std::filesystem::path& destination,
                                                     const std::function<void(double)>& progress,
                                                     const std::function<bool()>& keep_going);

}  // namespace qm_engine::encode
