// The code-layer editor's commands: a page the front end can show at once (library scripts and
// local pictures written into it), the pictures a page may be offered, and what a Rive file
// holds.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/bodies.hpp"

namespace qm_desktop::commands {

// The area's bodies reach no service of the program: only the call.
struct CodeContext : CallArgs {
  static CodeContext from(Context& c);
};

// Writes the page, made self-contained, into `code_folder`/"preview" under the hex of its
// 64-bit FNV-1a and ".html" (once), and answers the file's path.
std::expected<std::string, std::string> build_code_preview_page(
    const std::filesystem::path& code_folder, std::string_view html);
// The files among `paths` (pictures only out of folders, each folder in name order) that a
// code layer can use; at most 200.
std::expected<std::vector<std::string>, std::string> list_code_pictures(
    const std::vector<std::string>& paths);
std::expected<nlohmann::json, std::string> describe_rive_path(std::string_view path);

Result code_preview_file(CodeContext& c);
Result code_pictures(CodeContext& c);
Result rive_describe(CodeContext& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_CODE_BODIES                                                                    \
  {"code_pictures", &::qm_desktop::commands::in_context<&::qm_desktop::commands::code_pictures>}, \
      {"code_preview_file",                                                                       \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::code_preview_file>},          \
      {"rive_describe",                                                                           \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::rive_describe>},
