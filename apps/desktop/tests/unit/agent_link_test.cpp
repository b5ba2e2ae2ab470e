// The agent link's desktop end, driven over socket pairs as the tool server drives it: the link
// messages, forwarded calls on the window's project, scripts, permissions and refused peers.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/activity.hpp"
#include "agent/link.hpp"
#include "window/window_tools.hpp"
#include "agent/permissions.hpp"
#include "app/app.hpp"
#include "commands/assistant/assistant_commands.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/library/assets/locks.hpp"
#include "qm/library/package/package.hpp"
#include "qm/mcp/offline/project_registry.hpp"
#include "qm/mcp/server/app_link.hpp"
#include "qm/mcp/server/link_paths.hpp"
#include "support/wait.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"
#include "support/test_app.hpp"

namespace {

using namespace qm_desktop;
using nlohmann::json;
using qm_desktop::testing::TempDir;
using qm_desktop::testing::TestApp;
using qm_mcp::server::Fd;

// The tool server's end of one connection served on a thread of the test.
class LinkPeer {
 public:
  explicit LinkPeer(app::App& app, uid_t as = ::geteuid()) {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    mine_ = Fd(fds[0]);
    server_ = std::thread([&app, fd = fds[1], as, this] {
      served_ = agent::serve_connection(app::agent_sessions(app), fd, as);
    });
  }
  ~LinkPeer() { close(); }

