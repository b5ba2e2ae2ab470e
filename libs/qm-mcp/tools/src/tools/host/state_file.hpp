// Small JSON state files of the tool layer (agent folders, taste notes): written whole to a
// temporary sibling and renamed into place, so a failed write never leaves half a file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm_mcp::host {

// Creates the file's folders, writes `text` to `temporary` and renames it over `file`; the
// error's text on failure.
std::optional<std::string> replace_file(const std::filesystem::path& file,
                                        const std::filesystem::path& temporary,
                                        std::string_view text);

// The whole file's text; none when it can't be read.
std::optional<std::string> read_file(const std::filesystem::path& file);

// The bytes of a plain file, opened without blocking; none for a folder, a FIFO, a device or a
// file that can't be read (a FIFO planted under a file's name would block the reader).
std::optional<std::string> read_plain_file(const std::filesystem::path& file);

}  // namespace qm_mcp::host
