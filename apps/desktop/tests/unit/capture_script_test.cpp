// Scripted captures and capture logins from the window's side: the logins' checks and store,
// the run's refusals, an app-window run in the capture library's private session (the person's
// "next" and "stop" answered through the window's commands, the steps becoming markers), and
// the tool server's recording tools on the window's and an agent session's hosts.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "agent/session_host.hpp"
#include "capture/logins.hpp"
#include "capture/recording.hpp"
#include "capture/scripted.hpp"
#include "commands/tools/app_host.hpp"
#include "qm/ai/keys.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "rig/private_session.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"
#include "support/test_app.hpp"
#include "support/wait.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_capture::testing::PictureSource;
using qm_capture::testing::PrivateSession;

// The logins' store for one test: a map in memory, or one that fails every call.
class LoginStore : public qm_ai::keys::SecretStore {
 public:
  LoginStore() { capture::use_login_store_for_tests(this); }
  ~LoginStore() override { capture::use_login_store_for_tests(nullptr); }
  std::optional<std::string> lookup(std::string_view account) override {
    if (failing) return std::nullopt;
    auto it = entries.find(std::string(account));
    return it == entries.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  std::expected<void, qm_ai::keys::KeyStoreError> store(std::string_view account,
                                                        std::string_view secret) override {
    if (failing) return std::unexpected(qm_ai::keys::KeyStoreError{"the store is locked"});
    entries[std::string(account)] = std::string(secret);
    return {};
  }
  std::expected<void, qm_ai::keys::KeyStoreError> remove(std::string_view account) override {
    if (failing) return std::unexpected(qm_ai::keys::KeyStoreError{"the store is locked"});
    entries.erase(std::string(account));
    return {};
  }
  std::map<std::string, std::string> entries;
  bool failing = false;
};

json login_args(const std::string& name, const std::string& site,
                const std::string& password = "pw") {
  return {{"name", name}, {"site", site}, {"username", "demo@example.com"}, {"password", password}};
}

TEST(CaptureLogins, SiteKeysAreHttpsOnly) {
  const std::pair<const char*, std::optional<std::string>> sites[] = {
      {"HTTPS://App.Example.COM/sign-in?next=/home#top", "https://app.example.com"},
      {"https://demo@example.com:8443/login", "https://demo@example.com:8443"},
      {"https://example.com", "https://example.com"},
      // A login is never sent over plain http.
      {"http://example.com/login", std::nullopt},
      {"HTTP://example.com", std::nullopt},
      {"ftp://example.com", std::nullopt},
      {"example.com/login", std::nullopt},
      {"https:///login", std::nullopt},
      {"https://exa mple.com", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [site, key] : sites) EXPECT_EQ(capture::site_key(site), key) << site;
}

TEST(CaptureLogins, NamesFollowTheirRule) {
  LoginStore store;
  testing::TestApp t;
  const std::pair<std::string, bool> names[] = {
      {"Demo account", true},
      {"  padded_name-1.0  ", true},
      {"Caf\u00e9 d\u00e9mo_2", true},
      {"\u540d\u524d 7", true},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {"", false},
      {"   ", false},
      {"team/demo", false},
      {"demo@example", false},
      {"tab\there", false},
  };
  for (const auto& [name, ok] : names) {
    const auto got = t.call("capture_login_save", login_args(name, "https://example.com"));
    EXPECT_EQ(got.ok, ok) << name;
    if (!ok) {
      EXPECT_EQ(got.value["code"], "captureLogins.badName") << name;
    }
  }
}

TEST(CaptureLogins, SaveReplaceAndRemoveKeepTheSecretsInTheStoreAndTheRowsInSettings) {
  LoginStore store;
  testing::TestApp t;
  EXPECT_EQ(t.ok("capture_logins_list"), json::array());

  t.ok("capture_login_save", login_args("  Demo  ", "HTTPS://App.Example.com/login?x=1"));
  t.ok("capture_login_save", login_args("Second", "https://other.example"));
  const auto replaced =
      t.ok("capture_login_save", login_args("Demo", "https://app.example.com", "new"));
  // The same name again replaces its row, which moves to the end, and its secret.
  EXPECT_EQ(replaced, (json::array({{{"name", "Second"}, {"site", "https://other.example"}},
                                    {{"name", "Demo"}, {"site", "https://app.example.com"}}})));
  EXPECT_EQ(t.app->settings().get("mcp.captureLogins"), replaced);
  ASSERT_EQ(store.entries.count("Demo"), 1u);
  EXPECT_EQ(store.entries["Demo"],
            R"({"site":"https://app.example.com","username":"demo@example.com","password":"new"})");
  // Neither the username nor the password is in the settings.
  EXPECT_EQ(t.app->settings().all().dump().find("demo@example.com"), std::string::npos);

  const auto login = capture::load_capture_login(" Demo ");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->password, "new");
  EXPECT_FALSE(capture::load_capture_login("Nobody"));
  // A secret kept with a plain-http site is never used.
  store.entries["Old"] = R"({"site":"http://app.example.com","username":"u","password":"p"})";
  EXPECT_FALSE(capture::load_capture_login("Old"));

  EXPECT_EQ(t.ok("capture_login_remove", {{"name", "Never saved"}}), replaced);
  EXPECT_EQ(t.ok("capture_login_remove", {{"name", "Second"}}),
            (json::array({{{"name", "Demo"}, {"site", "https://app.example.com"}}})));
  EXPECT_EQ(store.entries.count("Second"), 0u);
}

TEST(CaptureLogins, RefusalsLeaveTheStoreAndTheRowsAsTheyWere) {
  LoginStore store;
  testing::TestApp t;
  t.ok("capture_login_save", login_args("Kept", "https://example.com"));
  struct Case {
    json args;
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {login_args(std::string(65, 'n'), "https://example.com"), "captureLogins.badName",
       "Use letters, digits, spaces, dots, dashes or underscores (up to 64)."},
      {login_args("a/b", "https://example.com"), "captureLogins.badName", nullptr},
      {login_args("Plain", "http://example.com/login"), "captureLogins.badSite",
       "Give the site's address, starting with https://"},
      {login_args("Scheme", "example.com"), "captureLogins.badSite", nullptr},
      {login_args("Empty host", "https:///login"), "captureLogins.badSite", nullptr},
      {login_args("No password", "https://example.com", ""), "captureLogins.noPassword",
       "Give the password."},
  };
  for (const auto& c : cases) {
    const auto got = t.call("capture_login_save", c.args);
    ASSERT_FALSE(got.ok) << c.args.dump();
    EXPECT_EQ(got.value["code"], c.code) << c.args.dump();
    if (c.message) {
      EXPECT_EQ(got.value["message"], c.message);
    }
  }
  store.failing = true;
  const auto locked = t.call("capture_login_save", login_args("Later", "https://example.com"));
  ASSERT_FALSE(locked.ok);
  EXPECT_EQ(locked.value["code"], "captureLogins.notSaved");
  EXPECT_EQ(locked.value["message"], "keychain: the store is locked");
  EXPECT_FALSE(t.call("capture_login_remove", {{"name", "Kept"}}).ok);
  EXPECT_EQ(t.ok("capture_logins_list"),
            (json::array({{{"name", "Kept"}, {"site", "https://example.com"}}})));
  EXPECT_EQ(store.entries.size(), 1u);
}

TEST(ScriptedCapture, StepViewsAndLabels) {
  const json script = {
      {"url", "https://example.com"},
      {"credentials", "Demo"},
      {"steps",
       {{{"do", "type"}, {"secret", "password"}},
        {{"do", "click"}, {"text", std::string(200, 'x')}},
        {{"do", "click"}, {"selector", "#save"}},
        {{"do", "scroll"}, {"by", -120}},
        {{"do", "scroll"}, {"by", 300}},
        {{"do", "scroll"}, {"text", "  "}, {"by", -40}},
        {{"do", "drag"}, {"from", {{"text", "Card"}}}, {"to", {{"selector", ".done"}}}},
        {{"do", "wait"}, {"ms", 250}},
        {{"do", "wait"}, {"text", "Saved"}},
        {{"do", "goto"}, {"url", "https://example.com/next"}},
        {{"do", "press"}, {"key", "Enter"}}}}};
  const auto views = capture::step_views(script);
  const std::vector<std::pair<capture::StepView, std::string>> expected = {
      {{"type_secret", "Demo"}, "sign in (Demo)"},
      {{"click", std::string(120, 'x')}, "click " + std::string(120, 'x')},
      {{"click", "#save"}, "click #save"},
      {{"scroll_up", ""}, "scroll_up"},
      {{"scroll_down", ""}, "scroll_down"},
      {{"scroll_up", ""}, "scroll_up"},  // a blank text names no element
      {{"drag", "Card \u2192 .done"}, "drag Card \u2192 .done"},
      {{"wait", "250 ms"}, "wait 250 ms"},
      {{"wait", "Saved"}, "wait Saved"},
      {{"goto", "https://example.com/next"}, "goto https://example.com/next"},
      {{"press", "Enter"}, "press Enter"},
  };
  ASSERT_EQ(views.size(), expected.size());
  for (std::size_t i = 0; i < views.size(); ++i) {
    EXPECT_EQ(views[i], expected[i].first) << i;
    EXPECT_EQ(capture::step_label(views[i]), expected[i].second) << i;
  }
}

TEST(ScriptedCapture, RefusesBeforeRecordingAnything) {
  LoginStore store;
  testing::TestApp t;
  const json wait_step = {{"do", "wait"}, {"ms", 100}};
  const std::pair<json, std::string> cases[] = {
      {{{"app", "Notes"}, {"steps", json::array()}}, "steps: give at least one step"},
      {{{"app", "Notes"}, {"credentials", "Demo"}, {"steps", {wait_step}}},
       "There's no capture login named \u201cDemo\u201d. Ask the person to add it in Settings "
       "\u203a MCP & Agents "
       "\u203a Capture logins (a demo account is best)."},
      {{{"url", "https://example.com"}, {"steps", {wait_step}}},
       "the capture window didn't open: this window shell shows no web pages"},
      {{{"url", "example.com/pricing"}, {"steps", {wait_step}}},
       "url: example.com/pricing isn't a web page address (https or http)"},
  };
  for (const auto& [script, error] : cases) {
    const auto got = capture::run_capture_script(*t.app, script, "Claude");
    ASSERT_FALSE(got) << script.dump();
    EXPECT_EQ(got.error(), error);
  }
  // No recording was started and the run left no status behind.
  EXPECT_FALSE(capture::recording_status().recording);
  EXPECT_EQ(t.ok("capture_script_state"), nullptr);
}

// A shell that shows pages but refuses to open windows, keeping what it was asked to open.
class RefusingPageShell : public shell::RecordingShell {
 public:
  bool shows_pages() const override { return true; }
  bool open_window(const shell::WindowConfig& config) override {
    std::lock_guard lock(mutex);
    asked.push_back(config);
    return false;
  }
  std::mutex mutex;
  std::vector<shell::WindowConfig> asked;
};

TEST(ScriptedCapture, TheCaptureWindowOpensAtTheScriptsSizeHeldToItsRanges) {
  testing::TempDir dir;
  RefusingPageShell shell;
  app::AppOptions options = app::options_in(dir.path());
  options.secrets = std::make_shared<secrets::MemorySecretStore>();
  options.workers = 2;
  app::App app(shell, options);
  struct Case {
    json size;
    int width, height;
  };
  const Case cases[] = {
      {json::object(), 1280, 800},
      {{{"width", 100}}, 640, 800},
      {{{"width", 4000}, {"height", 1700}}, 2560, 1600},
      {{{"width", 1920}, {"height", 399}}, 1920, 400},
      {{{"width", 640}, {"height", 1600}}, 640, 1600},
  };
  for (const Case& c : cases) {
    json script = {{"url", "https://example.com"}, {"steps", {{{"do", "wait"}, {"ms", 10}}}}};
    script.update(c.size);
    const auto got = capture::run_capture_script(app, script, "Claude");
    ASSERT_FALSE(got) << script.dump();
    EXPECT_EQ(got.error(), "the capture window didn't open: the window shell refused it");
    std::lock_guard lock(shell.mutex);
    ASSERT_FALSE(shell.asked.empty()) << script.dump();
    EXPECT_EQ(shell.asked.back().width, c.width) << script.dump();
    EXPECT_EQ(shell.asked.back().height, c.height) << script.dump();
  }
  EXPECT_FALSE(capture::recording_status().recording);
}

template <class Ready>
json wait_for_status(testing::TestApp& t, Ready ready) {
  json state;
  if (testing::wait_until([&] {
        state = t.ok("capture_script_state");
        return !state.is_null() && ready(state);
      }))
    return state;
  return nullptr;
}

TEST(ScriptedCapture, AnAppWindowRunPromptsEachStepAndBecomesAProjectWithAMarkerPerStep) {
  std::string why;
  auto session = PrivateSession::start(PictureSource{160, 90, 30, 900}, why);
  ASSERT_TRUE(session) << why;
  testing::TestApp t;
  const json script = {{"app", "  WINDOW "},
                       {"steps",
                        {{{"do", "wait"}, {"ms", 300}},
                         {{"do", "click"}, {"text", "Save"}},
                         {{"do", "prompt"}, {"text", "Open the menu"}}}}};
  auto run = std::async(std::launch::async,
                        [&] { return capture::run_capture_script(*t.app, script, "Claude"); });

  // The person does the second step, then stops at the third.
  const json second =
      wait_for_status(t, [](const json& s) { return s["current"] == 1 && s["waiting"] == true; });
  ASSERT_FALSE(second.is_null());
  EXPECT_EQ(second["agent"], "Claude");
  EXPECT_EQ(second["mode"], "app");
  EXPECT_EQ(second["login"], nullptr);
  EXPECT_EQ(second["steps"][2], (json{{"kind", "prompt"}, {"target", "Open the menu"}}));
  EXPECT_TRUE(t.shell.has_window("capture-bar"));
  EXPECT_TRUE(t.shell.has_window("capture-steps"));
  // Over the recorded window (the portal's, 1920 x 1080 at 0, 0): the bar at its top middle, the
  // steps (three: 190 high) in its bottom right corner.
  const auto bar = t.shell.window("capture-bar");
  const auto list = t.shell.window("capture-steps");
  ASSERT_TRUE(bar && list);
  EXPECT_EQ(std::pair(bar->config.x, bar->config.y),
            std::pair(std::optional(680), std::optional(52)));
  EXPECT_EQ(std::pair(list->config.x, list->config.y),
            std::pair(std::optional(1584), std::optional(874)));
  EXPECT_EQ(list->config.height, 190);
  EXPECT_TRUE(t.ok("capture_script_next").is_null());
  ASSERT_FALSE(wait_for_status(t, [](const json& s) {
                 return s["current"] == 2 && s["waiting"] == true;
               }).is_null());
  t.ok("capture_script_stop");

  const auto report = run.get();
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ((*report)["recorded"], (json{{"app", "Window"}}));
  EXPECT_EQ((*report)["stopped_by_person"], true);
  ASSERT_EQ((*report)["steps"].size(), 3u);
  std::int64_t last_at = -1;
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& step = (*report)["steps"][i];
    EXPECT_EQ(step["step"], i);
    EXPECT_FALSE(step.contains("error"));
    EXPECT_GT(step["at_us"].get<std::int64_t>(), last_at);
    last_at = step["at_us"].get<std::int64_t>();
  }
  EXPECT_EQ((*report)["steps"][1]["label"], (json{{"kind", "click"}, {"target", "Save"}}));
  ASSERT_TRUE(report->contains("project")) << report->dump();
  EXPECT_TRUE(report->contains("note"));
  EXPECT_FALSE(report->contains("saved"));
  EXPECT_FALSE(capture::recording_status().recording);

  // The project is open in the window with a marker where each step began.
  const auto doc = t.app->state().lock_document();
  std::vector<std::string> titles;
  for (const auto& m : doc->project().timeline.markers) titles.push_back(m.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Step 1: wait 300 ms", "Step 2: click Save",
                                              "Step 3: prompt Open the menu"}));
  EXPECT_EQ(t.app->state().project_path(), fs::path((*report)["project"].get<std::string>()));

  // The windows are closed, the status cleared (the last "capture:script" says so) and the
  // recording's end told.
  EXPECT_FALSE(t.shell.has_window("capture-bar"));
  EXPECT_FALSE(t.shell.has_window("capture-steps"));
  EXPECT_EQ(t.ok("capture_script_state"), nullptr);
  std::optional<json> last_script;
  std::vector<json> agent;
  for (const auto& e : t.shell.events()) {
    if (e.name == "capture:script") last_script = e.payload;
    if (e.name == "capture:agent") agent.push_back(e.payload);
  }
  EXPECT_EQ(last_script, json(nullptr));
  EXPECT_EQ(agent,
            (std::vector<json>{{{"recording", true}, {"paused", false}}, {{"recording", false}}}));
}

