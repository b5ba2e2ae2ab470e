// The tool call router: calls on the files when no application runs, refusals while one runs
// but does not answer, and the hand-over between the files and a (fake) application over a
// socket pair.
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/offline/router.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/results.hpp"
#include "support/temp_env.hpp"
#include "tools_support.hpp"

namespace offline_router_test {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_mcp::offline::AppAccess;
using qm_mcp::offline::FileHost;
using qm_mcp::offline::Router;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// Builds the shape of a successful tool result: one text item and no "isError" key. The fake
// application replies with it, and the path tests take it apart.
json ok_text(const std::string& text) {
  return json{{"content", json::array({json{{"type", "text"}, {"text", text}}})}};
}

// One application connection: answers each request line with the handler's reply, or closes
// the connection when the handler answers none.
class FakeApp {
 public:
  using Handler = std::function<std::optional<json>(const json& request)>;

  explicit FakeApp(Handler handler) : handler_(std::move(handler)) {}
  // A serving thread ends when the other end of its socket closes or the handler gives no reply. A
  // link still open here would leave join waiting, so the tests declare the router after the
  // FakeApp, which destroys the router first.
  ~FakeApp() {
    for (auto& t : threads_) t.join();
  }

  // Each call makes a fresh socket pair: one end goes to the returned link, the other to a new
  // thread. threads_ isn't covered by mutex_, so calls to connect must not overlap.
  qm_mcp::bridge::AppLink connect() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    // The descriptor is copied into the lambda because fds is a local array that may be gone by
    // the time the thread runs.
    threads_.emplace_back([this, fd = fds[1]] { serve(fd); });
    return qm_mcp::bridge::AppLink(qm_mcp::server::Fd(fds[0]));
  }

  // Copies the names out under the lock, since a serving thread may be adding a request at the
  // same time.
  std::vector<std::string> tools() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const json& r : requests_) out.push_back(r["tool"]);
    return out;
  }
  // Returns a copy, so the caller holds nothing that a growing list could move. An index past the
  // end throws instead of reading outside the list.
  json request(std::size_t i) {
    std::lock_guard lock(mutex_);
    return requests_.at(i);
  }

 private:
  // Owns fd and closes it on the way out, which the other side sees as the link dropping.
  void serve(int fd) {
    std::string buffer;
    char chunk[4096];
    for (;;) {
      // A stream socket keeps no message borders, so requests are cut at newlines. If one read
      // brings a whole line and the start of the next, the line is handled and the rest stays in
      // buffer. Looking for a newline before reading matters: with two whole lines buffered,
      // reading first could block while a request waits.
      const auto nl = buffer.find('\n');
      if (nl == std::string::npos) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        // Zero means the other end closed and a negative count is an error; both end the
        // connection.
        if (n <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(n));
        continue;
      }
      const json request = json::parse(buffer.substr(0, nl));
      buffer.erase(0, nl + 1);
      {
        // The request is recorded before the reply goes out, so a test that has its answer also
        // finds the request in tools(). The lock is dropped before the handler runs.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
      }
      const auto reply = handler_(request);
      // Closing without a word plays an application that quits after it received the call.
      if (!reply) break;
      const std::string line = reply->dump() + "\n";
      // A short write counts as a failure, because the rest of the line would be missing for the
      // reader.
      if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
    }
    ::close(fd);
  }

  // Runs on the serving thread without mutex_ held, so a handler that kept state would need its
  // own lock.
  Handler handler_;
  std::mutex mutex_;
  // Shared by all connections, in the order the requests were recorded, so a second greeting on a
  // new link would show up here too.
  std::vector<json> requests_;
  std::vector<std::thread> threads_;
};

class RouterTest : public ::testing::Test {
 protected:
  RouterTest() : env_({"XDG_DATA_HOME", "QM_ACTIVITY_FILE", "QM_SETTINGS_FILE"}) {
    ::setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
    ::setenv("QM_ACTIVITY_FILE", activity_file().c_str(), 1);
    ::setenv("QM_SETTINGS_FILE", (dir_.path() / "settings.json").c_str(), 1);
  }
  fs::path activity_file() const { return dir_.path() / "activity.jsonl"; }
  // Hosts made in one test share the same folders, which lets a second host stand in for another
  // process that wants the same package.
  std::unique_ptr<FileHost> make_host() {
    return std::make_unique<FileHost>(dir_.path() / "Projects", dir_.path() / "Exports");
  }