  void send_line(const std::string& line) {
    const std::string bytes = line + "\n";
    ASSERT_EQ(::send(mine_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // The next reply line; null at the end of the stream.
  json reply() {
    std::string line;
    char c;
    while (::read(mine_.get(), &c, 1) == 1) {
      if (c == '\n') return json::parse(line);
      line += c;
    }
    return nullptr;
  }
  json call(const std::string& tool, json args = json::object()) {
    send_line(json{{"tool", tool}, {"args", std::move(args)}}.dump());
    return reply();
  }
  bool close() {
    if (mine_) ::shutdown(mine_.get(), SHUT_WR);
    if (server_.joinable()) server_.join();
    mine_.reset();
    return served_;
  }

 private:
  Fd mine_;
  std::thread server_;
  bool served_ = false;
};

std::string text(const json& reply) {
  return reply.at("content").at(0).at("text").get<std::string>();
}
bool failed(const json& reply) { return reply.value("isError", false); }

// A program whose window shows a saved project, with agents' edits allowed and applied at once.
struct WindowProject : ::testing::Test {
  void SetUp() override {
    ::setenv("QM_ACTIVITY_FILE", (t.base / "agent-activity.jsonl").c_str(), 1);
    t.ok("project_new", {{"title", "Agents' board"}});
    t.ok("project_save");
    t.app->settings().set_quiet("mcp.edit", "allowed");
    t.app->settings().set_quiet("mcp.agentEdits", "apply");
    agent::forget_allowed_until_quit();
  }
  void TearDown() override { agent::set_question_dialog(nullptr); }
  std::size_t clips() {
    auto doc = t.app->state().lock_document();
    return doc->project().timeline.clips.size();
  }
  std::vector<json> events(std::string_view name) {
    std::vector<json> out;
    for (const auto& e : t.shell.events())
      if (e.name == name) out.push_back(e.payload);
    return out;
  }
  TestApp t;
};

TEST_F(WindowProject, LinkMessagesAnswerAsTheToolServerExpects) {
  LinkPeer peer(*t.app);
  // Lines that aren't JSON get no reply; the next request is answered as usual.
  peer.send_line("");
  peer.send_line("{");
  const json hello = peer.call("bridge_hello");
  EXPECT_FALSE(failed(hello));
  EXPECT_EQ(hello["resumed"], false);
  const std::string label = text(hello);
  EXPECT_TRUE(label.starts_with("an agent (session ")) << label;
  EXPECT_EQ(agent::agent_base_name(label), label);

  EXPECT_EQ(text(peer.call("bridge_hello", {{"client", "   "}})), label)
      << "a blank name keeps the label";
  const std::string named = text(peer.call("bridge_hello", {{"client", "  Claude Code "}}));
  EXPECT_TRUE(named.starts_with("Claude Code (agent session ")) << named;
  EXPECT_EQ(agent::agent_base_name(named), "Claude Code");
  EXPECT_EQ(peer.call("bridge_hello", {{"resume", "nothing stored here"}})["resumed"], false);

  EXPECT_EQ(json::parse(text(peer.call("bridge_script_end"))),
            (json{{"end", "nothing"}, {"steps", 0}}));
  EXPECT_EQ(text(peer.call("bridge_script_begin")), "{\"ok\":true}");
  const json again = peer.call("bridge_script_begin");
  EXPECT_TRUE(failed(again));
  EXPECT_EQ(text(again), "A script is already running on this session.");

  // A request without a tool is a forwarded call of no tool.
  peer.send_line("{}");
  const json none = peer.reply();
  EXPECT_TRUE(failed(none)) << none.dump();
  EXPECT_TRUE(peer.close());

  // The Agents panel's status counts the tool list.
  EXPECT_GT(t.ok("mcp_info")["tools"].get<std::uint64_t>(), 0u);
}

TEST_F(WindowProject, AgentEditLandsInTheWindowAndThePersonsUndoTakesItBack) {
  LinkPeer peer(*t.app);
  peer.call("bridge_hello", {{"client", "Claude Code"}});
  const json opened =
      peer.call("project_open", {{"path", t.app->state().project_path()->string()}});
  ASSERT_FALSE(failed(opened)) << opened.dump();
  EXPECT_EQ(json::parse(text(opened))["in_window"], true);

  const json added =
      peer.call("clip_add_text", {{"text", "Hello"}, {"start", 0}, {"duration", 2'000'000}});
  ASSERT_FALSE(failed(added)) << added.dump();
  const auto ids = json::parse(text(added))["added_clip_ids"];
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(clips(), 1u);
  EXPECT_FALSE(events("project:external").empty());

  const auto activity = events("agent:activity");
  ASSERT_GE(activity.size(), 2u);
  const json& start = activity[activity.size() - 2];
  const json& done = activity.back();
  EXPECT_EQ(start["phase"], "start");
  EXPECT_EQ(start["who"], "outside");
  EXPECT_EQ(start["name"], "Claude Code");
  EXPECT_EQ(start["tool"], "clip_add_text");
  EXPECT_TRUE(start["touched"].empty());
  EXPECT_EQ(done["phase"], "done");
  EXPECT_EQ(done["touched"], ids);
  EXPECT_EQ(done["step"], start["step"]);

  const auto logged = t.ok("mcp_activity", {{"limit", 5}});
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged[0]["tool"], "clip_add_text");

  t.ok("history_undo");
  EXPECT_EQ(clips(), 0u);

  ASSERT_TRUE(peer.close());
  EXPECT_EQ(events("agent:activity").back()["phase"], "finished")
      << "the connection's end is announced";
  EXPECT_EQ(services::connection_count(), 0u);
}

TEST_F(WindowProject, ScriptEndsAsOneUndoStepOrIsTakenBack) {
  struct Case {
    bool ok;
    std::size_t clips_after;
  };
  for (const Case c : {Case{true, 3}, Case{false, 0}}) {
    LinkPeer peer(*t.app);
    ASSERT_EQ(text(peer.call("bridge_script_begin")), "{\"ok\":true}");
    for (int i = 0; i < 3; ++i)
      ASSERT_FALSE(failed(peer.call(
          "clip_add_text", {{"text", "Line " + std::to_string(i)}, {"start", i * 1'000'000}})));
    const json ended = peer.call("bridge_script_end", {{"ok", c.ok}, {"label", "Agent: titles"}});
    EXPECT_EQ(json::parse(text(ended)), (json{{"end", "done"}, {"steps", 3}})) << c.ok;
    EXPECT_EQ(clips(), c.clips_after);
    {
      auto doc = t.app->state().lock_document();
      if (c.ok) {
        ASSERT_FALSE(doc->undo_steps().empty());
        EXPECT_EQ(doc->undo_steps().back().label, "Agent: titles");
      }
      EXPECT_TRUE(doc->redo_steps().empty()) << "a taken-back script leaves nothing to redo";
    }
    peer.close();
    if (c.ok) t.ok("history_undo");
    EXPECT_EQ(clips(), 0u) << "one undo takes back the whole script";
  }
}

TEST_F(WindowProject, AnotherUsersConnectionIsRefusedAndWrittenDown) {
  ::testing::internal::CaptureStderr();
  LinkPeer forged(*t.app, ::geteuid() + 1);
  // The refused stream is closed without an answer.
  EXPECT_TRUE(forged.call("clip_add_text", {{"text", "Sneaky"}}).is_null());
  EXPECT_FALSE(forged.close());
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("[agent link] refused a connection from user " + std::to_string(::geteuid())),
            std::string::npos)
      << log;
  EXPECT_EQ(clips(), 0u);
}

TEST_F(WindowProject, AgentsOwnProjectStaysOutOfTheWindowAndIsResumedByItsKey) {
  std::string package;
  {
    LinkPeer peer(*t.app);
    EXPECT_EQ(peer.call("bridge_hello", {{"client", "Codex"}, {"resume", "board-42"}})["resumed"],
              false);
    const json made = peer.call("project_new", {{"title", "Agent's own"}});
    ASSERT_FALSE(failed(made)) << made.dump();
    package = json::parse(text(made))["path"].get<std::string>();
    const auto before = events("agent:activity").size();
    ASSERT_FALSE(failed(peer.call("clip_add_text", {{"text", "Elsewhere"}, {"start", 0}})));
    EXPECT_EQ(events("agent:activity").size(), before)
        << "work outside the window isn't shown there";
    EXPECT_EQ(clips(), 0u) << "the window's project is untouched";
    EXPECT_EQ(t.ok("mcp_activity", {{"limit", 1}})[0]["tool"], "clip_add_text")
        << "but it is in the log";
  }
  // A later session with the same key takes the project over where the first left it.
  LinkPeer again(*t.app);
  EXPECT_EQ(again.call("bridge_hello", {{"client", "Codex"}, {"resume", "board-42"}})["resumed"],
            true);
  const json project = json::parse(text(again.call("project_get")));
  ASSERT_TRUE(project.contains("clips")) << project.dump().substr(0, 200);
  EXPECT_EQ(project["title"], "Agent's own");
  EXPECT_EQ(project["clips"].size(), 1u);
  // Handing it back saves it into its package and the session works in the window again.
  ASSERT_FALSE(failed(again.call("agent_done")));
  ASSERT_FALSE(failed(again.call("clip_add_text", {{"text", "In the window"}, {"start", 0}})));
  EXPECT_EQ(clips(), 1u);
  again.close();
  std::ifstream saved(std::filesystem::path(package) / "project.json");
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(saved), {}).find("Elsewhere"),
            std::string::npos);
}