TEST(ScriptedCapture, NoMatchingWindowAndAStopBeforeTheRunAreHandled) {
  std::string why;
  auto session = PrivateSession::start(PictureSource{160, 90, 30, 300}, why);
  ASSERT_TRUE(session) << why;
  testing::TestApp t;
  const auto missing = capture::run_capture_script(
      *t.app, {{"app", "Spreadsheet"}, {"steps", {{{"do", "wait"}, {"ms", 10}}}}}, "");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "no open window matches \u201cSpreadsheet\u201d (record_sources lists them)");
  EXPECT_FALSE(capture::recording_status().recording);

  // A stop asked while no script runs doesn't reach the next run: its wait step plays.
  t.ok("capture_script_stop");
  const auto report = capture::run_capture_script(
      *t.app, {{"app", "window"}, {"steps", {{{"do", "wait"}, {"ms", 400}}}}}, "");
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ((*report)["steps"].size(), 1u);
  EXPECT_EQ((*report)["stopped_by_person"], false);
  EXPECT_TRUE(report->contains("project"));
}

TEST(RecordingTools, TheWindowAndAnAgentSessionHostTheRecordTools) {
  testing::TestApp t;
  commands::AppHost window(app::window_tools(*t.app));
  agent::SessionHost agent_host(app::agent_sessions(*t.app), 7, 7);
  for (qm_mcp::ToolHost* host :
       {static_cast<qm_mcp::ToolHost*>(&window), static_cast<qm_mcp::ToolHost*>(&agent_host)}) {
    const auto status = qm_mcp::dispatch::run_tool(*host, "record_status", json::object());
    ASSERT_TRUE(status) << status.error();
    EXPECT_NE(status->dump().find(R"(\"recording\":false)"), std::string::npos) << status->dump();
    const auto pause = qm_mcp::dispatch::run_tool(*host, "record_pause", json::object());
    ASSERT_FALSE(pause);
    EXPECT_EQ(pause.error(), "Not recording.");
    const auto script = qm_mcp::dispatch::run_tool(
        *host, "capture_script",
        {{"url", "https://example.com"}, {"steps", {{{"do", "wait"}, {"ms", 10}}}}});
    ASSERT_FALSE(script);
    EXPECT_EQ(script.error(),
              "the capture window didn't open: this window shell shows no web pages");
  }
}

}  // namespace
}  // namespace qm_desktop
