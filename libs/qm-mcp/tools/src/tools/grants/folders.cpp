/*
 * Decides which folders agents may be given and remembers what a run was granted. A path is first
 * resolved as far as it exists on disk, then `refusal_for` checks the result against the home,
 * hidden, settings and system rules and names the first that fails. `grant_for_run` and
 * `hand_over_file` keep resolved paths in two process-wide lists, each behind its own mutex, and
 * the getters give out copies. Granting does not run the check, so a caller that wants a refusal
 * asks for it first.
 */
#include "qm/mcp/tools/grants.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <system_error>

namespace qm_mcp::grants {

namespace fs = std::filesystem;

namespace {

std::string ascii_lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The components of a path, without the empty one a trailing slash leaves.
std::vector<fs::path> components(const fs::path& p) {
  std::vector<fs::path> out;
  for (const fs::path& c : p)
    if (!c.empty()) out.push_back(c);
  return out;
}

struct RunGrant {
  fs::path folder;
  bool write = false;
};

std::mutex run_mutex;
std::vector<RunGrant> run_grants;
std::mutex handed_mutex;
std::vector<fs::path> handed_files;

}  // namespace

// Compares whole components, not text: `/a/b` is a prefix of `/a/b/c` but not of `/a/bc`, and a
// path is a prefix of itself.
bool is_prefix(const fs::path& prefix, const fs::path& p) {
  const auto a = components(prefix);
  const auto b = components(p);
  if (a.size() > b.size()) return false;
  return std::equal(a.begin(), a.end(), b.begin());
}

fs::path canonical_or_same(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  return ec ? p : c;
}

// Canonicalises the deepest ancestor that exists and puts the missing names back on. For
// `/a/b/new/x` with only `/a/b` on disk, `rest` is gathered as x, new and joined in reverse as
// `/a/b/new/x`, with links in `/a/b` followed.
fs::path resolve_lenient(const fs::path& p) {
  std::error_code ec;
  if (fs::path c = fs::canonical(p, ec); !ec) return c;
  std::vector<fs::path> rest;
  fs::path current = p;
  while (true) {
    if (current.has_filename()) rest.push_back(current.filename());
    fs::path parent = current.parent_path();
    // No ancestor could be resolved, as with a relative name whose parent runs out, so the path
    // goes back unchanged.
    if (parent.empty() || parent == current) return p;
    current = std::move(parent);
    if (fs::path c = fs::canonical(current, ec); !ec) {
      for (auto it = rest.rbegin(); it != rest.rend(); ++it) c /= *it;
      // The rest does not exist, so its ".." can only mean the lexical parent; left in place
      // they would let a path pass as lying below a folder it leaves.
      return c.lexically_normal();
    }
  }
}

bool has_hidden_part(const fs::path& p) {
  for (const fs::path& c : p) {
    const std::string s = c.string();
    if (s.empty() || s == "." || s == ".." || c == p.root_path() || c == p.root_directory())
      continue;
    if (s.front() == '.') return true;
  }
  return false;
}

bool is_system_folder(const fs::path& p) {
  std::string s = ascii_lower(p.string());
  std::replace(s.begin(), s.end(), '\\', '/');
  static constexpr std::array<std::string_view, 14> system = {
      "/system", "/library", "/usr", "/bin",          "/sbin", "/etc",  "/private",
      "/var",    "/dev",     "/opt", "/applications", "/proc", "/boot", "/root"};
  // The slash test keeps `/usrdata` from matching `/usr`, while `/usr` itself and `/usr/lib` do.
  for (std::string_view f : system)
    if (s == f || (s.size() > f.size() && s.starts_with(f) && s[f.size()] == '/')) return true;
  for (std::string_view part : {":/windows", ":/program files", ":/programdata"})
    if (s.find(part) != std::string::npos) return true;
  return false;
}

std::string_view refusal_text(FolderRefusal r) {
  switch (r) {
    case FolderRefusal::not_absolute:
      return "give the folder's full path";
    case FolderRefusal::drive:
      return "a whole drive can't be shared with agents";
    case FolderRefusal::home:
      return "your whole home folder can't be shared with agents: pick a folder in it";
    case FolderRefusal::hidden:
      return "hidden folders can't be shared with agents";
    case FolderRefusal::settings:
      return "system and app settings folders can't be shared with agents";
    case FolderRefusal::system:
      return "system folders can't be shared with agents";
  }
  return "system folders can't be shared with agents";
}

std::optional<FolderRefusal> refusal_for(const fs::path& p, const fs::path& home) {
  // Must come before any resolving: a NUL byte would cut the path short where the system reads it.
  if (!p.string().starts_with('/') || p.native().find('\0') != std::string::npos)
    return FolderRefusal::not_absolute;
  if (components(p).size() <= 1) return FolderRefusal::drive;
  const fs::path r = resolve_lenient(p);
  if (!home.empty()) {
    const fs::path h = canonical_or_same(home);
    const auto same = [&](const fs::path& x) { return is_prefix(x, r) && is_prefix(r, x); };
    if (same(h) || same(home)) return FolderRefusal::home;
  }
  if (has_hidden_part(r)) return FolderRefusal::hidden;
  if (!home.empty()) {
    for (const fs::path& base : {canonical_or_same(home), home}) {
      if (!is_prefix(base, r)) continue;
      const auto below = components(r);
      // The index exists: `r` lies below `base` and is not equal to it, as that was refused above.
      // With home `/home/me` and `r` `/home/me/work/a`, base has 3 components and `first` is work.
      const std::string first = ascii_lower(below[components(base).size()].string());
      if (first == "library" || first == "appdata") return FolderRefusal::settings;
      // Returned before the system check, so a home inside a listed folder, such as `/root`, can
      // still share `/root/work`.
      return std::nullopt;
    }
  }
  if (is_system_folder(r)) return FolderRefusal::system;
  return std::nullopt;
}

void grant_for_run(const fs::path& folder, bool write) {
  const fs::path resolved = resolve_lenient(folder);
  std::lock_guard lock(run_mutex);
  for (RunGrant& g : run_grants)
    if (g.folder == resolved) {
      // A grant is only raised here: a later read grant of the same folder leaves write access on.
      if (write) g.write = true;
      return;
    }
  run_grants.push_back(RunGrant{resolved, write});
}

void hand_over_file(const fs::path& file) {
  const fs::path resolved = resolve_lenient(file);
  std::lock_guard lock(handed_mutex);
  if (std::find(handed_files.begin(), handed_files.end(), resolved) == handed_files.end())
    handed_files.push_back(resolved);
}

// What the run has granted, for the allowed paths.
std::vector<AllowedPaths::Folder> run_grant_folders() {
  std::lock_guard lock(run_mutex);
  std::vector<AllowedPaths::Folder> out;
  for (const RunGrant& g : run_grants) out.push_back({g.folder, g.write});
  return out;
}

// Matches the stored text exactly, so pass the folder as `run_grant_folders` gives it, not as
// first typed.
void forget_run_grants_of(std::string_view folder) {
  std::lock_guard lock(run_mutex);
  std::erase_if(run_grants, [&](const RunGrant& g) { return g.folder.string() == folder; });
}

std::vector<fs::path> handed_over_files() {
  std::lock_guard lock(handed_mutex);
  return handed_files;
}

}  // namespace qm_mcp::grants
