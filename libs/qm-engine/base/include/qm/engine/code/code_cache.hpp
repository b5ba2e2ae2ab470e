// The code-layer cache: one process-wide folder where code layers find what their pages show.
// Pictures are kept in its "pictures" folder under names made from the file's path, size and
// modification time, so a page reaches them by a short address and a changed file gets a new
// name. A second process-wide folder, the picture gallery, mirrors them where people can see
// them.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/project/timeline.hpp"

namespace qm_engine::code {

std::optional<std::filesystem::path> code_cache_dir();
void set_code_cache_dir(std::filesystem::path folder);
std::optional<std::filesystem::path> code_gallery_dir();
void set_code_gallery_dir(std::filesystem::path folder);

// Puts the file at `destination` unless something is there already: a hard link, else a copy
// through a ".part" file renamed into place.
std::expected<void, std::error_code> place_file(const std::filesystem::path& source,
                                                const std::filesystem::path& destination);

// The cached copy's name: 16 hex digits of the 64-bit FNV-1a of "path|size|mtime", then the
// lower-cased extension ("jpg" without one).
std::string code_picture_name(const std::filesystem::path& source, std::uintmax_t size,
                              long long mtime_seconds);

// Copies a local file into the cache's "pictures" folder (once per name) and mirrors it into
// the gallery; answers "file://" and the copy's path. "the code layer cache isn't set" when the
// cache folder isn't, else the file system's message.
std::expected<std::string, std::string> store_code_picture(const std::filesystem::path& source);

// A code layer's comma-separated picture list with its local pictures moved into the cache:
// each item that is an existing absolute path (a "file://" address counts) outside the cache
// folder becomes its cached address. The new list has its items trimmed and joined by bare
// commas; an item whose copy fails stays as it was. A list with no such item comes back as it
// is, byte for byte.
std::string cache_code_pictures(std::string_view list);

// Picture names a page refers to under "code/pictures/" (also written with single or doubled
// backslashes) that are neither in the cache's "pictures" folder nor restorable from the
// gallery, in the order they first appear. A picture found in the cache is mirrored into the
// gallery on the way. Empty without a cache folder.
std::vector<std::string> missing_code_pictures(std::string_view page);

// The code-layer clips, in timeline order, whose page or values name a missing picture.
std::vector<qm_core::ClipId> clips_with_missing_pictures(
    const qm_core::model::timeline::Timeline& timeline);

// Mirrors every cached picture into the gallery (nothing is removed from either side).
void sync_code_pictures();

// The page with a style block of @font-face rules put in front for each installed font family
// (a folder of the fonts folder) whose name the page mentions, in any letter case. The family's
// TrueType and OpenType files are copied to `code_folder`/"lib/fonts"/<family>/ and addressed
// as "../lib/fonts/<family>/<file>" (pages sit one folder below the code folder). A page naming
// no installed family comes back unchanged.
std::string with_code_fonts(std::string_view page, const std::filesystem::path& code_folder);

}  // namespace qm_engine::code
