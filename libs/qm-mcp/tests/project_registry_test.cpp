// The one registry of agent sessions and open projects: one session a package, who holds one,
// sessions with a project of their own saved and read again, the idle sweep (never a session with
// a call in progress), sessions kept for a later connection's key, and the window's open projects
// opened, switched, closed and read again when their package changed on disk.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/library/package/package.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/offline/project_registry.hpp"
#include "support/temp_env.hpp"

namespace project_registry_test {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_mcp::offline::FileHost;
using qm_mcp::projects::OpenProjectEntry;
using qm_mcp::projects::ParkedDocument;
using qm_mcp::projects::ProjectRegistry;
namespace package = qm_library::package;

// The person's window: one document slot and its package path.
class Window final : public qm_mcp::projects::WindowSlot {
 public:
  std::optional<fs::path> shown_path() const override { return path_; }
  std::string shown_title() const override { return document_->project().metadata.title; }
  ParkedDocument replace(ParkedDocument next, bool has_path) override {
    ParkedDocument previous{path_.value_or(fs::path()), std::move(document_), std::move(mark_),
                            std::nullopt};
    document_ = std::move(next.document);
    path_ = has_path ? std::optional(next.path) : std::nullopt;
    mark_ = std::move(next.mark);
    return previous;
  }
  std::expected<ParkedDocument, std::string> read_package(
      const fs::path& path, std::optional<qm_library::assets::LockGuard> lock) override {
    ++reads_;
    return read(path, std::move(lock));
  }
  static std::expected<ParkedDocument, std::string> read(
      const fs::path& path, std::optional<qm_library::assets::LockGuard> lock = {}) {
    auto loaded = package::open_project_package(path);
    if (!loaded) return std::unexpected(loaded.error().message());
    return ParkedDocument{
        path, std::make_unique<qm_core::edit::Document>(std::move(loaded->project)),
        package::PackageMark{loaded->fingerprint, loaded->stamp, nullptr}, std::move(lock)};
  }

  qm_core::edit::Document* document() const { return document_.get(); }
  int reads() const { return reads_; }

 private:
  std::optional<fs::path> path_;
  std::unique_ptr<qm_core::edit::Document> document_ =
      std::make_unique<qm_core::edit::Document>(qm_core::model::project::new_project("Untitled"));
  package::PackageMark mark_;
  int reads_ = 0;
};

class Registry : public ::testing::Test {
 protected:
  // A file host with a new project of that title open in its own package.
  std::unique_ptr<FileHost> opened(const std::string& title) {
    auto files = std::make_unique<FileHost>(dir_.path() / "Projects", dir_.path() / "Exports");
    EXPECT_TRUE(files->project_new(title));
    return files;
  }
  static std::string title_of(FileHost& files) {
    std::string title;
    (void)files.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      title = d.project().metadata.title;
      return json(nullptr);
    });
    return title;
  }
  static json read_json(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return json::parse(s.str());
  }
  static void write_json(const fs::path& file, const json& value) {
    std::ofstream(file) << value.dump();
  }

  qm_mcp_test::TempDir dir_;
  ProjectRegistry registry_;
};

TEST_F(Registry, OneSessionAPackageAndItsHolderIsNamed) {
  int changes = 0;
  registry_.set_listener([&] { ++changes; });
  const fs::path a = dir_.path() / "A.qmproj";
  const fs::path b = dir_.path() / "B.qmproj";
  const auto first = registry_.take_session(a, "Claude (agent session 1)", 1);
  ASSERT_TRUE(first);
  const auto other = registry_.take_session(a, "Codex (agent session 2)", 2);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().owner, 1u);
  EXPECT_EQ(other.error().label, "Claude (agent session 1)");
  EXPECT_EQ(*registry_.take_session(a, "Claude (agent session 1)", 1), *first);
  EXPECT_EQ(registry_.find_session(a), *first);
  EXPECT_EQ(registry_.find_session(b), nullptr);
  EXPECT_EQ(registry_.holder(a, dir_.path() / "Locks")->label, "Claude (agent session 1)");
  EXPECT_FALSE(registry_.holder(b, dir_.path() / "Locks"));
  EXPECT_EQ(changes, 1);

  // Without a document of its own nothing is saved; the package is free for the other agent.
  EXPECT_FALSE(registry_.end_session(*first));
  EXPECT_FALSE(registry_.is_registered(*first));
  EXPECT_FALSE((*first)->begin_use());
  EXPECT_TRUE(registry_.take_session(a, "Codex (agent session 2)", 2));
  EXPECT_EQ(changes, 3);
}

