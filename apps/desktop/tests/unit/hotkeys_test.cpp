// The recording hotkeys and the countdown keys through a key-grab service of our own: what is
// grabbed when, and what a press tells the page; and on a Wayland session the desktop's
// global-shortcuts portal (the stand-in portal on a private session bus).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "capture/hotkeys.hpp"
#include "encode/fresh_process.hpp"
#include "rig/private_session.hpp"
#include "support/test_app.hpp"
#include "support/wait.hpp"

namespace qm_desktop {
namespace {

using nlohmann::json;

struct FakeService : capture::ShortcutService {
  std::vector<std::string> calls;
  std::set<std::uint32_t> held;
  std::expected<void, std::string> add(const capture::Shortcut& s) override {
    calls.push_back(std::string("+") + s.text);
    held.insert(s.id());
    return {};
  }
  std::expected<void, std::string> remove(const capture::Shortcut& s) override {
    calls.push_back(std::string("-") + s.text);
    held.erase(s.id());
    return {};
  }
  bool has(const capture::Shortcut& s) const override { return held.contains(s.id()); }
};

TEST(Hotkeys, RecordingAndCountdownKeysAreGrabbedAndTellThePage) {
  EXPECT_EQ(capture::kStop.id(), 33620004u);
  EXPECT_EQ(capture::kPause.id(), 33620002u);
  EXPECT_EQ(capture::kStart.id(), 62u);
  EXPECT_EQ(capture::kCancel.id(), 114u);
  testing::TestApp t;
  FakeService service;
  capture::set_shortcut_service(&service);
  capture::set_recording_hotkeys(*t.app, true);
  EXPECT_TRUE(capture::recording_hotkeys_on());
  capture::set_recording_hotkeys(*t.app, false);
  EXPECT_FALSE(capture::recording_hotkeys_on());
  EXPECT_EQ(service.calls, (std::vector<std::string>{"+Alt+Shift+R", "+Alt+Shift+P", "-Alt+Shift+R",
                                                     "-Alt+Shift+P"}));
  service.calls.clear();
  // The countdown keys only change when they need to.
  capture::set_countdown_keys(*t.app, true);
  capture::set_countdown_keys(*t.app, true);
  capture::set_countdown_keys(*t.app, false);
  EXPECT_EQ(service.calls, (std::vector<std::string>{"+Space", "+Escape", "-Space", "-Escape"}));
  EXPECT_TRUE(t.ok("countdown_keys", {{"on", false}}).is_null());

  for (const auto& [given, want] : {std::pair<std::optional<std::uint32_t>, int>{3, 8},
                                    {59, 64},
                                    {60, 65},
                                    {600, 65},
                                    {std::nullopt, 15}})
    EXPECT_EQ(capture::countdown_timeout(given), std::chrono::seconds(want));

  // Presses tell the page; releases and other keys don't.
  capture::shortcut_pressed(*t.app, capture::kStop, true);
  capture::shortcut_pressed(*t.app, capture::kStop, false);
  capture::shortcut_pressed(*t.app, capture::kPause, true);
  capture::shortcut_pressed(*t.app, capture::kStart, true);
  capture::shortcut_pressed(*t.app, capture::kCancel, true);
  capture::shortcut_pressed(*t.app, capture::Shortcut{capture::kShift, 62, "Shift+Space"}, true);
  std::vector<json> told;
  for (const auto& e : t.shell.events())
    if (e.name == "capture:shortcut" || e.name == "countdown:key")
      told.push_back({e.name, e.payload});
  EXPECT_EQ(told, (std::vector<json>{{"capture:shortcut", "stop"},
                                     {"capture:shortcut", "pause"},
                                     {"countdown:key", "start"},
                                     {"countdown:key", "cancel"}}));
  capture::set_shortcut_service(nullptr);
}

std::vector<json> recording_shortcuts_told(testing::TestApp& t) {
  std::vector<json> told;
  for (const auto& e : t.shell.events())
    if (e.name == "capture:shortcut") told.push_back(e.payload);
  return told;
}

// The real road: the first recording start binds the two actions in a portal session; the
// person's presses reach the page only while a recording runs. The first start is the process's
// own, once: the case runs in a process where no other case started a recording.
TEST(Hotkeys, OnWaylandThePortalsShortcutsTellThePageWhileRecording) {
  if (!qm_engine::encode::testing::in_fresh_process()) return;
  std::string why;
  auto session =
      qm_capture::testing::PrivateSession::start(qm_capture::testing::PictureSource{}, why);
  ASSERT_TRUE(session) << why;
  ::setenv("WAYLAND_DISPLAY", "wayland-qm-test", 1);
  testing::TestApp t;
  capture::set_recording_hotkeys(*t.app, true);
  const auto log = session->dir() / "run" / "portal-shortcuts.log";
  const auto bound = [&] {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  ASSERT_TRUE(testing::wait_until([&] { return !bound().empty(); }, std::chrono::seconds(20)))
      << log;
  EXPECT_EQ(bound(), "stop|Stop the recording\npause|Pause or resume the recording\n");
  const auto press = [&](const char* id) {
    ASSERT_TRUE(qm_capture::testing::PrivateSession::run(
        {"gdbus", "call", "--session", "--dest", "org.freedesktop.portal.Desktop", "--object-path",
         "/org/quillmont/rig", "--method", "org.quillmont.Rig.Press", id}));
  };
  const auto told_count = [&](std::size_t n) {
    return testing::wait_until([&] { return recording_shortcuts_told(t).size() >= n; },
                               std::chrono::seconds(10));
  };
  press("stop");
  ASSERT_TRUE(told_count(1));
  press("pause");
  ASSERT_TRUE(told_count(2));
  // Another id tells nothing (activations come in order, so it was dropped before this pause).
  press("record");
  press("pause");
  ASSERT_TRUE(told_count(3));
  EXPECT_EQ(recording_shortcuts_told(t), (std::vector<json>{"stop", "pause", "pause"}));
  // Once the recording stopped an activation tells nothing; a second start binds nothing again.
  capture::set_recording_hotkeys(*t.app, false);
  capture::portal_shortcut_activated(*t.app, "stop");
  capture::set_recording_hotkeys(*t.app, true);
  capture::set_recording_hotkeys(*t.app, false);
  EXPECT_EQ(recording_shortcuts_told(t).size(), 3u);
  EXPECT_EQ(bound(), "stop|Stop the recording\npause|Pause or resume the recording\n");
  ::unsetenv("WAYLAND_DISPLAY");
}

}  // namespace
}  // namespace qm_desktop
