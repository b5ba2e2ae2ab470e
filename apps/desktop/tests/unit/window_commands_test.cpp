// Window, tray and system commands on the recording shell.
#include <gtest/gtest.h>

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