TEST_F(Registry, ASessionsOwnProjectIsSavedAndReadAgainWhenItChangedOnDisk) {
  auto files = opened("Own");
  const fs::path package = *files->project_path();
  const fs::path locks = files->locks_dir();
  auto session = *registry_.take_session(package, "Claude (agent session 1)", 1, std::move(files));
  ASSERT_TRUE(session->owns_document());
  EXPECT_EQ(session->reload_if_changed(), false);

  // Another program saves the package: the session reads it before its next edit.
  json written = read_json(package / "project.json");
  written["metadata"]["title"] = "Changed elsewhere, a longer title";
  write_json(package / "project.json", written);
  EXPECT_EQ(session->reload_if_changed(), true);
  EXPECT_EQ(title_of(*session->files()), "Changed elsewhere, a longer title");
  EXPECT_EQ(session->reload_if_changed(), false);

  // Ending the session saves the project and lets the package go for anyone.
  EXPECT_EQ(registry_.end_session(session), package);
  EXPECT_FALSE(registry_.holder(package, locks));
  FileHost again(dir_.path() / "Projects", dir_.path() / "Exports");
  ASSERT_TRUE(again.project_open(package));
  EXPECT_EQ(title_of(again), "Changed elsewhere, a longer title");
}

TEST_F(Registry, TheIdleSweepEndsQuietSessionsButNeverOneWithACallInProgress) {
  auto quiet_files = opened("Quiet");
  const fs::path quiet_package = *quiet_files->project_path();
  auto quiet = *registry_.take_session(quiet_package, "quiet", 1, std::move(quiet_files));
  auto busy_files = opened("Busy");
  const fs::path busy_package = *busy_files->project_path();
  auto busy = *registry_.take_session(busy_package, "busy", 2, std::move(busy_files));
  auto in_window = *registry_.take_session(dir_.path() / "Window.qmproj", "window", 3);
  ASSERT_TRUE(busy->begin_use());

  const auto idle = qm_mcp::projects::idle_sessions(registry_.sessions(), std::chrono::seconds(0));
  EXPECT_EQ(idle, (std::vector{quiet, in_window}));
  EXPECT_TRUE(qm_mcp::projects::idle_sessions(registry_.sessions(), std::chrono::hours(1)).empty());

  const auto snapshots = registry_.end_idle_sessions(std::chrono::seconds(0));
  ASSERT_EQ(snapshots.size(), 1u);  // the window's session had no project of its own
  EXPECT_EQ(snapshots[0].package, quiet_package);
  EXPECT_EQ(snapshots[0].label, "quiet");
  EXPECT_EQ(registry_.sessions(), std::vector{busy});
  EXPECT_FALSE(quiet->begin_use());
  // However long the call runs, its session stays; once done it goes idle like any other.
  busy->end_use();
  EXPECT_EQ(registry_.end_idle_sessions(std::chrono::seconds(0)).size(), 1u);
  EXPECT_TRUE(registry_.sessions().empty());
}

TEST_F(Registry, AKeptSessionIsTakenUpOnceAndNotAfterItEnded) {
  auto files = opened("Kept");
  const fs::path package = *files->project_path();
  auto session = *registry_.take_session(package, "kept", 4, std::move(files));
  registry_.park_for_resume("key", 4, session);
  // Kept, it still holds its package.
  EXPECT_EQ(registry_.holder(package, dir_.path() / "Locks")->owner, 4u);
  EXPECT_FALSE(registry_.take_resumable("other key"));
  const auto taken = registry_.take_resumable("key");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->first, 4u);
  EXPECT_EQ(taken->second, session);
  EXPECT_FALSE(registry_.take_resumable("key"));

  // Kept again, then ended by the idle sweep: the key finds nothing.
  registry_.park_for_resume("key", 4, session);
  EXPECT_EQ(registry_.end_idle_sessions(std::chrono::seconds(0)).size(), 1u);
  EXPECT_FALSE(registry_.take_resumable("key"));
}

