// The person's open projects in the program's one project registry: the window's tabs, the
// documents of those not shown, and the moves of a document between the window and the parked
// list as the window opens, switches and closes projects.
#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "qm/core/text/utf8.hpp"
#include "qm/library/files/paths.hpp"
#include "qm/library/package/project_stamp.hpp"
#include "qm/mcp/offline/project_registry.hpp"

namespace qm_mcp::projects {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_library::paths::same;

namespace {

bool listed(const std::vector<fs::path>& paths, const fs::path& path) {
  return std::ranges::any_of(paths, [&](const fs::path& p) { return same(p, path); });
}

void add_once(std::vector<fs::path>& paths, const fs::path& path) {
  if (!listed(paths, path)) paths.push_back(path);
}

}  // namespace

// A project without a path gets a null "path", and one nobody edits a null "editing_by". The
// entry's owner number isn't written out.
json entry_json(const OpenProjectEntry& entry) {
  json out = json::object();
  out["path"] = entry.path ? json(qm_core::text::utf8::path_text(*entry.path)) : json(nullptr);
  out["title"] = entry.title;
  out["shown"] = entry.shown;
  out["opened"] = entry.opened;
  out["editing_by"] = entry.editing_by ? json(*entry.editing_by) : json(nullptr);
  return out;
}

// True for any session on the path, even one without a document of its own; holds_document asks
// for the document as well.
bool ProjectRegistry::in_use(const fs::path& path) const {
  return find_session(path) != nullptr || is_parked(path);
}

bool ProjectRegistry::is_parked(const fs::path& path) const {
  const std::lock_guard lock(open_mutex_);
  return std::ranges::any_of(parked_, [&](const ParkedDocument& p) { return same(p.path, path); });
}

bool ProjectRegistry::holds_document(const fs::path& path) const {
  if (const Session s = find_session(path); s && s->owns_document()) return true;
  return is_parked(path);
}

// The caller holds open_mutex_. The entry leaves the list even when its document turns out stale,
// so the caller must put the result somewhere or let it go.
std::optional<ParkedDocument> ProjectRegistry::take_parked_locked(const fs::path& path) {
  const auto it =
      std::ranges::find_if(parked_, [&](const ParkedDocument& p) { return same(p.path, path); });
  if (it == parked_.end()) return std::nullopt;
  ParkedDocument parked = std::move(*it);
  parked_.erase(it);
  const auto now = qm_library::package::project_file_stamp(parked.path);
  // Compared only when both stamps are there; if the file can't be stamped now, or none was noted
  // at parking, the parked document is kept as it is.
  if (parked.mark.stamp && now && *now != *parked.mark.stamp) {
    std::fprintf(stderr, "%s: changed on disk since it was parked; reading it again\n",
                 qm_core::text::utf8::path_text(parked.path).c_str());
    // The document goes; the window's lock stays with the entry for the reading.
    parked.document.reset();
  }
  return parked;
}

// Gives only an entry that still has its document. A stale one is gone from the list as well, and
// the caller sees the same nullopt as for a path that wasn't parked.
std::optional<ParkedDocument> ProjectRegistry::take_parked(const fs::path& path) {
  const std::lock_guard lock(open_mutex_);
  auto parked = take_parked_locked(path);
  if (!parked || !parked->document) return std::nullopt;
  return parked;
}

void ProjectRegistry::park(ParkedDocument parked) {
  const std::lock_guard lock(open_mutex_);
  park_locked(std::move(parked));
}

// The caller holds open_mutex_. An older entry for the same path is dropped first, so that a
// lookup, which stops at the first match, finds the newest document.
void ProjectRegistry::park_locked(ParkedDocument parked) {
  std::erase_if(parked_, [&](const ParkedDocument& p) { return same(p.path, parked.path); });
  parked_.push_back(std::move(parked));
}

// Moves one document into the window and finds a place for the one it pushes out. The incoming one
// is the arriving session's own, else the caller's `read`, else the parked one. The outgoing one
// goes to the session editing it, else to the parked list when keep_current is set, else it is
// dropped. open_mutex_ is held throughout, so no other switch or parking comes between. The
// listener isn't told here; the callers do that once the lock is gone.
std::expected<void, std::string> ProjectRegistry::switch_window(
    WindowSlot& window, const std::optional<fs::path>& target, std::optional<ParkedDocument> read,
    bool keep_current) {
  const std::lock_guard lock(open_mutex_);
  const std::optional<fs::path> current = window.shown_path();
  // With no target (a project without a path) this is false, as it is when the window shows one.
  // When it is true, neither session's document is locked or moved and nothing is parked.
  const bool same_project = current && target && same(*current, *target);
  // The sessions editing the shown project (in the window) and the target (mostly as their own).
  const Session leaving = current ? find_session(*current) : nullptr;
  const Session arriving = target ? find_session(*target) : nullptr;
  // The null test matters: two projects without sessions would otherwise compare equal and end the
  // switch here.
  if (leaving && leaving == arriving) return {};
  // Both sessions' documents stay put until the window's has moved: their connections work on
  // either only under these locks.
  std::optional<AgentSession::FilesGuard> from_session;
  // Taken under open_mutex_, the same order settle_ended uses; the other way round the two could
  // wait for each other.
  if (arriving && !same_project) from_session.emplace(arriving->lock_files());
  std::optional<AgentSession::FilesGuard> to_session;
  if (leaving && !same_project) to_session.emplace(leaving->lock_files());

  if (from_session && from_session->own()) {
    // The agent's own document, its undo history kept, rather than a second copy of the package.
    if (auto held = from_session->own()->hand_over()) read = std::move(*held);
    // The session has just given its document up, so its ownership flag is brought up to date
    // while its files are still locked.
    arriving->note_document();
  } else if (!read && target && !same_project) {
    if (auto parked = take_parked_locked(*target)) {
      if (parked->document) {
        read = std::move(parked);
      } else {
        // The parked entry was stale: its document is gone but its lock is passed on to the new
        // reading, so the package needn't be unlocked in between.
        auto again = window.read_package(*target, std::move(parked->lock));
        if (!again) return std::unexpected(std::move(again.error()));
        read = std::move(*again);
      }
    }
  }
  // Checked before the window is touched, so a switch with nothing to show leaves the current
  // project in place.
  if (!read) return std::unexpected(std::string("That project isn't open any more."));
  read->path = target.value_or(fs::path());
  ParkedDocument previous = window.replace(std::move(*read), target.has_value());
  if (previous.document && to_session && leaving->files()) {
    // The agent goes on editing it, unseen, as its own.
    previous.path = leaving->path();
    leaving->files()->take_over(std::move(previous));
    leaving->note_document();
  } else if (keep_current && current && !same_project && previous.document) {
    // The project may have been shown without being in the tab list; once parked it needs its tab
    // there, or nothing would lead back to its document.
    add_once(open_paths_, *current);
    previous.path = *current;
    park_locked(std::move(previous));
  }
  if (target) add_once(open_paths_, *target);
  return {};
}

// Keeps the project being left open, parked if no agent edits it. The listener hears only of a
// switch that worked, after switch_window has released open_mutex_.
std::expected<void, std::string> ProjectRegistry::show_in_window(
    WindowSlot& window, const std::optional<fs::path>& target, std::optional<ParkedDocument> read) {
  auto shown = switch_window(window, target, std::move(read), true);
  if (shown) notify();
  return shown;
}

// Refuses while a session edits the project. If the window shows it, another project is brought in
// first, and a failure there leaves the lists as they were.
std::expected<void, std::string> ProjectRegistry::close_project(WindowSlot& window,
                                                                const fs::path& path) {
  if (find_session(path))
    return std::unexpected(
        std::string("An agent is editing this project; it closes when the agent is done."));
  const std::optional<fs::path> current = window.shown_path();
  if (current && same(*current, path)) {
    // The empty locks folder skips the look at other programs' locks.
    const auto entries = open_projects(window, {});
    const auto shown = std::ranges::find_if(entries, &OpenProjectEntry::shown);
    const std::size_t start =
        shown == entries.end() ? 0 : static_cast<std::size_t>(shown - entries.begin());
    std::optional<fs::path> next;
    // The next one in tab order, wrapping; only a project the window can show.
    for (std::size_t k = 1; k < entries.size() && !next; ++k) {
      // With three entries and the shown one at index 2, k = 1 gives index 0 and k = 2 gives index
      // 1; the shown entry itself is not reached. `opened` is false for a project an agent holds,
      // so those are passed over.
      const auto& e = entries[(start + k) % entries.size()];
      if (e.path && e.opened && !same(*e.path, path)) next = e.path;
    }
    if (!next) return std::unexpected(std::string("This is the only open project."));
    // keep_current is false so that the closed project's document isn't parked again. The call
    // takes open_mutex_ itself, which is why the block below locks only afterwards.
    if (auto switched = switch_window(window, next, std::nullopt, false); !switched)
      return switched;
  }
  {
    const std::lock_guard lock(open_mutex_);
    std::erase_if(open_paths_, [&](const fs::path& p) { return same(p, path); });
    std::erase_if(parked_, [&](const ParkedDocument& p) { return same(p.path, path); });
  }
  notify();
  return {};
}

// Changes the tab list and the parked entries together under one lock, so neither is seen with the
// old path beside the new. A session's own path isn't touched here.
void ProjectRegistry::rename_open(const fs::path& from, const fs::path& to) {
  {
    const std::lock_guard lock(open_mutex_);
    for (fs::path& p : open_paths_)
      if (same(p, from)) p = to;
    for (ParkedDocument& p : parked_)
      if (same(p.path, from)) p.path = to;
  }
  notify();
}

// Takes the path out of both lists without moving the window off it or ending a session;
// close_project is the one that does the switching.
void ProjectRegistry::forget(const fs::path& path) {
  {
    const std::lock_guard lock(open_mutex_);
    std::erase_if(open_paths_, [&](const fs::path& p) { return same(p, path); });
    std::erase_if(parked_, [&](const ParkedDocument& p) { return same(p.path, path); });
  }
  notify();
}

// Lists the tabs in order, then projects that only agents have open. The shown project comes first
// if it has no tab yet.
std::vector<OpenProjectEntry> ProjectRegistry::open_projects(const WindowSlot& window,
                                                             const fs::path& locks_dir) const {
  struct Held {
    Session session;
    std::string label;
    std::string title;
  };
  std::vector<Held> held;
  // Sessions, labels and titles are copied before open_mutex_ is taken, so building the list needs
  // neither the sessions' lock nor a document lock under it. The shared pointers keep the sessions
  // alive meanwhile.
  for (const Session& s : sessions()) held.push_back({s, s->label(), s->title()});
  const auto holder_of = [&](const fs::path& path) -> const Held* {
    for (const Held& h : held)
      if (same(h.session->path(), path)) return &h;
    return nullptr;
  };

  std::vector<OpenProjectEntry> out;
  {
    const std::lock_guard lock(open_mutex_);
    const std::optional<fs::path> shown = window.shown_path();
    const std::string shown_title = window.shown_title();
    const auto entry_of = [&](const std::optional<fs::path>& path) {
      OpenProjectEntry e;
      e.path = path;
      // An entry without a path can only be the window's own project, since the tab list and the
      // sessions both go by path.
      e.shown = !path || (shown && same(*shown, *path));
      e.opened = true;
      if (path) {
        if (const Held* h = holder_of(*path)) {
          e.editing_by = h->label;
          e.owner = h->session->owner();
          e.opened = false;
        }
      }
      if (e.shown) {
        e.title = shown_title;
      } else if (const Held* h = path ? holder_of(*path) : nullptr;
                 h && h->session->owns_document()) {
        // A session with its own document has the current title; otherwise the title is looked up
        // among the parked documents, and stays empty when none is there.
        e.title = h->title;
      } else if (path) {
        for (const ParkedDocument& p : parked_)
          if (same(p.path, *path) && p.document) e.title = p.document->project().metadata.title;
      }
      return e;
    };
    if (!shown || !listed(open_paths_, *shown)) out.push_back(entry_of(shown));
    for (const fs::path& p : open_paths_) out.push_back(entry_of(p));
    for (const Held& h : held) {
      const fs::path& p = h.session->path();
      // A session whose project already has a tab was marked by entry_of, so adding it again would
      // list the project twice.
      if (std::ranges::any_of(
              out, [&](const OpenProjectEntry& e) { return e.path && same(*e.path, p); }))
        continue;
      OpenProjectEntry e = entry_of(p);
      e.opened = false;
      out.push_back(std::move(e));
    }
  }
  // Without a locks folder the answer covers this process alone. With one, the lookups below run
  // after open_mutex_ is released.
  if (locks_dir.empty()) return out;
  // Another program's hold, as its package lock names it; the window's own locks name nobody.
  for (OpenProjectEntry& e : out) {
    if (!e.path || e.editing_by) continue;
    auto other = holder(*e.path, locks_dir);
    if (!other) continue;
    e.editing_by = std::move(other->label);
    e.owner = other->owner;
    e.opened = false;
  }
  return out;
}

}  // namespace qm_mcp::projects
