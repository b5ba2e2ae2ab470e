// Pieces the command line's files share.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/mcp/cli/command_line.hpp"

namespace qm_mcp::cli {

// The argument after the first `option`; none when the option or its value is missing.
std::optional<std::string> option_value(std::span<const std::string> arguments,
                                        std::string_view option);
bool has_argument(std::span<const std::string> arguments, std::string_view option);

// Writes the file, making its folder first; failures are ignored.
void write_quietly(const std::filesystem::path& file, std::string_view text);

// One tool call in the application or on the files, its result printed: the exit status.
int run_tool_cli(std::string_view name, const nlohmann::json& args,
                 std::span<const std::string> arguments, offline::FileHost& files, Streams io,
                 const offline::AppAccess& app);

}  // namespace qm_mcp::cli