  qm_mcp_test::TempDir dir_;
  qm_mcp_test::EnvGuard env_;
};

TEST_F(RouterTest, OfflineCallsRunOnTheFilesAndAreLogged) {
  auto files = make_host();
  int connects = 0;
  // The first function tries to open a link, the second tells whether the application is running.
  // Here it runs but gives no link, so an online router would refuse the calls below.
  AppAccess access{[&] {
                     ++connects;
                     return std::optional<qm_mcp::bridge::AppLink>();
                   },
                   [] { return true; }};
  Router router(*files, /*offline=*/true, access);
  router.set_client_name("claude-code");

  // The bridge's own messages get the same answer as an unknown tool, so a client can't call them
  // by name.
  for (const char* name : {"bridge_hello", "bridge_script_begin", "bridge_script_end"}) {
    const json refused = router.call(name, json::object());
    EXPECT_TRUE(is_error(refused));
    EXPECT_EQ(first_text(refused), std::string("No tool named ") + name + ".");
  }
  const json made = router.call("project_new", {{"title", "Offline"}});
  ASSERT_FALSE(is_error(made)) << made.dump();
  // The router picks the session's project up from the path in the tool's result.
  EXPECT_EQ(router.session_project(), first_json(made)["path"].get<std::string>());
  EXPECT_TRUE(files->has_project());
  // A running application does not stop an offline router.
  EXPECT_FALSE(is_error(router.call("project_get", json::object())));
  // Offline mode doesn't even try to connect, although the access says an application is running.
  EXPECT_EQ(connects, 0);
  EXPECT_EQ(files->editor_label(),
            "claude-code (editing the files, process " + std::to_string(::getpid()) + ")");

  std::ifstream log(activity_file());
  std::vector<json> entries;
  for (std::string line; std::getline(log, line);) entries.push_back(json::parse(line));
  // Five calls were made, but only project_new and project_get are logged: the three refused
  // bridge names leave no entry.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["tool"], "project_new");
  EXPECT_EQ(entries[0]["place"], "files");
  // The log carries the display name, made from the client name "claude-code".
  EXPECT_EQ(entries[0]["agent"], "Claude Code");
}

// agent_done lets go of the project's lock at once (another process can open it), and the
// session's next call takes it back.
TEST_F(RouterTest, AgentDoneReleasesTheProjectsLockAndTheNextCallTakesItBack) {
  auto files = make_host();
  Router router(*files, /*offline=*/true);
  const json made = router.call("project_new", {{"title", "Handed back"}});
  ASSERT_FALSE(is_error(made)) << made.dump();
  const std::string package = first_json(made)["path"].get<std::string>();
  ASSERT_FALSE(is_error(router.call("agent_done", json::object())));
  // Only the host lets go of the project. The router still remembers its path, which the last call
  // of this test depends on.
  EXPECT_FALSE(files->has_project());
  {
    // The second host lives in its own block and also ends with agent_done, so the package is free
    // again before the first router wants it back.
    auto other = make_host();
    Router second(*other, true);
    const json opened = second.call("project_open", {{"path", package}});
    EXPECT_FALSE(is_error(opened)) << opened.dump();
    ASSERT_FALSE(is_error(second.call("agent_done", json::object())));
  }
  // No project_open is sent here: the router reopens the remembered project by itself before it
  // runs the call.
  const json read = router.call("project_get", json::object());
  EXPECT_FALSE(is_error(read)) << read.dump();
  EXPECT_TRUE(files->has_project());
}

TEST_F(RouterTest, RunningApplicationThatDoesNotAnswerIsNeverWorkedAroundOnTheFiles) {
  auto files = make_host();
  AppAccess access{[] { return std::optional<qm_mcp::bridge::AppLink>(); }, [] { return true; }};
  Router router(*files, false, access);
  const json refused = router.call("project_new", {{"title", "Behind its back"}});
  ASSERT_TRUE(is_error(refused));
  EXPECT_EQ(first_text(refused),
            "Quillmont is open but isn't answering agents right now, so nothing was done (its "
            "project files aren't edited behind its back). Try again in a moment; if it keeps "
            "happening, quit and reopen Quillmont.");
  // The refusal comes before the files are touched, so not even the projects folder has been made.
  EXPECT_FALSE(fs::exists(dir_.path() / "Projects"));
  EXPECT_EQ(router.script_begin().error(),
            "Quillmont is open but isn't answering agents right now, so the script didn't "
            "start. Try again in a moment.");
}