class OpenProjects : public Registry {
 protected:
  fs::path made(const std::string& title) {
    auto path = package::create_project_package(dir_.path() / "Projects",
                                                qm_core::model::project::new_project(title));
    EXPECT_TRUE(path);
    return *path;
  }
  // The window opens the package as the person does: read, then shown with the current one kept.
  void open(const fs::path& path) {
    auto read = Window::read(path);
    ASSERT_TRUE(read) << read.error();
    ASSERT_TRUE(registry_.show_in_window(window_, path, std::move(*read)));
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const auto& e : registry_.open_projects(window_, dir_.path() / "Locks"))
      out.push_back(e.title + (e.shown ? "*" : ""));
    return out;
  }
  std::string shown() const { return window_.shown_title(); }
  static void add_text(qm_core::edit::Document& d, const std::string& text) {
    auto call = qm_core::commands::CommandCall::from_value(
        json{{"command", "clip_add_text"}, {"args", {{"text", text}, {"start", 0}}}});
    ASSERT_TRUE(call.has_value()) << call.error().message;
    ASSERT_TRUE(d.apply(*call).has_value()) << text;
  }
  static void add_text(FileHost& files, const std::string& text) {
    auto added = files.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      add_text(d, text);
      return json(nullptr);
    });
    ASSERT_TRUE(added.has_value()) << added.error();
    // The change is saved off the call's road: on disk before the test reads or writes the file.
    files.settle();
  }
  static std::vector<std::string> texts(const qm_core::edit::Document& d) {
    std::vector<std::string> out;
    for (const auto& clip : d.project().timeline.clips) {
      const json tree = qm_core::rec::to_tree(clip);
      out.push_back(tree.at("content").value("text", std::string()));
    }
    return out;
  }
  static std::vector<std::string> texts(FileHost& files) {
    std::vector<std::string> out;
    (void)files.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      out = texts(d);
      return json(nullptr);
    });
    return out;
  }
  // The clips' texts in the package's "project.json".
  static std::vector<std::string> texts_on_disk(const fs::path& package) {
    auto loaded = package::open_project_package(package);
    EXPECT_TRUE(loaded) << loaded.error().message();
    if (!loaded) return {};
    return texts(qm_core::edit::Document(std::move(loaded->project)));
  }
  // A session on the shown project, with an empty host to take its document over.
  qm_mcp::projects::Session agent_in_window(const fs::path& path, std::uint64_t owner) {
    auto spare = std::make_unique<FileHost>(dir_.path() / "Projects", dir_.path() / "Exports");
    auto taken = registry_.take_session(
        path, "Claude (agent session " + std::to_string(owner) + ")", owner, std::move(spare));
    EXPECT_TRUE(taken);
    return *taken;
  }

  Window window_;
};

TEST_F(OpenProjects, TwoAreOpenedSwitchedAndClosedInTabOrder) {
  int changes = 0;
  registry_.set_listener([&] { ++changes; });
  const fs::path a = made("A"), b = made("B"), c = made("C");
  open(a);
  qm_core::edit::Document* a_document = window_.document();
  open(b);
  EXPECT_EQ(titles(), (std::vector<std::string>{"A", "B*"}));
  EXPECT_TRUE(registry_.is_parked(a));
  EXPECT_TRUE(registry_.in_use(a));
  EXPECT_FALSE(registry_.is_parked(b));
  const auto listed = registry_.open_projects(window_, dir_.path() / "Locks");
  EXPECT_EQ(qm_mcp::projects::entry_json(listed[1]).dump(), json({{"editing_by", nullptr},
                                                                  {"opened", true},
                                                                  {"path", b.string()},
                                                                  {"shown", true},
                                                                  {"title", "B"}})
                                                                .dump());

  // Switching back finds A's own document, undo history and all; the tabs keep their order.
  ASSERT_TRUE(registry_.show_in_window(window_, a, std::nullopt));
  EXPECT_EQ(window_.document(), a_document);
  EXPECT_EQ(titles(), (std::vector<std::string>{"A*", "B"}));
  EXPECT_EQ(window_.reads(), 0);
  EXPECT_EQ(
      registry_.show_in_window(window_, dir_.path() / "Projects" / "Never.quillmont", std::nullopt)
          .error(),
      "That project isn't open any more.");

  // Closing the shown one shows the next; closing the last tab wraps to the first.
  open(c);
  ASSERT_TRUE(registry_.show_in_window(window_, a, std::nullopt));
  ASSERT_TRUE(registry_.close_project(window_, a));
  EXPECT_EQ(titles(), (std::vector<std::string>{"B*", "C"}));
  ASSERT_TRUE(registry_.show_in_window(window_, c, std::nullopt));
  ASSERT_TRUE(registry_.close_project(window_, c));
  EXPECT_EQ(titles(), (std::vector<std::string>{"B*"}));
  EXPECT_FALSE(registry_.is_parked(c));
  EXPECT_EQ(registry_.close_project(window_, b).error(), "This is the only open project.");
  EXPECT_EQ(titles(), (std::vector<std::string>{"B*"}));

  // A renamed package stays open under its new name; one forgotten leaves the tabs.
  open(a);
  const fs::path renamed = dir_.path() / "Projects" / "B renamed.quillmont";
  fs::rename(b, renamed);
  registry_.rename_open(b, renamed);
  ASSERT_TRUE(registry_.show_in_window(window_, renamed, std::nullopt));
  EXPECT_EQ(shown(), "B");
  registry_.forget(a);
  EXPECT_EQ(titles(), (std::vector<std::string>{"B*"}));
  EXPECT_GT(changes, 0);
}