// One agent at a time edits the window's project: a second is refused with the first one's
// session named, the window's list names the first, and once it hands the project back the
// second goes ahead.
TEST_F(WindowProject, TwoAgentsOnTheWindowsProjectTakeTurns) {
  LinkPeer first(*t.app);
  first.call("bridge_hello", {{"client", "Claude"}});
  LinkPeer second(*t.app);
  second.call("bridge_hello", {{"client", "Codex"}});
  ASSERT_FALSE(failed(first.call("clip_add_text", {{"text", "First"}, {"start", 0}})));
  const json refused = second.call("clip_add_text", {{"text", "Second"}, {"start", 0}});
  ASSERT_TRUE(failed(refused));
  const auto holder = t.app->projects().find_session(*t.app->state().project_path());
  ASSERT_TRUE(holder);
  // Named as a package's lock holder is: who, which process, which package.
  EXPECT_EQ(text(refused),
            holder->label() + " is editing this project (process " + std::to_string(::getpid()) +
                ", " + std::filesystem::canonical(*t.app->state().project_path()).string() + ").");
  EXPECT_EQ(holder->label().rfind("Claude (agent session ", 0), 0u) << holder->label();
  const json listed = t.ok("open_projects_list");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["editing_by"], holder->label());
  EXPECT_EQ(listed[0]["opened"], false);

  ASSERT_FALSE(failed(first.call("agent_done")));
  EXPECT_FALSE(t.app->projects().is_registered(holder));
  ASSERT_FALSE(failed(second.call("clip_add_text", {{"text", "Second"}, {"start", 0}})));
  EXPECT_EQ(clips(), 2u);
  EXPECT_NE(t.app->projects().find_session(*t.app->state().project_path())->label().find("Codex"),
            std::string::npos);
}

// An agent that goes quiet lets go: its own project is saved and its package lock released, so
// the person can open it; its next call works in the window again.
TEST_F(WindowProject, AnIdleSessionSavesAndLetsGoOfItsOwnProject) {
  // Long enough that a loaded machine doesn't end the session between a call and the next look.
  agent::set_session_idle_time(std::chrono::milliseconds(1500));
  LinkPeer peer(*t.app);
  peer.call("bridge_hello", {{"client", "Codex"}});
  const json made = peer.call("project_new", {{"title", "Left alone"}});
  ASSERT_FALSE(failed(made)) << made.dump();
  const std::string package = json::parse(text(made))["path"].get<std::string>();
  ASSERT_FALSE(failed(peer.call("clip_add_text", {{"text", "Kept"}, {"start", 0}})));
  // The session's own project is locked as the tool server's are, in the data folder's locks.
  const auto locks = qm_library::assets::locks_dir();
  ASSERT_TRUE(qm_library::assets::lock_holder(locks, package)) << "the agent holds its package";
  EXPECT_TRUE(qm_desktop::testing::wait_until(
      [&] { return !qm_library::assets::lock_holder(locks, package); }, std::chrono::seconds(10)));
  std::ifstream saved(std::filesystem::path(package) / "project.json");
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(saved), {}).find("Kept"), std::string::npos);
  ASSERT_FALSE(failed(peer.call("clip_add_text", {{"text", "In the window"}, {"start", 0}})));
  EXPECT_EQ(clips(), 1u);

  // A session left for resuming by its key goes idle too (any connection's look ends it).
  std::string parked;
  {
    LinkPeer leaving(*t.app);
    leaving.call("bridge_hello", {{"client", "Codex"}, {"resume", "later-7"}});
    const json own = leaving.call("project_new", {{"title", "Parked"}});
    ASSERT_FALSE(failed(own)) << own.dump();
    parked = json::parse(text(own))["path"].get<std::string>();
  }
  ASSERT_TRUE(qm_library::assets::lock_holder(locks, parked)) << "parked for its key, still held";
  EXPECT_TRUE(qm_desktop::testing::wait_until(
      [&] { return !qm_library::assets::lock_holder(locks, parked); }, std::chrono::seconds(10)));
  LinkPeer back(*t.app);
  EXPECT_EQ(back.call("bridge_hello", {{"client", "Codex"}, {"resume", "later-7"}})["resumed"],
            false);
  agent::set_session_idle_time(std::chrono::seconds(180));
}

