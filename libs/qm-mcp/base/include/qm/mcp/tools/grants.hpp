// Where agents may read and write files: the application's folders, the folders the person
// shares with agents, grants of this run and the project's own media. Every path named in a
// call's arguments is resolved (symbolic links and ".." included) before it is compared, and
// compared component by component.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::grants {

using std::filesystem::path;

// Nothing when the call may run; otherwise the refusal for the tool's error result.
std::optional<std::string> check_call(ToolHost& host, std::string_view tool,
                                      const nlohmann::json& arguments);

// What the dispatcher runs before a tool: `make_paths_absolute`, then `check_call`; when the call
// may run, every file it reads is then named in the arguments by the path the check judged
// (expanded, placed and resolved, links followed), so the tool opens exactly that file.
std::optional<std::string> check_and_place(ToolHost& host, std::string_view tool,
                                           nlohmann::json& arguments);

// The folder of the install's built-in content that agents may read: "Resources" beside the
// folder of `program` (bin/), resolved; empty when there is none or it is, or holds, `home`.
path install_resources(const path& program, const path& home);

// For a host that guards agents' paths: every relative path of the arguments made absolute in
// place, under the same base folders the check places it under (the open project's, then the
// library), so the tool opens exactly the file that was checked. A writing tool's relative
// "path" is placed in that tool's own folder (see `write_folder`) and checked there; one that
// steps up with ".." is left for the tool to refuse.
void make_paths_absolute(ToolHost& host, std::string_view tool, nlohmann::json& arguments);

// The folder a writing tool puts a relative "path" in: the exports folder for exports, the
// pass card's pictures or videos folder. Empty for tools without one of their own (the
// screenshot tools' "path" is the picture itself) and on a host that has no exports folder.
path write_folder(ToolHost& host, std::string_view tool, const nlohmann::json& arguments);
// The writing tools' own folders, which their rows name: the host's exports folder, "Exports"
// in the program's videos folder, "Exports" in the person's videos folder, the pass card's
// pictures or videos folder (by its "kind").
path host_exports_folder(ToolHost& host, const nlohmann::json& arguments);
path own_exports_folder(ToolHost& host, const nlohmann::json& arguments);
path videos_exports_folder(ToolHost& host, const nlohmann::json& arguments);
path pass_card_folder(ToolHost& host, const nlohmann::json& arguments);

// The folders the call needs that are not allowed yet, in the order found, each once.
std::vector<GrantRequest> requests_for_call(ToolHost& host, std::string_view tool,
                                            const nlohmann::json& arguments);

struct GrantCandidate {
  std::string value;  // as it stands in the arguments
  bool write = false;
  bool operator==(const GrantCandidate&) const = default;
};
// The texts of the arguments that name files or folders: every string the tool's argument schema
// says names one (the strings under the keys that always name one, such as "path", "file" and
// "logo", and the fields of records that name one under a key of their own, such as a cursor's
// own picture), whatever its key, and any other that looks like an absolute path.
void scan_arguments(std::string_view tool, const std::string* key, const nlohmann::json& value,
                    std::vector<GrantCandidate>& out);

// Where the strings that name a file lie in a tool's arguments, by its argument schema, as JSON
// pointers ("/path", "/cursor/custom", "/files/0" for the items of an array).
std::vector<std::string> file_fields(std::string_view tool);

struct AllowedPaths {
  struct Folder {
    path folder;
    bool write = false;
  };
  std::vector<Folder> folders;
  std::vector<path> files;  // readable although their folder is not allowed
};
AllowedPaths allowed_paths(ToolHost& host);
bool is_allowed(const AllowedPaths& allowed, const path& p, bool write);

// Folders that may never be shared with agents.
enum class FolderRefusal : std::uint8_t { not_absolute, drive, home, hidden, settings, system };
std::string_view refusal_text(FolderRefusal r);
std::optional<FolderRefusal> refusal_for(const path& p, const path& home);

// The canonical form of the nearest existing ancestor with the rest appended (and its ".."
// taken lexically); `p` itself when no ancestor exists.
path resolve_lenient(const path& p);
path canonical_or_same(const path& p);
bool has_hidden_part(const path& p);
bool is_system_folder(const path& p);
// Whether `prefix` is `p` or one of its ancestors, component by component.
bool is_prefix(const path& prefix, const path& p);

// Grants of this run and files the person handed over; they last until the program ends.
void grant_for_run(const path& folder, bool write);
void hand_over_file(const path& file);

// The folders shared with agents for good, in the agent folders file.
struct Grant {
  std::string path;
  bool write = false;
  std::uint64_t added = 0;
  bool operator==(const Grant&) const = default;
};
std::filesystem::path agent_folders_file();
std::vector<Grant> load_agent_folders();
std::optional<std::string> save_agent_folders(const std::vector<Grant>& list);
std::expected<Grant, std::variant<FolderRefusal, std::string>> add_agent_folder(
    std::string_view folder, bool write);
// Drops the entry with exactly this path text, and this run's grants of that folder; the saving
// error otherwise. A folder not in the list saves the list as it is.
std::optional<std::string> remove_agent_folder(std::string_view folder);
// The entry with exactly this path text gets the flag; "that folder isn't in the list" without
// one, or the saving error.
std::optional<std::string> set_agent_folder_write(std::string_view folder, bool write);
// No shared folder and no grant of this run holds the path for that use.
bool outside_agent_folders(const path& p, bool write);
// Files and their bytes under a folder, hidden entries and links left out; the walk stops after
// 20000 entries with what it has counted.
struct FolderStats {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  bool operator==(const FolderStats&) const = default;
};
FolderStats folder_stats(const path& folder);

}  // namespace qm_mcp::grants
