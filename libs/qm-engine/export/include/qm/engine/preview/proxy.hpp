// Proxy footage for the preview: footage copied at most 1280x720 (720x1280 upright) with its
// rotation, for the proxy job of the desktop, which names the file it is written to and decides
// what becomes of it. Exports never use proxies.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace qm_engine::preview {

enum class ProxyStatus : std::uint8_t { Written, Cancelled };

// `progress` gets 0..1 as the copy goes; `keep_going` is asked between frames. The failure
// texts are those of encode::write_proxy ("ffmpeg: …", "decode: …", "no H.264 encoder").
std::expected<ProxyStatus, std::string> make_proxy(const std::filesystem::path& source,
                                                   const std::filesystem::path& output,
                                                   bool hardware_decoding,
                                                   const std::function<void(double)>& progress,
                                                   const std::function<bool()>& keep_going);

}  // namespace qm_engine::preview
