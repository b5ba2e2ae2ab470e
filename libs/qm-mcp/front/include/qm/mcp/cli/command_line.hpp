// The `quillmont` command line: the tool server's tools for people and shell scripts, one tool
// per invocation, with key=value or JSON arguments, results printed as text and pictures saved
// as files. It works in the running desktop application when there is one, else on the project
// files. Exit status: 0 success, 1 a failed or unknown tool, 2 wrong use.
#pragma once

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/offline/router.hpp"

namespace qm_mcp::offline {
class FileHost;
}

namespace qm_mcp::cli {

// The command line's own arguments (those after the program name, or after "cli").
int run_command_line(int argc, char** argv, offline::FileHost& files);
int run_command_line(std::span<const std::string> arguments, offline::FileHost& files);

struct Streams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
};

// run_command_line with its streams and its way to the desktop application given.
int cli_main(std::span<const std::string> arguments, offline::FileHost& files, Streams io,
             const offline::AppAccess& app);

// QUILLMONT_CLI_STATE, else "cli-project" in the cache folder: the path of this command line's
// project.
std::filesystem::path cli_state_path();
// "--project <path>", else QUILLMONT_PROJECT, else the state file's text; none when empty.
std::optional<std::string> cli_project(std::span<const std::string> arguments);
// The session token that lets the application recognise later invocations.
std::string session_token(std::span<const std::string> arguments);

// Prints each block: texts (JSON indented) on standard output, or standard error for an error
// result; pictures saved in `folder` (else "quillmont-cli" in the temporary folder).
void print_result(const nlohmann::json& result, const std::optional<std::filesystem::path>& folder,
                  std::string_view name, Streams io);

// The text up to its first ". ", cut to 110 characters, line breaks made spaces.
std::string short_description(std::string_view text);
// Text given for arguments whose schema type is "array" becomes a list: a,b and [a,b] both give
// ["a", "b"].
void coerce_list_arguments(const nlohmann::json& schema, nlohmann::json& args);
// Single-character insertions, deletions and substitutions between the two texts.
std::size_t edit_distance(std::string_view a, std::string_view b);

std::string_view usage_text();

}  // namespace qm_mcp::cli
