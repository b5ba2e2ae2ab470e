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

// An address that names no file: a built-in name ("qm:…") or a link of a scheme other than
// "file" ("https://…"); only the code that serves its kind reads one.
bool is_address(std::string_view text);

// Quotes around the text and a file URL's prefix removed (percent escapes decoded), and a
// leading "~" or "~/" made the home folder. An address (see `is_address`) expands to nothing.
std::filesystem::path expand(std::string_view text, const std::filesystem::path& home);

// The file or folder a path argument means, for reading: the text as given when an absolute path
// names something, else its expanded form (see `expand`, then made plain); a relative path is
// tried under each of `bases` in turn and the first that exists wins. When none exists, a file
// whose name has the same `name_key` as the one typed, the only such one in its folder, is
// taken (the typed stem must keep at least 3 characters and 60 % of itself in its key). Never
// refuses: callers check that the result exists and is what they need.
std::filesystem::path locate(std::string_view text, std::span<const std::filesystem::path> bases,
                             const std::filesystem::path& home);
// `locate` as text, bytes that aren't UTF-8 replaced.
std::string locate_text(std::string_view text, std::span<const std::filesystem::path> bases,
                        const std::filesystem::path& home);

// A file name's comparison key: its ASCII letters and digits, lower-cased, except one that a
// combining accent follows; everything else dropped ("Café Menu.png" and "cafe_menu.PNG" differ,
// a precomposed and a decomposed "é" agree).
std::string name_key(std::string_view text);

// The absolute path to write for `text` (a relative one taken inside `base`), or the refusal
// "can't write to <text>: <reason>". `extensions` are lower-case, without the dot. Creates
// nothing; folders that don't exist yet count as plain names under the nearest one that does.
std::expected<std::filesystem::path, std::string> check(
    std::string_view text, std::span<const std::string_view> extensions,
    const std::filesystem::path& base, const std::filesystem::path& home);
// As above with the user's home folder.
std::expected<std::filesystem::path, std::string> check(
    std::string_view text, std::span<const std::string_view> extensions,
    const std::filesystem::path& base);

// `check` for one file type: a text without an extension gets ".<extension>" first, and the
// refusal names the text so made.
std::expected<std::filesystem::path, std::string> check_with_ext(std::string_view text,
                                                                 std::string_view extension,
                                                                 const std::filesystem::path& base,
                                                                 const std::filesystem::path& home);

// "<name>.mp4", else "<name> 2.mp4", "<name> 3.mp4" ... in `folder`: the first that isn't there.
// The name is the project title made safe as a file name, "Untitled" when that leaves nothing.
std::filesystem::path free_export_path(const std::filesystem::path& folder,
                                       std::string_view project_title);

}  // namespace qm_mcp::safe_path
