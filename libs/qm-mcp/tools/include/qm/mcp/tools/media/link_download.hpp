// Links to GIF, WebP and MP4 files downloaded into a folder, under the tool server's address
// rules (https only; no loopback, private or link-local address, each redirect judged before it
// is followed), with progress and a cancel flag. The desktop's link downloads come here too.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qm_mcp::fetch {

struct LinkFetchError {
  enum class Kind { NotMediaLink, Failed, NotMedia, Cancelled };
  Kind kind = Kind::Failed;
  std::string message{};  // Failed only
  bool operator==(const LinkFetchError&) const = default;
};
std::string link_error_text(const LinkFetchError& error);

// An https link to a GIF, MP4 or WebP file that may be fetched, judged on the text as typed.
bool is_media_link(std::string_view text);

// "media" in the project's folder; else "Downloads" in the program's videos folder.
std::filesystem::path link_download_folder(const std::optional<std::filesystem::path>& project);

// Downloads a link to a GIF, WebP or MP4 file into the folder and answers the saved path. The
// progress sink is called on this thread with fractions 0 to 1; setting `cancel` stops the
// download. Nothing stays behind under a partial name.
std::expected<std::filesystem::path, LinkFetchError> download_media_link(
    std::string_view link, const std::filesystem::path& folder, const std::atomic<bool>& cancel,
    const std::function<void(float)>& progress);

}  // namespace qm_mcp::fetch