TEST_F(OpenProjects, AParkedPackageChangedOnDiskIsReadAgainWithANote) {
  const fs::path a = made("A"), b = made("B");
  open(a);
  qm_core::edit::Document* a_document = window_.document();
  open(b);
  json written = read_json(a / "project.json");
  written["metadata"]["title"] = "A, as another program saved it";
  write_json(a / "project.json", written);

  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(registry_.show_in_window(window_, a, std::nullopt));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, a.string() + ": changed on disk since it was parked; reading it again\n");
  EXPECT_EQ(window_.reads(), 1);
  EXPECT_NE(window_.document(), a_document);
  EXPECT_EQ(shown(), "A, as another program saved it");
  EXPECT_TRUE(window_.document()->undo_steps().empty());
  // B, unchanged while parked, comes back as it was.
  ASSERT_TRUE(registry_.show_in_window(window_, b, std::nullopt));
  EXPECT_EQ(window_.reads(), 1);
  EXPECT_EQ(titles(), (std::vector<std::string>{"A, as another program saved it", "B*"}));
}

TEST_F(OpenProjects, TheAgentsProjectsAreListedAndOneAnAgentEditsDoesntClose) {
  const fs::path a = made("A"), b = made("B");
  open(a);
  open(b);
  const auto in_window = *registry_.take_session(b, "Claude (agent session 7)", 7);
  auto files = opened("Agent's own");
  const fs::path own = *files->project_path();
  const auto agent = *registry_.take_session(own, "Codex (agent session 8)", 8, std::move(files));
  const auto listed = registry_.open_projects(window_, dir_.path() / "Locks");
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1].editing_by, "Claude (agent session 7)");
  EXPECT_EQ(listed[1].owner, 7u);
  EXPECT_FALSE(listed[1].opened);
  EXPECT_TRUE(listed[1].shown);
  EXPECT_EQ(listed[2].title, "Agent's own");
  EXPECT_EQ(listed[2].editing_by, "Codex (agent session 8)");
  EXPECT_FALSE(listed[2].opened);
  EXPECT_FALSE(listed[2].shown);

  EXPECT_EQ(registry_.close_project(window_, b).error(),
            "An agent is editing this project; it closes when the agent is done.");
  EXPECT_EQ(titles(), (std::vector<std::string>{"A", "B*", "Agent's own"}));
  (void)registry_.end_session(in_window);
  ASSERT_TRUE(registry_.close_project(window_, b));
  EXPECT_EQ(titles(), (std::vector<std::string>{"A*", "Agent's own"}));
  (void)registry_.end_session(agent);
  EXPECT_EQ(titles(), (std::vector<std::string>{"A*"}));
}

// The window switching away from the project an agent edits there leaves the agent that very
// document as its own, where its edits go on unseen; switching back takes it into the window again
// with everything done meanwhile, undo history included, and the agent shares it once more.
TEST_F(OpenProjects, AnAgentEditingTheShownProjectKeepsItsDocumentWhenTheWindowSwitchesAway) {
  const fs::path a = made("A"), b = made("B");
  open(a);
  const auto agent = agent_in_window(a, 7);
  ASSERT_FALSE(agent->owns_document());
  add_text(*window_.document(), "with the person watching");

  open(b);
  EXPECT_EQ(shown(), "B");
  ASSERT_TRUE(agent->owns_document());
  EXPECT_FALSE(registry_.is_parked(a)) << "the agent has it, not the parked list";
  EXPECT_EQ(texts(*agent->files()), std::vector<std::string>{"with the person watching"});
  add_text(*agent->files(), "unseen");
  ASSERT_TRUE(agent->save());
  EXPECT_EQ(texts_on_disk(a), (std::vector<std::string>{"with the person watching", "unseen"}));
  EXPECT_TRUE(texts(*window_.document()).empty()) << "the window's B is untouched";
  EXPECT_EQ(titles(), (std::vector<std::string>{"A", "B*"}));
  EXPECT_EQ(registry_.open_projects(window_, dir_.path() / "Locks")[0].editing_by,
            "Claude (agent session 7)");

  ASSERT_TRUE(registry_.show_in_window(window_, a, std::nullopt));
  EXPECT_EQ(window_.reads(), 0) << "the agent's document itself, not the package read again";
  EXPECT_FALSE(agent->owns_document());
  EXPECT_TRUE(registry_.is_parked(b));
  EXPECT_EQ(texts(*window_.document()),
            (std::vector<std::string>{"with the person watching", "unseen"}));
  ASSERT_EQ(window_.document()->undo_steps().size(), 2u);
  ASSERT_TRUE(window_.document()->undo());
  EXPECT_EQ(texts(*window_.document()), std::vector<std::string>{"with the person watching"});
}

