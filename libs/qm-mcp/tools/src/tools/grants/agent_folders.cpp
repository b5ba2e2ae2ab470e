/*
 * Keeps the list of folders an agent may use in a JSON file and decides whether a path lies
 * outside them. Nothing is cached: a change loads the list, edits it and writes the whole file
 * back, and the path check loads it again, so a saved change counts from the next check. That
 * check also accepts the grants of the current run, which are held elsewhere and are dropped here
 * when their folder is removed. Counting what a folder contains is separate and touches no grants.
 */
#include "qm/mcp/tools/grants.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "qm/mcp/tools/app_folders.hpp"
#include "tools/host/state_file.hpp"

namespace qm_mcp::grants {

namespace fs = std::filesystem;

// This run's grants and the folders it lists (folders.cpp).
std::vector<AllowedPaths::Folder> run_grant_folders();
void forget_run_grants_of(std::string_view folder);

// The environment variable wins over the data folder. Set but empty, it gives an empty path, which
// load_agent_folders reads as no list.
fs::path agent_folders_file() {
  if (const char* v = std::getenv("QM_AGENT_FOLDERS_FILE")) return v;
  return data_dir() / "agent-folders.json";
}

// All or nothing: one malformed entry makes the whole list empty, so a damaged file grants no
// folders instead of some of them. A missing "write" or "added" is fine and leaves the Grant's
// default, but one of the wrong type is not.
std::vector<Grant> load_agent_folders() {
  const fs::path file = agent_folders_file();
  if (file.empty()) return {};
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  // Exceptions are turned off, so broken JSON yields a discarded value that fails the array test
  // below.
  const nlohmann::json list = nlohmann::json::parse(text.str(), nullptr, false);
  if (!list.is_array()) return {};
  std::vector<Grant> out;
  for (const nlohmann::json& e : list) {
    if (!e.is_object()) return {};
    auto p = e.find("path");
    if (p == e.end() || !p->is_string()) return {};
    Grant g;
    g.path = p->get<std::string>();
    if (auto w = e.find("write"); w != e.end()) {
      if (!w->is_boolean()) return {};
      g.write = w->get<bool>();
    }
    if (auto a = e.find("added"); a != e.end()) {
      if (!a->is_number_unsigned()) return {};
      g.added = a->get<std::uint64_t>();
    }
    out.push_back(std::move(g));
  }
  return out;
}

// Returns nothing on success and the error text on failure.
std::optional<std::string> save_agent_folders(const std::vector<Grant>& list) {
  const fs::path file = agent_folders_file();
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const Grant& g : list)
    out.push_back(nlohmann::ordered_json{{"path", g.path}, {"write", g.write}, {"added", g.added}});
  fs::path temporary = file;
  // The temporary name stays in the same folder as the list: agent-folders.json becomes
  // agent-folders.json.tmp.
  temporary.replace_extension("json.tmp");
  return host::replace_file(
      file, temporary, out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// The refusal check comes before anything is loaded or written. The resolved path is the key, so
// adding a folder again under another spelling that resolves to the same text updates its write
// flag and keeps its original added time.
std::expected<Grant, std::variant<FolderRefusal, std::string>> add_agent_folder(
    std::string_view folder, bool write) {
  const fs::path given{std::string(folder)};
  if (auto refusal = refusal_for(given, home_dir())) return std::unexpected(*refusal);
  const std::string text = resolve_lenient(given).string();
  std::vector<Grant> list = load_agent_folders();
  Grant* entry = nullptr;
  for (Grant& g : list)
    if (g.path == text) entry = &g;
  if (entry) {
    entry->write = write;
  } else {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    list.push_back(Grant{text, write, secs < 0 ? 0 : static_cast<std::uint64_t>(secs)});
    entry = &list.back();
  }
  Grant saved = *entry;
  if (auto error = save_agent_folders(list)) return std::unexpected(std::move(*error));
  return saved;
}

// Compares with the stored text exactly, without resolving the argument. The run's grants are
// forgotten before saving, so that happens even if the save fails. A folder not in the list is no
// error.
std::optional<std::string> remove_agent_folder(std::string_view folder) {
  std::vector<Grant> list = load_agent_folders();
  std::erase_if(list, [&](const Grant& g) { return g.path == folder; });
  forget_run_grants_of(folder);
  return save_agent_folders(list);
}

// Changes an existing entry only; unlike add_agent_folder, it doesn't create one.
std::optional<std::string> set_agent_folder_write(std::string_view folder, bool write) {
  std::vector<Grant> list = load_agent_folders();
  for (Grant& g : list)
    if (g.path == folder) {
      g.write = write;
      return save_agent_folders(list);
    }
  return std::string("that folder isn't in the list");
}

// Both sides are resolved before comparing, so links and relative parts don't decide the outcome.
// One matching folder is enough, and for writing it must also have its write flag; with no
// candidates the path counts as outside.
bool outside_agent_folders(const fs::path& p, bool write) {
  const fs::path resolved = resolve_lenient(p);
  std::vector<AllowedPaths::Folder> candidates;
  for (const Grant& g : load_agent_folders())
    candidates.push_back({canonical_or_same(fs::path(g.path)), g.write});
  for (auto& g : run_grant_folders()) candidates.push_back(std::move(g));
  for (const auto& c : candidates)
    if ((!write || c.write) && is_prefix(c.folder, resolved)) return false;
  return true;
}

// Walks the tree with its own stack instead of recursion. Folders that can't be opened are
// skipped, so the totals can be lower than the real ones.
FolderStats folder_stats(const fs::path& root) {
  constexpr std::size_t limit = 20000;
  FolderStats stats;
  std::vector<fs::path> stack{root};
  std::size_t seen = 0;
  while (!stack.empty()) {
    const fs::path folder = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      // The limit is for the whole tree and includes hidden entries, which are counted before they
      // are skipped. Past 20000 the partial totals are returned.
      if (++seen > limit) return stats;
      const fs::directory_entry& entry = *it;
      if (entry.path().filename().string().starts_with('.')) continue;
      std::error_code kind_ec;
      // Looks at the link itself and not its target, so linked files aren't counted and a link
      // back to a parent folder can't make the walk go round in circles.
      const fs::file_status st = entry.symlink_status(kind_ec);
      if (kind_ec) continue;
      if (fs::is_regular_file(st)) {
        stats.files += 1;
        std::error_code size_ec;
        const auto size = entry.file_size(size_ec);
        if (!size_ec) stats.bytes += size;
      } else if (fs::is_directory(st)) {
        stack.push_back(entry.path());
      }
    }
  }
  return stats;
}

}  // namespace qm_mcp::grants
