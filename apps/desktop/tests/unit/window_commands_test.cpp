// Window, tray and system commands on the recording shell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "app/folders.hpp"
#include "commands/system/system_commands.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using shell::IntRect;
using testing::TestApp;

TEST(WindowCommands, ClickShapesRoundOutwardAndDropSlivers) {
  const std::vector<records::ClickRect> rects = {
      {10.7, 5.2, 20.2, 1.0}, {0, 0, 0.5, 30}, {1, 1, NAN, 5}, {-3.5, 2, 1e12, 2.5}};
  EXPECT_EQ(commands::input_region(rects),
            (std::vector<IntRect>{{10, 5, 21, 1}, {-4, 2, 2147483647, 3}}));

  TestApp t;
  t.shell.open_window(shell::WindowConfig{"main", "", "Quillmont", 1600, 1000, 1280, 800});
  EXPECT_EQ(t.call("window_click_shape", {{"label", "nowhere"}, {"rects", nullptr}}).value,
            json("no window nowhere"));
  t.ok("window_click_shape", {{"label", "main"}, {"rects", {{{"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}}, {5, 6, 7, 8}}}});
  EXPECT_EQ(t.shell.window("main")->input_shape, (std::vector<IntRect>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
  t.ok("window_click_shape", {{"label", "main"}, {"rects", json::array()}});
  EXPECT_EQ(t.shell.window("main")->input_shape, std::vector<IntRect>{});
  t.ok("window_click_shape", {{"label", "main"}});
  EXPECT_FALSE(t.shell.window("main")->input_shape);
  EXPECT_EQ(t.call("window_click_shape", {{"label", "main"}, {"rects", {{{"x", 1}, {"y", 2}, {"w", 3}}}}}).value,
            json("invalid args `rects` for command `window_click_shape`: missing field `h`"));
  t.ok("window_click_through", {{"label", "main"}, {"on", true}});
  EXPECT_TRUE(t.shell.window("main")->ignores_pointer);
  EXPECT_EQ(t.call("window_click_through", {{"label", "x"}, {"on", true}}).value, json("no window x"));
}

TEST(WindowCommands, TrayTextsComeFromThePage) {
  TestApp t;
  t.ok("tray_set_labels", {{"labels", {{"newRecording", "New recording"}, {"quit", "Quit"}, {"tooltip", "Quillmont"}}},
                           {"accelerators", {{"quit", "Ctrl+Q"}}}});
  const auto calls = t.shell.calls();
  EXPECT_EQ(calls.back(), "set_tray Quillmont");
  const auto items = commands::tray_items({{"quit", "Quit"}}, {{"quit", "Ctrl+Q"}});
  EXPECT_EQ(items.back().text, "Quit");
  EXPECT_EQ(items.back().accelerator, "Ctrl+Q");
  EXPECT_EQ(items.front().text, "");  // a missing label is shown empty, never made up
}

// The tray lists the connected agents between its first two blocks, in the page's words (or
// English where it gave none), and is drawn again when they change.
TEST(WindowCommands, TheTrayListsTheConnectedAgents) {
  const std::vector<commands::TrayAgent> agents = {
      {1, "Claude", "Launch video", true, 0}, {2, "", "", true, 1}, {3, "Codex", "Demo", true, 2},
      {4, "Codex", "Demo", false, 0}, {5, "Cursor", "", true, 0}};
  const auto english = commands::tray_agent_items({}, agents);
  std::vector<std::string> texts;
  for (const auto& item : english) {
    EXPECT_FALSE(item.enabled) << item.text;
    texts.push_back(item.text);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Claude \u00B7 editing Launch video", "An agent \u00B7 looking at frames",
                                             "Codex \u00B7 exporting", "Codex \u00B7 idle", "Cursor \u00B7 editing"}));
  EXPECT_EQ(english.front().id, "agent:1");
  const auto worded = commands::tray_agent_items({{"agentEditing", "bearbeitet {project}"}, {"agent", "Ein Agent"}},
                                                 {{7, "", "Film", true, 0}});
  ASSERT_EQ(worded.size(), 1u);
  EXPECT_EQ(worded[0].text, "Ein Agent \u00B7 bearbeitet Film");

  // Drawn again with the agents, and again without them once they have gone.
  TestApp t;
  const std::map<std::string, std::string> labels = {{"newRecording", "New recording"}, {"quit", "Quit"}, {"tooltip", "Quillmont"}};
  t.ok("tray_set_labels", {{"labels", labels}, {"accelerators", json::object()}});
  const auto plain = commands::tray_items(labels, {}).size();
  const auto sets = [&] { return std::ranges::count(t.shell.calls(), std::string("set_tray Quillmont")); };
  const auto before = sets();
  commands::tray_rebuild(*t.app, {agents[0]});
  EXPECT_EQ(sets(), before + 1);
  const auto with = commands::tray_items(labels, {});
  ASSERT_EQ(with.size(), plain + 2);  // the agent's line and a separator
  EXPECT_EQ(with[5].text, "Claude \u00B7 editing Launch video");
  EXPECT_EQ(with[6].text, "");
  commands::tray_rebuild(*t.app, {});
  EXPECT_EQ(sets(), before + 2);
  EXPECT_EQ(commands::tray_items(labels, {}).size(), plain);
}

TEST(WindowCommands, FilesShownAndSharedOnlyWhenThere) {
  TestApp t;
  const fs::path gone = t.base / "gone.png";
  EXPECT_EQ(t.call("reveal_in_finder", {{"path", gone.string()}}).value,
            json(gone.string() + " isn't there any more"));
  std::ofstream(t.base / "here.txt") << "x";
  t.ok("reveal_in_finder", {{"path", (t.base / "here.txt").string()}, {"background", true}});
  EXPECT_EQ(t.shell.calls().back(), "reveal " + (t.base / "here.txt").string());
  // A screenshot outside the screenshots folder isn't shared.
  EXPECT_EQ(t.call("shot_drag_out", {{"path", (t.base / "here.txt").string()}}).value["code"],
            "screenshot.notFound");
  EXPECT_EQ(t.ok("open_privacy_settings", {{"pane", "camera"}}), nullptr);
  EXPECT_EQ(t.ok("activate_source_window", {{"id", "42"}}), nullptr);
  EXPECT_EQ(t.ok("window_set_rtl", {{"rtl", true}}), nullptr);
  EXPECT_EQ(t.ok("countdown_keys", {{"on", false}}), nullptr);
  EXPECT_EQ(t.ok("media_download_cancel"), nullptr);
}

}  // namespace
}  // namespace qm_desktop
