// Revisions of a project, remembered states and checkpoints, the expected-revision check,
// per-session edit scopes, and the fixed classes of tools. One store of each per process.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/edit/context.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_core::edit {
class Document;
}

namespace qm_mcp::revision {

using qm_core::model::project::Project;

// Remembers the state (12 plain ones and 12 checkpoints at most, newest first) and answers its
// id. A label names it a checkpoint; an already remembered state keeps its place.
std::string remember_revision(const Project& project, std::optional<std::string> label);
// The same from the document's kept texts: a state already remembered costs its hash alone.
std::string remember_revision(qm_core::edit::Document& document, std::optional<std::string> label);

// The newest remembered state whose id or checkpoint name is `name`.
std::optional<std::pair<Project, std::string>> find_revision(std::string_view name);

// A copy of the host's open project, or "No project is open.".
std::expected<Project, std::string> open_project_copy(ToolHost& host);

struct Pass {};
struct PassWithNote {
  std::string note;
};
struct Refuse {
  std::string text;
};
using RevisionVerdict = std::variant<Pass, PassWithNote, Refuse>;

// Whether an edit planned from `expected` may run on `current`. `touched` holds the ids of the
// clips the edit touches and "project" when it changes project settings.
RevisionVerdict check_expected_revision(const Project& current, std::string_view expected,
                                        const std::set<std::string>& touched);

// project_checkpoint, project_diff, edit_scope_set, edit_scope_clear: none for any other name.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);
// Their four catalogue entries, in that order.
nlohmann::json definitions();

// What changed between two states, as agents read it.
nlohmann::json diff_projects(const Project& earlier, const Project& later);

// The session whose scope applies to the calls on this thread; set by every tool call.
void set_current_session_key(std::uint64_t key);
// The scope stored for the current session key.
std::optional<qm_core::edit::EditScope> current_edit_scope();

// "read", "edit", "export" or "record".
std::string_view tool_category(std::string_view name);

enum class ScriptClass : std::uint8_t { Anywhere, DirectOnly, Lasting, SpendsCredits };
ScriptClass script_class(std::string_view name, const nlohmann::json& args);

}  // namespace qm_mcp::revision