TEST_F(WindowProject, ConnectedAgentsTurnBusyWithACallAndIdleWithAgentDone) {
  int changes = 0;
  agent::on_agents_changed([&] { ++changes; });
  {
    LinkPeer peer(*t.app);
    peer.call("bridge_hello", {{"client", "Codex"}});
    auto agents = agent::connected_agents();
    ASSERT_EQ(agents.size(), 1u);
    EXPECT_EQ(agents[0].name, "Codex");
    EXPECT_FALSE(agents[0].busy);
    EXPECT_EQ(changes, 0) << "naming an idle agent changes nothing the tray shows";

    ASSERT_FALSE(failed(peer.call("clip_add_text", {{"text", "One"}, {"start", 0}})));
    agents = agent::connected_agents();
    EXPECT_TRUE(agents[0].busy);
    EXPECT_EQ(agents[0].activity, 0);
    EXPECT_EQ(agents[0].project_title, "Agents' board");
    EXPECT_EQ(agents[0].project_path, t.app->state().project_path());
    const int after_first = changes;
    EXPECT_EQ(after_first, 2) << "busy at the start, the project at the end";
    ASSERT_FALSE(failed(peer.call("clip_add_text", {{"text", "Two"}, {"start", 1'000'000}})));
    EXPECT_EQ(changes, after_first) << "a second edit of the same project changes nothing shown";

    ASSERT_FALSE(failed(peer.call("agent_done")));
    EXPECT_FALSE(agent::connected_agents()[0].busy);
    peer.close();
  }
  EXPECT_TRUE(agent::connected_agents().empty());
  agent::on_agents_changed(nullptr);
}

TEST_F(WindowProject, QuittingEndsTheConnectionsBeforeTheProgramGoes) {
  LinkPeer peer(*t.app);
  EXPECT_FALSE(failed(peer.call("bridge_hello")));
  EXPECT_EQ(services::connection_count(), 1u);
  EXPECT_TRUE(agent::close_connections(std::chrono::seconds(10)));
  EXPECT_EQ(services::connection_count(), 0u);
  EXPECT_TRUE(peer.reply().is_null()) << "the agent's end sees the link closed";
  EXPECT_TRUE(peer.close());
}

// The window's playhead moves for a session working there; a session on a project of its own
// is told so, until project_show opens that project in the window.
TEST_F(WindowProject, SeekReachesTheWindowAndProjectShowBringsTheSessionsProjectThere) {
  LinkPeer peer(*t.app);
  peer.call("bridge_hello", {{"client", "Codex"}});
  const json moved = peer.call("playhead_set", {{"time", -2}});
  ASSERT_FALSE(failed(moved)) << moved.dump();
  const json shown_first = peer.call("project_show");
  ASSERT_FALSE(failed(shown_first)) << shown_first.dump();
  EXPECT_EQ(json::parse(text(shown_first))["shown"], true);
  ASSERT_FALSE(failed(peer.call("playhead_set", {{"time", 1.5}})));
  EXPECT_EQ(events("app:seek"), (std::vector<json>{0, 1'500'000}));

  const json made = peer.call("project_new", {{"title", "Agent's own"}});
  ASSERT_FALSE(failed(made)) << made.dump();
  const std::string package = json::parse(text(made))["path"].get<std::string>();
  const json refused = peer.call("playhead_set", {{"time", 1}});
  ASSERT_TRUE(failed(refused));
  EXPECT_EQ(text(refused),
            "This session's project isn't in the person's window, so there's no playhead to move. "
            "project_show shows it, if the person wants to watch.");
  EXPECT_EQ(events("app:seek").size(), 2u);

  ASSERT_FALSE(failed(peer.call("clip_add_text", {{"text", "Made alone"}, {"start", 0}})));
  const auto navigations = events("app:navigate").size();
  const json shown = peer.call("project_show");
  ASSERT_FALSE(failed(shown)) << shown.dump();
  const json answer = json::parse(text(shown));
  EXPECT_EQ(answer["shown"], true);
  EXPECT_TRUE(std::filesystem::equivalent(answer["path"].get<std::string>(), package));
  ASSERT_TRUE(t.app->state().project_path());
  EXPECT_TRUE(std::filesystem::equivalent(*t.app->state().project_path(), package));
  EXPECT_EQ(clips(), 1u) << "the window shows the agent's work";
  EXPECT_EQ(events("app:navigate").size(), navigations + 1);
  ASSERT_FALSE(failed(peer.call("playhead_set", {{"time", 1}})));
  EXPECT_EQ(events("app:seek").back(), 1'000'000);
}

