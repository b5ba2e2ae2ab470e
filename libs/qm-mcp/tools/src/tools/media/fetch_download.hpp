// Downloads through the program's one HTTP client (public addresses only): pictures and videos
// for `media_fetch` (one file per address, kept in the downloads folder) and links to GIF, WebP
// and MP4 files (named after the link, with progress and a cancel flag); and plain file
// downloads with byte counts by a prepared `curl` command.
//
// Every download is written under a temporary name and renamed into place only once it is
// complete and its first bytes say what it is, so no half-written file ever sits under the
// final name. The client follows no redirect itself: each new address is judged by the same
// rules as the first before it is asked for.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/mcp/tools/media/link_download.hpp"

namespace qm_mcp::fetch {

// The folder `media_fetch` keeps its downloads in: "Downloads" in the program's videos folder.
std::filesystem::path downloads_folder();

// The saved file's path for an https picture or video address, or the error text. The address
// is used exactly as given. A file saved for the same address before is answered at once.
std::expected<std::string, std::string> media_fetch_download(std::string_view address);

// One https address downloaded to `output` under the same rules as `media_fetch_download`
// (judged, looked up and pinned, each redirect judged before it is followed, the same limits),
// replacing what is there only once complete; the error text otherwise.
std::expected<void, std::string> checked_download(std::string_view address,
                                                  const std::filesystem::path& output);

// Whether the file starts like a GIF, WebP or MP4 (QuickTime) file.
bool has_media_signature(const std::filesystem::path& file);

namespace testing {
// Test servers on this computer stand in for public ones: each name is looked up as `judged`
// and connected to at `reached`. Only test programs call this.
void serve_names(const std::vector<std::string>& names, const std::string& judged,
                 const std::string& reached);
}  // namespace testing

}  // namespace qm_mcp::fetch
