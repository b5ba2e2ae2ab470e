// A brand character as a small moving tile: the character's page captured at 12 frames a second
// for 4 s, 256 pixels on its longer side, trimmed to what it draws (one box for every frame) and
// kept in the cache's "character-tiles" under a key made from the page and the size, so a second
// call finds the frames at once. One character renders at a time.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm_desktop::character_tiles {

inline constexpr std::uint32_t kFps = 12;
inline constexpr std::uint32_t kFrames = 48;

// What a render asks of the page capture: the page, the folder its PNG frames ("00000.png" ...)
// go into, their size, the frame rate and count.
struct CaptureRequest {
  std::string page;
  std::filesystem::path folder;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps = kFps;
  std::uint32_t frames = kFrames;
};
// Renders and waits; the error text otherwise ("rendering took too long", the capture's own).
using Capture = std::function<std::expected<void, std::string>(const CaptureRequest&)>;

// The tile size for a description of the file ({"artboards": [{"width", "height"}, ...]}): the
// first artboard whose sides are both numbers above 1, scaled to 256 on its longer side (each
// side at least 2); 256 x 256 without one.
std::pair<std::uint32_t, std::uint32_t> tile_size(const nlohmann::json& description);

// SipHash-1-3 (zero keys) of the page, 0xFF, width, height, 12 and 48 (four bytes each, least
// significant first) and 1.
std::uint64_t tiles_key(std::string_view page, std::uint32_t width, std::uint32_t height);

// The sorted paths of the folder's ".png" files when there are exactly 48 of them.
std::optional<std::vector<std::string>> cached_frames(const std::filesystem::path& folder);

// Trims the 48 frames of `folder` in place to the box of every pixel with alpha above 7 in any
// frame, widened by 2 pixels on each side and kept inside the frame.
std::expected<void, std::string> trim_frames(const std::filesystem::path& folder);

// The 48 frame paths of the character file at `path`, rendered through `capture` when the cache
// folder's "character-tiles" doesn't hold them yet. The file is imported into the code layers'
// folder, where the frames are staged ("the code layer cache isn't set" without one).
std::expected<std::vector<std::string>, std::string> render_frames(
    const std::string& path, const std::filesystem::path& cache_folder, const Capture& capture);

}  // namespace qm_desktop::character_tiles