// Showing a project an agent made on its own moves its document into the window: what it did
// before is there and undoes; the agent shares the window's document from then on.
TEST_F(OpenProjects, ShowingAnAgentsOwnProjectMovesItsDocumentIntoTheWindow) {
  const fs::path a = made("A");
  open(a);
  auto files = opened("Agent's own");
  const fs::path own = *files->project_path();
  add_text(*files, "made alone");
  const auto agent = *registry_.take_session(own, "Codex (agent session 8)", 8, std::move(files));
  ASSERT_TRUE(registry_.holds_document(own));
  EXPECT_FALSE(registry_.is_parked(own));

  ASSERT_TRUE(registry_.show_in_window(window_, own, std::nullopt));
  EXPECT_EQ(shown(), "Agent's own");
  EXPECT_EQ(window_.reads(), 0);
  EXPECT_FALSE(agent->owns_document());
  EXPECT_FALSE(registry_.holds_document(own)) << "in the window now";
  EXPECT_TRUE(registry_.is_registered(agent)) << "the session goes on, in the window";
  EXPECT_EQ(texts(*window_.document()), std::vector<std::string>{"made alone"});
  ASSERT_EQ(window_.document()->undo_steps().size(), 1u);
  const auto listed = registry_.open_projects(window_, dir_.path() / "Locks");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_TRUE(listed[1].shown);
  EXPECT_EQ(listed[1].editing_by, "Codex (agent session 8)");
  EXPECT_EQ(titles(), (std::vector<std::string>{"A", "Agent's own*"}));
  ASSERT_TRUE(window_.document()->undo());
  EXPECT_TRUE(texts(*window_.document()).empty());
  // The agent's host holds nothing: the session ends without a save of its own.
  EXPECT_FALSE(registry_.end_session(agent));
  EXPECT_EQ(shown(), "Agent's own");
}

// A session that ends with a document of its own is saved; when the person has the project open
// its document is parked, so switching to it shows the agent's work with its undo history. One
// whose save is refused (the package changed on disk) is only reported, and not parked.
TEST_F(OpenProjects, AnEndedSessionsProjectThePersonHasOpenIsParkedWithTheAgentsWork) {
  const fs::path a = made("A"), b = made("B"), c = made("C");
  open(a);
  const auto on_a = agent_in_window(a, 7);
  open(c);
  const auto on_c = agent_in_window(c, 9);
  open(b);
  ASSERT_TRUE(on_a->owns_document());
  ASSERT_TRUE(on_c->owns_document());
  add_text(*on_a->files(), "the agent's work");
  add_text(*on_c->files(), "refused");
  json written = read_json(c / "project.json");
  written["metadata"]["title"] = "C, as another program saved it";
  write_json(c / "project.json", written);

  ::testing::internal::CaptureStderr();
  const auto ended = registry_.end_idle_sessions(std::chrono::seconds(0));
  const std::string said = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(ended.size(), 2u);
  EXPECT_TRUE(said.starts_with("saving an agent's project failed: ")) << said;
  EXPECT_EQ(std::ranges::count(said, '\n'), 1) << said;
  EXPECT_TRUE(registry_.is_parked(a));
  EXPECT_FALSE(registry_.is_parked(c));
  EXPECT_EQ(texts_on_disk(a), std::vector<std::string>{"the agent's work"});
  EXPECT_TRUE(texts_on_disk(c).empty()) << "the other program's save stands";

  ASSERT_TRUE(registry_.show_in_window(window_, a, std::nullopt));
  EXPECT_EQ(window_.reads(), 0);
  EXPECT_EQ(texts(*window_.document()), std::vector<std::string>{"the agent's work"});
  EXPECT_EQ(window_.document()->undo_steps().size(), 1u);
  // C, not parked, is read from its package as the other program left it.
  open(c);
  EXPECT_EQ(shown(), "C, as another program saved it");
  EXPECT_EQ(titles(), (std::vector<std::string>{"A", "C, as another program saved it*", "B"}));
}

}  // namespace project_registry_test