// A project of the agent's own moves into the window by project_show, edits and undo history
// with it, and the agent's later edits land in the window's document. When the person switches
// away, the agent keeps editing that document as its own; once it is done, the person switching
// back finds all of it there, undo history included.
TEST_F(WindowProject, TheAgentsDocumentMovesBetweenItsSessionAndTheWindow) {
  const std::string board = t.app->state().project_path()->string();
  LinkPeer peer(*t.app);
  peer.call("bridge_hello", {{"client", "Codex"}});
  const json made = peer.call("project_new", {{"title", "Agent's own"}});
  ASSERT_FALSE(failed(made)) << made.dump();
  const std::string package = json::parse(text(made))["path"].get<std::string>();
  ASSERT_FALSE(failed(peer.call("clip_add_text", {{"text", "Made alone"}, {"start", 0}})));

  const json shown = peer.call("project_show");
  ASSERT_FALSE(failed(shown)) << shown.dump();
  EXPECT_EQ(json::parse(text(shown))["shown"], true);
  ASSERT_TRUE(std::filesystem::equivalent(*t.app->state().project_path(), package));
  EXPECT_EQ(clips(), 1u);
  {
    auto doc = t.app->state().lock_document();
    EXPECT_EQ(doc->undo_steps().size(), 1u) << "the agent's undo history came along";
  }
  ASSERT_FALSE(failed(peer.call("clip_add_text", {{"text", "Watched"}, {"start", 1'000'000}})));
  EXPECT_EQ(clips(), 2u) << "a later edit lands in the window's document";
  t.ok("history_undo");
  EXPECT_EQ(clips(), 1u);
  t.ok("history_undo");
  EXPECT_EQ(clips(), 0u) << "the edit made before the show undoes in the window";
  t.ok("history_redo");
  t.ok("history_redo");

  // The person switches back to the board: the agent goes on with its project unseen.
  t.ok("open_project_switch", {{"path", board}});
  ASSERT_EQ(t.app->state().project_path()->string(), board);
  ASSERT_FALSE(failed(peer.call("clip_add_text", {{"text", "Unseen"}, {"start", 2'000'000}})));
  EXPECT_EQ(clips(), 0u) << "the board is untouched";
  EXPECT_EQ(json::parse(text(peer.call("project_get")))["clips"].size(), 3u);
  const json refused = peer.call("playhead_set", {{"time", 1}});
  EXPECT_TRUE(failed(refused)) << "its project isn't in the window any more";

  // Done, the agent's document waits among the person's open projects.
  ASSERT_FALSE(failed(peer.call("agent_done")));
  EXPECT_TRUE(t.app->projects().is_parked(package));
  t.ok("open_project_switch", {{"path", package}});
  EXPECT_EQ(clips(), 3u);
  auto doc = t.app->state().lock_document();
  EXPECT_EQ(doc->undo_steps().size(), 3u);
}