TEST_F(RouterTest, FirstCallAfterTheApplicationOpensHandsTheProjectOver) {
  auto files = make_host();
  FakeApp app([](const json& r) -> std::optional<json> {
    // "resumed" false says the application doesn't know this session, so the router has to open
    // the project there itself.
    if (r["tool"] == "bridge_hello") return json{{"resumed", false}};
    return ok_text("{}");
  });
  // Both access functions read this by reference, so setting it to true makes the application
  // appear between two calls.
  bool app_up = false;
  AppAccess access{[&] {
                     return app_up ? std::optional(app.connect())
                                   : std::optional<qm_mcp::bridge::AppLink>();
                   },
                   [&] { return app_up; }};
  Router router(*files, false, access);
  router.set_client_name("Cursor");
  const std::string package =
      first_json(router.call("project_new", {{"title", "Moves"}}))["path"].get<std::string>();

  app_up = true;
  const json answered = router.call("project_get", json::object());
  EXPECT_EQ(answered, ok_text("{}"));
  EXPECT_FALSE(files->has_project());
  // One call from the client became three requests: the greeting, the project the session was
  // working on, then the call itself.
  EXPECT_EQ(app.tools(), (std::vector<std::string>{"bridge_hello", "project_open", "project_get"}));
  // The whole object is compared, so this also shows that no "resume" key is sent when none was
  // set.
  EXPECT_EQ(app.request(0)["args"], json({{"client", "Cursor"}}));
  EXPECT_EQ(app.request(1)["args"], json({{"path", package}}));

  // The package was let go: another host may take it now.
  auto other = make_host();
  // Goes straight to dispatch, without a router, so success depends on the package's lock alone.
  EXPECT_FALSE(is_error(qm_mcp::dispatch::call_tool(*other, "project_open", {{"path", package}})));
  // The greeting belongs to the link: the next call goes straight through.
  router.call("project_get", json::object());
  // Three requests from before plus this one. A repeated greeting or project_open would make it
  // more than four.
  EXPECT_EQ(app.tools().size(), 4u);
}

TEST_F(RouterTest, ResumedSessionAndProjectCallsSkipTheReopening) {
  auto files = make_host();
  FakeApp app([](const json& r) -> std::optional<json> {
    if (r["tool"] == "bridge_hello") return json{{"resumed", true}};
    return ok_text(R"({"path":"/somewhere/Else.quillmont","title":"Else"})");
  });
  AppAccess access{[&] { return std::optional(app.connect()); }, [] { return true; }};
  Router router(*files, false, access);
  // Differs from the project opened below, so a reopening of the session's project would show up
  // as an extra project_open in the list.
  router.set_session_project("/somewhere/Mine.quillmont");
  router.set_resume("cli:token");
  router.call("project_open", {{"path", "/somewhere/Else.quillmont"}});
  EXPECT_EQ(app.tools(), (std::vector<std::string>{"bridge_hello", "project_open"}));
  EXPECT_EQ(app.request(0)["args"], json({{"client", ""}, {"resume", "cli:token"}}));
  // The session now follows the path in the application's reply, not the one set beforehand.
  EXPECT_EQ(router.session_project(), "/somewhere/Else.quillmont");
}

TEST_F(RouterTest, CallLostAfterItWasSentIsNotSentAgainAndTheFilesTakeOver) {
  auto files = make_host();
  // Make a package the session works on, then let the application appear and vanish mid-call.
  auto maker = make_host();
  const std::string package = first_json(qm_mcp::dispatch::call_tool(
      *maker, "project_new", {{"title", "Lost call"}}))["path"]
                                  .get<std::string>();
  // The maker still holds the package's lock; without this the router's host couldn't open it
  // later.
  maker.reset();

  FakeApp app([](const json& r) -> std::optional<json> {
    if (r["tool"] == "bridge_hello") return json{{"resumed", true}};
    return std::nullopt;  // quits with the request unanswered
  });
  int connects = 0;
  // The first connect gives a link and later ones fail. After the lost call the count is 1; the
  // next call's attempt makes it 2, so the running check turns false and the router goes to the
  // files instead of refusing.
  AppAccess access{[&] {
                     return ++connects == 1 ? std::optional(app.connect())
                                            : std::optional<qm_mcp::bridge::AppLink>();
                   },
                   [&] { return connects < 2; }};
  Router router(*files, false, access);
  router.set_session_project(package);
  const json lost = router.call("clip_add_text", {{"text", "x"}, {"start", 0}});
  ASSERT_TRUE(is_error(lost));
  EXPECT_EQ(first_text(lost),
            "The link to Quillmont dropped during this call, so it may or may not have been "
            "applied. It wasn't sent again: call project_get to check, then carry on.");
  // The call appears once. Sending it again could add the clip twice if the application had
  // applied it before quitting.
  EXPECT_EQ(app.tools(), (std::vector<std::string>{"bridge_hello", "clip_add_text"}));

  // No application now: the session's project is reopened on the files, once.
  const json added = router.call("clip_add_text", {{"text", "y"}, {"start", 0}});
  ASSERT_FALSE(is_error(added)) << added.dump();
  // The host's path has its links resolved, so the expected path is resolved the same way before
  // comparing.
  EXPECT_EQ(files->project_path(), fs::canonical(package));
  EXPECT_FALSE(is_error(router.call("project_get", json::object())));
}

