// Paths that agents give to tools that write files: the forms they type (quotes, file URLs, a
// leading tilde) made into paths, and the gate that keeps writes inside the home folder and out
// of hidden and settings folders.
#pragma once

#include <expected>
#include <optional>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace qm_mcp::safe_path {

// Quotes around the text and a file URL's prefix removed (percent escapes decoded), and a
// leading "~" or "~/" made the home folder.
std::filesystem::path expand(std::string_view text, const std::filesystem::path& home);

// The file or folder a path argument means, for reading: the text as given when an absolute path
// names something, else its expanded form (see `expand`, then made plain); a relative path is
// tried under each of `bases` in turn and the first that exists wins. Never refuses: callers
// check that the result exists and is what they need.
std::filesystem::path locate(std::string_view text, std::span<const std::filesystem::path> bases,
                             const std::filesystem::path& home);

// The absolute path to write for `text` (a relative one taken inside `base`), or the refusal
// "can't write to <text>: <reason>". `extensions` are lower-case, without the dot. Creates
// nothing; folders that don't exist yet count as plain names under the nearest one that does.
std::expected<std::filesystem::path, std::string> check(std::string_view text,
                                                        std::span<const std::string_view> extensions,
                                                        const std::filesystem::path& base,
                                                        const std::filesystem::path& home);
// As above with the user's home folder.
std::expected<std::filesystem::path, std::string> check(std::string_view text,
                                                        std::span<const std::string_view> extensions,
                                                        const std::filesystem::path& base);

}  // namespace qm_mcp::safe_path