// The package an editor address of the page names ("/editor/" and the path as a URI component).
std::string editor_package(const std::string& address) {
  const std::string_view head = "/editor/";
  if (!address.starts_with(head)) return {};
  std::string out;
  for (std::size_t i = head.size(); i < address.size(); ++i) {
    if (address[i] == '%' && i + 2 < address.size()) {
      out.push_back(static_cast<char>(std::stoi(address.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(address[i]);
    }
  }
  return out;
}

// The window's open projects through the link: the list, a switch (the page reloads and shows
// the editor) and a close (the window shows the one left).
TEST_F(WindowProject, OpenProjectsAreListedSwitchedAndClosedByAnAgent) {
  const std::string first = t.app->state().project_path()->string();
  t.ok("project_new", {{"title", "Second board"}});
  const std::string second = t.ok("project_save").get<std::string>();
  LinkPeer peer(*t.app);
  const auto listed = [&] {
    const json r = peer.call("open_projects_list");
    EXPECT_FALSE(failed(r)) << r.dump();
    std::map<std::string, bool> shown;
    for (const json& e : json::parse(text(r)))
      shown[e.at("path").get<std::string>()] = e.at("shown").get<bool>();
    return shown;
  };
  EXPECT_EQ(listed(), (std::map<std::string, bool>{{first, false}, {second, true}}));

  const auto external = events("project:external").size();
  const json switched = peer.call("open_project_switch", {{"path", first}});
  ASSERT_FALSE(failed(switched)) << switched.dump();
  EXPECT_EQ(json::parse(text(switched)),
            (json{{"title", "Agents' board"}, {"path", first}, {"shown", true}}));
  EXPECT_EQ(t.app->state().project_path()->string(), first);
  EXPECT_EQ(events("project:external").size(), external + 1);
  EXPECT_EQ(editor_package(events("app:navigate").back().get<std::string>()), first)
      << "the page shows the editor of the project switched to";

  const json closed = peer.call("open_project_close", {{"path", second}});
  ASSERT_FALSE(failed(closed)) << closed.dump();
  EXPECT_EQ(json::parse(text(closed)),
            (json{{"closed", second}, {"shown", {{"title", "Agents' board"}, {"path", first}}}}));
  EXPECT_EQ(listed(), (std::map<std::string, bool>{{first, true}}));
  const json last = peer.call("open_project_close", {{"path", first}});
  EXPECT_TRUE(failed(last)) << "the window keeps a project to show: " << last.dump();
}

// The window's own refusals reach the agent as their texts, and nothing is sent to the page.
TEST_F(WindowProject, WindowOperationsRefuseWithTheirOwnTexts) {
  LinkPeer peer(*t.app);
  const struct {
    const char* tool;
    json args;
    const char* text;
  } rows[] = {
      {"media_proxy_remake", {{"media_ids", json::array()}}, "media_ids: name at least one video"},
      {"version_go_back",
       {{"keep_copies", json::array()}},
       "There's no earlier version on this computer to go back to."},
  };
  for (const auto& row : rows) {
    const json r = peer.call(row.tool, row.args);
    ASSERT_TRUE(failed(r)) << row.tool << ": " << r.dump();
    EXPECT_NE(text(r).find(row.text), std::string::npos) << row.tool << ": " << text(r);
  }
  EXPECT_TRUE(events("version:go-back-ask").empty());
}

// The window's project exported for an agent: a file in the export folder, drawn from a copy.
TEST_F(WindowProject, AnAgentExportsTheWindowsProject) {
  const auto exports = t.base / "Exports";
  t.app->settings().set_quiet("export.folder", exports.string());
  t.app->settings().set_quiet("mcp.export", "allowed");
  LinkPeer peer(*t.app);
  ASSERT_FALSE(
      failed(peer.call("clip_add_text", {{"text", "Out"}, {"start", 0}, {"duration", 1'000'000}})));
  const json r =
      peer.call("export_video", {{"format", "webm"}, {"width", 64}, {"height", 36}, {"fps", 5}});
  ASSERT_FALSE(failed(r)) << r.dump();
  const json answer = json::parse(text(r));
  const std::filesystem::path file = answer.at("path").get<std::string>();
  EXPECT_EQ(file.parent_path(), exports);
  EXPECT_EQ(file.filename(), "Agents' board.webm");
  EXPECT_TRUE(std::filesystem::file_size(file) > 0);
  EXPECT_EQ(answer.at("frames"), 5);
}

// Brand kits an agent saves go where the window's Brands page reads them: "Brands" in the asset
// library, not in the projects folder.
TEST_F(WindowProject, AgentsBrandKitsGoToTheAssetLibrary) {
  const auto library = t.base / "Asset library";
  t.app->settings().set_quiet("library.folder", library.string());
  LinkPeer peer(*t.app);
  const json saved = peer.call("brand_kit_save", {{"name", "Agent Rockets"},
                                                  {"primary", "#E4572E"},
                                                  {"accent", "#17BEBB"},
                                                  {"background", "#FFFFFF"},
                                                  {"text", "#1A1A2E"}});
  ASSERT_FALSE(failed(saved)) << saved.dump();
  EXPECT_TRUE(std::filesystem::exists(library / "Brands" / "Agent Rockets" / "brand.json"));
  const json kits = t.ok("brand_kits");
  ASSERT_EQ(kits.size(), 1u) << kits.dump();
  EXPECT_EQ(kits[0]["brand"]["name"], "Agent Rockets");
}

// A session's own project saved by someone else meanwhile is read again before the next edit,
// which says so; the session's own saves don't count as someone else's.
TEST_F(WindowProject, OwnProjectSavedElsewhereIsReadAgainWithANote) {
  LinkPeer peer(*t.app);
  const json made = peer.call("project_new", {{"title", "Shared package"}});
  ASSERT_FALSE(failed(made)) << made.dump();
  const std::filesystem::path package = json::parse(text(made))["path"].get<std::string>();
  const auto note_of = [&](const std::string& words) {
    const json r = peer.call("clip_add_text", {{"text", words}, {"start", 0}});
    EXPECT_FALSE(failed(r)) << r.dump();
    return json::parse(text(r)).value("note", std::string());
  };
  EXPECT_EQ(note_of("One"), "");
  EXPECT_EQ(note_of("Two"), "") << "the session's own save is no news";
  ASSERT_FALSE(failed(peer.call("project_save")));
  auto project = qm_library::package::open_project_package_simple(package);
  ASSERT_TRUE(project);
  project->timeline.clips.clear();
  project->metadata.title = "Written elsewhere";
  ASSERT_TRUE(qm_library::package::save_project_package_simple(package, *project));
  EXPECT_EQ(
      note_of("Three"),
      "This project was saved elsewhere since you last edited it; it was read again first, so "
      "this edit is on the newer version and your earlier undo history is gone.");
  const json now = json::parse(text(peer.call("project_get")));
  EXPECT_EQ(now["title"], "Written elsewhere");
  EXPECT_EQ(now["clips"].size(), 1u);
  EXPECT_EQ(note_of("Four"), "");
}

TEST(AgentActivity, TouchedClipsAreSortedAndDistinct) {
  const auto result_with = [](const std::string& first_text) {
    return json{{"content", json::array({json{{"type", "text"}, {"text", first_text}}})}};
  };
  struct Case {
    json result;
    std::vector<std::string> touched;
  };
  const Case cases[] = {
      {result_with(R"({"added_clip_ids":["b","a"],"changed_clip_ids":["a"]})"), {"a", "b"}},
      {result_with(R"({"change":{"clips":["c",4,"a"]},"added_clip_ids":"x"})"), {"a", "c"}},
      {result_with("Added text"), {}},
      {json{{"content", json::array()}}, {}},
      {json("not a result"), {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(agent::touched_clip_ids(c.result), c.touched) << c.result.dump();
}

// ---- permissions ----

struct Permissions : WindowProject {
  void SetUp() override {
    WindowProject::SetUp();
    t.app->settings().set_quiet("mcp.edit", nullptr);
    agent::set_question_dialog([this](const agent::Question& q) {
      asked.push_back(q);
      return answers.empty() ? std::nullopt : std::exchange(answers, {}).front();
    });
  }
  std::vector<agent::Question> asked;
  std::vector<std::optional<std::size_t>> answers;
};

TEST_F(Permissions, DefaultsReadRunsAndEditAsks) {
  EXPECT_EQ(agent::check_agent_permission(*t.app, "project_get"), std::nullopt);
  // Opening a project (into the agent's own session) reads it.
  EXPECT_EQ(agent::check_agent_permission(*t.app, "project_open"), std::nullopt);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(agent::check_agent_permission(*t.app, "clip_add_text"),
            "You didn't allow the agent to edit your project.")
      << "closing the dialog refuses";
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Quillmont");
  EXPECT_EQ(asked[0].text,
            "An agent wants to edit your project. Allow it until you quit Quillmont, or always?");
  EXPECT_EQ(asked[0].buttons, (std::vector<std::string>{"Always Allow", "Allow", "Don't Allow"}));
}

TEST_F(Permissions, OffRefusesWithoutAsking) {
  t.app->settings().set_quiet("mcp.export", "off");
  EXPECT_EQ(agent::check_agent_permission(*t.app, "export_video"),
            "Quillmont doesn't allow agents to export videos (Settings \u203a MCP & Agents \u203a "
            "Permissions).");
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(agent::check_agent_permission(*t.app, "project_get"), std::nullopt);
}

TEST_F(Permissions, EachAnswerIsRememberedAsLongAsItSays) {
  // "Don't Allow": refused, nothing remembered.
  answers = {2};
  EXPECT_EQ(agent::check_agent_permission(*t.app, "clip_add_text"),
            "You didn't allow the agent to edit your project.");
  EXPECT_NE(t.app->settings().get("mcp.edit"), std::optional<json>("allowed"));

  // "Allow": until the program quits.
  answers = {1};
  EXPECT_EQ(agent::check_agent_permission(*t.app, "clip_add_text"), std::nullopt);
  EXPECT_EQ(agent::check_agent_permission(*t.app, "clip_modify"), std::nullopt);
  EXPECT_EQ(asked.size(), 2u) << "asked once for each answer, not again after Allow";
  EXPECT_TRUE(agent::allowed_until_quit("edit"));
  EXPECT_NE(t.app->settings().get("mcp.edit"), std::optional<json>("allowed"));
  agent::forget_allowed_until_quit();  // the next run

  // "Always Allow": in the settings file, so the next run doesn't ask either, and told to the
  // page as any change of the settings is.
  answers = {0};
  const std::size_t events_before = t.shell.events().size();
  EXPECT_EQ(agent::check_agent_permission(*t.app, "clip_add_text"), std::nullopt);
  EXPECT_EQ(asked.size(), 3u);
  const auto events = t.shell.events();
  ASSERT_EQ(events.size(), events_before + 1);
  EXPECT_EQ(events.back().name, "settings:changed");
  EXPECT_EQ(events.back().payload, json({{"key", "mcp.edit"}, {"value", "allowed"}}));
  std::ifstream file(*t.app->settings().file());
  const json stored = json::parse(file);
  EXPECT_EQ(stored["mcp.edit"], "allowed");
  agent::forget_allowed_until_quit();
  EXPECT_EQ(agent::check_agent_permission(*t.app, "clip_add_text"), std::nullopt);
  EXPECT_EQ(asked.size(), 3u);
}

TEST_F(Permissions, ACallWhoseArgumentsDontReadIsRefusedBeforeAnyQuestion) {
  LinkPeer peer(*t.app);
  peer.call("bridge_hello", {{"client", "Claude Code"}});
  // Times are whole microseconds: 4.5 doesn't read. Nor does a batch holding a bad call, nor a
  // value of a kind its argument doesn't take.
  struct Case {
    std::string tool;
    json args;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"clip_add_text", {{"text", "Link in bio"}, {"start", 4.5}}, "4.5"},
      {"clip_add_text", {{"start", 0}}, "text"},
      {"batch",
       {{"calls", json::array({{{"command", "clip_add_text"}, {"args", {{"start", "soon"}}}}})}},
       "soon"},
      // A tool of its own refuses a value of the wrong kind in the words the call itself would.
      {"audio_auto_mix",
       {{"dry_run", "yes"}},
       "audio_auto_mix: dry_run: invalid type: string \"yes\", expected a boolean"},
      {"music_add",
       {{"id", "track-03-sleek-tech"}, {"volume", "5"}},
       "music_add: volume: invalid type: string \"5\", expected a number"},
  };
  for (const auto& c : cases) {
    const auto before = events("agent:activity").size();
    const json refused = peer.call(c.tool, c.args);
    EXPECT_TRUE(failed(refused)) << refused.dump();
    EXPECT_NE(text(refused).find(c.says), std::string::npos) << text(refused);
    const auto activity = events("agent:activity");
    ASSERT_EQ(activity.size(), before + 1) << c.args.dump();
    EXPECT_EQ(activity.back()["phase"], "refused");
    EXPECT_EQ(activity.back()["tool"], c.tool);
    // The in-app assistant's call of the same tool is refused in the same words.
    if (c.tool != "batch" && c.tool != "clip_add_text") {
      const json assistant =
          commands::run_assistant_tool(app::window_tools(*t.app), std::nullopt, c.tool, c.args);
      EXPECT_TRUE(failed(assistant)) << assistant.dump();
      EXPECT_EQ(text(assistant), text(refused));
    }
  }
  EXPECT_TRUE(asked.empty()) << "nothing was asked of the person";
  EXPECT_EQ(clips(), 0u);
  const auto logged = t.ok("mcp_activity", {{"limit", 1}});
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged[0]["ok"], false);

  // Arguments that read are asked about once; the start and the end carry one call number.
  answers = {1};
  ASSERT_FALSE(failed(peer.call("clip_add_text", {{"text", "Link in bio"}, {"start", 4'500'000}})));
  EXPECT_EQ(asked.size(), 1u);
  const auto activity = events("agent:activity");
  ASSERT_GE(activity.size(), 2u);
  EXPECT_EQ(activity[activity.size() - 2]["phase"], "start");
  EXPECT_EQ(activity.back()["phase"], "done");
  EXPECT_EQ(activity.back()["call"], activity[activity.size() - 2]["call"]);
  EXPECT_EQ(clips(), 1u);
}

TEST_F(Permissions, OneQuestionAtATimeAndAnAllowCoversTheOneWaiting) {
  std::atomic<int> open{0};
  std::atomic<int> most{0};
  std::atomic<int> questions{0};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  agent::set_question_dialog([&](const agent::Question&) -> std::optional<std::size_t> {
    most = std::max(most.load(), ++open);
    ++questions;
    released.wait();
    --open;
    return 1;  // "Allow"
  });
  auto first = std::async(std::launch::async,
                          [&] { return agent::check_agent_permission(*t.app, "clip_add_text"); });
  const bool asked = qm_desktop::testing::wait_until([&] { return questions.load() == 1; });
  auto second = std::async(std::launch::async,
                           [&] { return agent::check_agent_permission(*t.app, "clip_modify"); });
  const bool waiting =
      asked && qm_desktop::testing::wait_until([] { return agent::calls_waiting_to_ask() == 1; });
  release.set_value();
  ASSERT_TRUE(asked) << "the first call asks";
  ASSERT_TRUE(waiting) << "the second call waits behind the first's question";
  EXPECT_EQ(first.get(), std::nullopt);
  EXPECT_EQ(second.get(), std::nullopt);
  EXPECT_EQ(questions.load(), 1) << "the waiting call was allowed by the first answer";
  EXPECT_EQ(most.load(), 1);
}

TEST_F(Permissions, RefusalReachesTheAgentAndNothingRuns) {
  LinkPeer peer(*t.app);
  answers = {2};
  const json refused = peer.call("clip_add_text", {{"text", "Nope"}, {"start", 0}});
  EXPECT_TRUE(failed(refused));
  EXPECT_EQ(text(refused), "You didn't allow the agent to edit your project.");
  EXPECT_EQ(clips(), 0u);
  peer.close();
}

TEST_F(WindowProject, ActivityLogIsReadNewestFirstAndCapped) {
  {
    std::ofstream log(t.base / "agent-activity.jsonl");
    for (int i = 0; i < 2100; ++i) log << json{{"tool", "t" + std::to_string(i)}}.dump() << "\n";
    log << "not json\n";
  }
  const json all = t.ok("mcp_activity", {{"limit", 5000}});
  EXPECT_EQ(all.size(), 2000u);
  EXPECT_EQ(all[0]["tool"], "t2099");
  EXPECT_EQ(t.ok("mcp_activity").size(), 200u);
  const auto bad = t.call("mcp_activity", {{"limit", "many"}});
  EXPECT_FALSE(bad.ok);
}

// ---- the listener, found by the tool server's own link client ----

TEST(AgentListener, PrivateSocketFoundByTheToolServersClient) {
  TempDir runtime;
  const char* before = std::getenv("XDG_RUNTIME_DIR");
  const std::string kept = before ? before : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  const auto socket = qm_mcp::bridge::socket_path();
  const auto pid_file = qm_mcp::bridge::pid_file_path();
  // A stale socket file of a crashed run is taken over.
  std::filesystem::create_directories(socket.parent_path());
  {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  std::ofstream(pid_file) << "1";

  TestApp t;
  agent::start_listener(app::agent_sessions(*t.app));
  agent::start_listener(app::agent_sessions(*t.app));  // once per process
  EXPECT_TRUE(services::listening());
  struct stat st{};
  ASSERT_EQ(::stat(socket.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string pid;
  std::getline(std::ifstream(pid_file), pid);
  EXPECT_EQ(pid, std::to_string(::getpid()));

  {
    auto link = qm_mcp::bridge::connect_app();
    ASSERT_TRUE(link.has_value());
    const auto hello = link->call("bridge_hello", json{{"client", "Codex"}});
    ASSERT_EQ(hello.status, qm_mcp::bridge::LinkStatus::answered);
    EXPECT_TRUE(text(hello.result).starts_with("Codex (agent session ")) << hello.result.dump();
  }
  // The connection's thread lets go of the program before it goes.
  ASSERT_TRUE(qm_desktop::testing::eventually("the connection's thread to end",
                                              [] { return services::connection_count() == 0; }));
  agent::remove_socket();
  EXPECT_FALSE(std::filesystem::exists(socket));
  EXPECT_FALSE(std::filesystem::exists(pid_file));
  if (before)
    ::setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