TEST_F(RouterTest, ScriptOnTheFilesIsOneUndoStep) {
  auto files = make_host();
  Router router(*files, true);
  // Ending a script that never began is no error: it reports "nothing" and zero steps.
  EXPECT_EQ(router.script_end(true, "nothing"), json({{"end", "nothing"}, {"steps", 0}}));
  EXPECT_EQ(router.script_begin().error(),
            "No project is open. Call project_new or project_open first, then run the script.");
  ASSERT_FALSE(is_error(router.call("project_new", {{"title", "Script"}})));

  ASSERT_TRUE(router.script_begin().has_value());
  // Scripts don't nest. The refusal leaves the running one alone, as the three steps counted below
  // show.
  EXPECT_EQ(router.script_begin().error(), "A script is already running.");
  for (const char* text : {"one", "two", "three"}) {
    const json added = router.call("clip_add_text", {{"text", text}, {"start", 0}});
    ASSERT_FALSE(is_error(added)) << added.dump();
    EXPECT_FALSE(first_json(added).contains("revision"));  // the run is still going on
  }
  // Each of the three edits counts as a step, and the label given here becomes the name of the
  // undo entry.
  EXPECT_EQ(router.script_end(true, "Three titles"), json({{"end", "done"}, {"steps", 3}}));
  EXPECT_EQ(router.script_state(), Router::ScriptState::none);
  EXPECT_EQ(first_text(router.call("history_undo", json::object())),
            R"({"done":true,"undone":"Three titles"})");
  // A single undo took back all three clips; with one undo step per edit, two would still be
  // there.
  EXPECT_TRUE(first_json(router.call("project_get", json::object()))["clips"].empty());
}

TEST(RouterTexts, ReasonsAndOpenedPaths) {
  using qm_mcp::offline::error_reason;
  using qm_mcp::offline::opened_project_path;
  // The dots at the end are cut, so the reason can be set into a longer sentence.
  EXPECT_EQ(error_reason(qm_mcp::dispatch::error_result("It failed...")), "It failed");
  EXPECT_EQ(error_reason(json::object()), "no reason given");
  const json opened = ok_text(R"({"path":"/p/A.quillmont","title":"A"})");
  EXPECT_EQ(opened_project_path("project_open", opened), "/p/A.quillmont");
  // The same result gives a path for project_open but none for project_get, so reading a project
  // doesn't change which one the session works on.
  EXPECT_EQ(opened_project_path("project_get", opened), std::nullopt);
  json failed = opened;
  failed["isError"] = true;
  EXPECT_EQ(opened_project_path("project_new", failed), std::nullopt);
  // Text that isn't JSON gives no path instead of throwing.
  EXPECT_EQ(opened_project_path("project_new", ok_text("not json")), std::nullopt);
}

TEST(RouterTexts, AgentDisplayNames) {
  // Known clients are recognised whatever the case or ending, with Claude Code told apart from
  // plain Claude. Other names are shown as they are, cut to 40 characters: 50 come in and 40 come
  // out.
  const struct {
    std::string client;
    std::string shown;
  } cases[] = {
      {"", "Agent"},
      {"codex-cli", "Codex"},
      {"Claude Code", "Claude Code"},
      {"claude-ai", "Claude"},
      {"Cursor Agent", "Cursor"},
      {"gemini", "Gemini"},
      {"my tool", "my tool"},
      {std::string(50, 'x'), std::string(40, 'x')},
  };
  for (const auto& c : cases)
    EXPECT_EQ(qm_mcp::offline::agent_display_name(c.client), c.shown) << c.client;
}

}  // namespace offline_router_test
