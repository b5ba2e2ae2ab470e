/*
 * Works out which project and session a command belongs to, from its words, the environment and
 * two small files kept between runs. The words come before the environment for the project, and
 * the files come last.
 */
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "cli/cli_internal.hpp"
#include "qm/core/rec/uuid.hpp"
#include "qm/mcp/cli/command_line.hpp"
#include "qm/mcp/tools/app_folders.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::cli {

namespace fs = std::filesystem;

namespace {

// An empty or blank file counts as missing, so callers don't take "" for a path or token.
std::optional<std::string> read_trimmed(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  std::string trimmed = text::trim(text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// Sits beside the state file: "cli-project" gives "cli-project.session".
fs::path session_file() { return fs::path(cli_state_path()).replace_extension("session"); }

}  // namespace

// The first occurrence decides, and the next word is its value whatever it looks like; an option
// at the end has none.
std::optional<std::string> option_value(std::span<const std::string> arguments,
                                        std::string_view option) {
  for (std::size_t i = 0; i < arguments.size(); ++i)
    if (arguments[i] == option) {
      if (i + 1 < arguments.size()) return arguments[i + 1];
      return std::nullopt;
    }
  return std::nullopt;
}

bool has_argument(std::span<const std::string> arguments, std::string_view option) {
  for (const auto& a : arguments)
    if (a == option) return true;
  return false;
}

void write_quietly(const fs::path& file, std::string_view text) {
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) out << text;
}

fs::path cli_state_path() {
  if (const char* v = std::getenv("QUILLMONT_CLI_STATE")) return v;
  return cache_dir() / "cli-project";
}

// A source that is present but empty means no project; it doesn't fall through to the next one.
std::optional<std::string> cli_project(std::span<const std::string> arguments) {
  if (has_argument(arguments, "--project")) {
    auto value = option_value(arguments, "--project");
    if (!value || value->empty()) return std::nullopt;
    return value;
  }
  if (const char* v = std::getenv("QUILLMONT_PROJECT")) {
    if (!*v) return std::nullopt;
    return std::string(v);
  }
  return read_trimmed(cli_state_path());
}

// The same project gives the same token, so separate commands can resume one session. With no
// project named, a random token is made once and kept in the session file.
std::string session_token(std::span<const std::string> arguments) {
  if (const char* v = std::getenv("QUILLMONT_SESSION")) return v;
  if (auto project = option_value(arguments, "--project")) return "cli:" + *project;
  if (const char* v = std::getenv("QUILLMONT_PROJECT")) return "cli:" + std::string(v);
  if (auto saved = read_trimmed(session_file())) return *saved;
  std::string token = "cli:" + qm_core::rec::Uuid::random().to_string();
  write_quietly(session_file(), token);
  return token;
}

}  // namespace qm_mcp::cli
