// Window, tray and system commands on the recording shell.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "base/folders.hpp"
#include "commands/system/system_commands.hpp"
#include "shell/tray_icon.hpp"
#include "state/app_state.hpp"
#include "support/test_app.hpp"
#include "support/wait.hpp"

namespace qm_desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using shell::IntRect;
using testing::TestApp;

// Checks the rounding in input_region by itself, then the same kind of rectangles sent through
// window_click_shape and read back from the shell's window.
TEST(WindowCommands, ClickShapesRoundOutwardAndDropSlivers) {
  // Position is rounded down and size up, each on its own: 10.7 and 20.2 give 10 and 21, while y
  // 5.2 with height 1.0 gives 5 and 1, not a height of 2. The 0.5 wide strip and the NAN width are
  // dropped, and 1e12 is held to the largest 32-bit int.
  const std::vector<records::ClickRect> rects = {
      {10.7, 5.2, 20.2, 1.0}, {0, 0, 0.5, 30}, {1, 1, NAN, 5}, {-3.5, 2, 1e12, 2.5}};
  EXPECT_EQ(commands::input_region(rects),
            (std::vector<IntRect>{{10, 5, 21, 1}, {-4, 2, 2147483647, 3}}));

  TestApp t;
  // The commands find a window by its label, so "main" has to be open before the calls that should
  // succeed.
  t.shell.open_window(shell::WindowConfig{"main", "", "Quillmont", 1600, 1000, 1280, 800});
  EXPECT_EQ(t.call("window_click_shape", {{"label", "nowhere"}, {"rects", nullptr}}).value,
            json("no window nowhere"));
  // A rectangle may come as an object with named sides or as a plain array of four numbers, even
  // mixed in one list.
  t.ok("window_click_shape",
       {{"label", "main"}, {"rects", {{{"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}}, {5, 6, 7, 8}}}});
  EXPECT_EQ(t.shell.window("main")->input_shape,
            (std::vector<IntRect>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
  // An empty list and a missing one differ: the empty list is kept as a shape with no rectangles,
  // while leaving `rects` out clears the shape altogether.
  t.ok("window_click_shape", {{"label", "main"}, {"rects", json::array()}});
  EXPECT_EQ(t.shell.window("main")->input_shape, std::vector<IntRect>{});
  t.ok("window_click_shape", {{"label", "main"}});
  EXPECT_FALSE(t.shell.window("main")->input_shape);
  EXPECT_EQ(
      t.call("window_click_shape", {{"label", "main"}, {"rects", {{{"x", 1}, {"y", 2}, {"w", 3}}}}})
          .value,
      json("invalid args `rects` for command `window_click_shape`: missing field `h`"));
  t.ok("window_click_through", {{"label", "main"}, {"on", true}});
  EXPECT_TRUE(t.shell.window("main")->ignores_pointer);
  EXPECT_EQ(t.call("window_click_through", {{"label", "x"}, {"on", true}}).value,
            json("no window x"));
}

TEST(WindowCommands, TrayTextsComeFromThePage) {
  TestApp t;
  t.ok("tray_set_labels",
       {{"labels", {{"newRecording", "New recording"}, {"quit", "Quit"}, {"tooltip", "Quillmont"}}},
        {"accelerators", {{"quit", "Ctrl+Q"}}}});
  const auto calls = t.shell.calls();
  EXPECT_EQ(calls.back(), "set_tray Quillmont");
  // tray_items gives the rows without drawing the tray, so single labels can be checked without
  // sending them all.
  const auto items = commands::tray_items({{"quit", "Quit"}}, {{"quit", "Ctrl+Q"}});
  EXPECT_EQ(items.back().text, "Quit");
  EXPECT_EQ(items.back().accelerator, "Ctrl+Q");
  EXPECT_EQ(items.front().text, "");  // a missing label is shown empty, never made up
}

// The tray lists the busy agents under a heading with their count, in the page's words with the
// project and the agent filled in; idle ones are left out. It is drawn again when they change.
TEST(WindowCommands, TheTrayListsTheBusyAgents) {
  const std::map<std::string, std::string> labels = {
      {"agentsHeading", "{count} agents at work"},
      {"agentEditing", "{agent} edits {project}"},
      {"agentRendering", "{agent} looks at {project}"},
      {"agentExporting", "{agent} exports {project}"},
      {"untitled", "Untitled"},
      {"quit", "Quit"},
      {"tooltip", "Quillmont"},
      {"tooltipAgents", "Quillmont · {count} agents"}};
  commands::TrayView view{labels, {}};
  // The fields are id, agent, project, whether it is busy, and what it does: 0 picks the editing
  // text, 1 the rendering one and 2 the exporting one. Agent 4 isn't busy, so the count is 4. An
  // empty project becomes the "untitled" label, but an empty agent name stays empty, hence the two
  // spaces in the line for agent 2.
  view.agents = {{1, "Claude", "Launch video", true, 0},
                 {2, "", "", true, 1},
                 {3, "Codex", "Demo", true, 2},
                 {4, "Codex", "Demo", false, 0},
                 {5, "Cursor", "", true, 0}};
  const auto menu = commands::tray_menu(view);
  std::vector<std::string> agents;
  // The prefix matches the heading as well as the `agent:N` lines; the heading is expected to be
  // disabled, which shows as "(off)".
  for (const auto& item : menu.items)
    if (item.id.starts_with("agent"))
      agents.push_back(item.id + " " + item.text + (item.enabled ? "" : " (off)"));
  EXPECT_EQ(agents, (std::vector<std::string>{
                        "agentsHeading 4 agents at work (off)", "agent:1 Claude edits Launch video",
                        "agent:2  looks at Untitled", "agent:3 Codex exports Demo",
                        "agent:5 Cursor edits Untitled"}));
  EXPECT_EQ(menu.tooltip, "Quillmont · 4 agents");
  EXPECT_EQ(menu.icon, "agents");

  // Drawn again with the agents, and again without them once they have gone.
  TestApp t;
  t.ok("tray_set_labels", {{"labels", labels}, {"accelerators", json::object()}});
  // tray_items takes no agents, yet its rows include those last given to tray_rebuild. The plain
  // count must therefore be taken before the rebuild below.
  const auto plain = commands::tray_items(labels, {}).size();
  // The shell keeps every call since the start, so this counts all draws with that tooltip, not
  // just the latest one.
  const auto sets = [&](const std::string& tooltip) {
    return std::ranges::count(t.shell.calls(), "set_tray " + tooltip);
  };
  // Setting the labels has already drawn the plain tooltip, so the later check compares with this
  // count instead of expecting 1.
  const auto before = sets("Quillmont");
  commands::tray_rebuild(*t.app, {view.agents[0]});
  EXPECT_EQ(sets("Quillmont · 1 agents"), 1);
  const auto with = commands::tray_items(labels, {});
  ASSERT_EQ(with.size(), plain + 3);  // a separator, the heading and the agent's line
  EXPECT_EQ(with[7].text, "Claude edits Launch video");
  // An empty list takes the agents out again. The rows are back to the plain count afterwards,
  // which also keeps this agent out of later tests in the same process.
  commands::tray_rebuild(*t.app, {});
  EXPECT_EQ(sets("Quillmont"), before + 1);
  EXPECT_EQ(commands::tray_items(labels, {}).size(), plain);
}

// While recording, the status line and the tooltip follow the recorded time at each whole second;
// a pause keeps the time it paused at, and the ticker stops with the pause and with the end.
TEST(WindowCommands, WhileRecordingTheTrayTicksEachSecond) {
  TestApp t;
  // The picture shown with each state, each change once.
  std::mutex icons_mutex;
  // Repeats are collapsed when stored, because ticks that change only the time would otherwise add
  // the same picture again and again. The lock is there because a draw may come from the ticker
  // while the test thread is busy.
  std::vector<std::string> icons;
  shell::set_tray_icon_shower([&](const std::string& icon) {
    std::lock_guard lock(icons_mutex);
    if (icons.empty() || icons.back() != icon) icons.push_back(icon);
  });
  t.ok("tray_set_labels", {{"labels",
                            {{"recordingStatus", "Recording {time}"},
                             {"pausedStatus", "Paused at {time}"},
                             {"tooltip", "Quillmont"},
                             {"tooltipRecording", "Rec {time}"}}},
                           {"accelerators", json::object()}});
  // Atomic because the test changes these while the ticker may be reading them through the
  // callback below.
  std::atomic<std::int64_t> elapsed{1'500'000};
  std::atomic<bool> recording{true}, paused{false};
  // The callback holds references to this test's locals, so it has to be replaced by an empty one
  // before they go out of scope.
  commands::tray_read_recording_with(
      [&] { return commands::TrayRecording{recording, paused, elapsed}; });
  const auto shown = [&](const std::string& tooltip) {
    return std::ranges::count(t.shell.calls(), "set_tray " + tooltip);
  };
  // One earlier draw with the same text is enough to satisfy this, so the timed steps each wait
  // for a time that hasn't been shown before.
  const auto waits_for = [&](const std::string& tooltip) {
    return testing::eventually(
        "the tooltip \"" + tooltip + "\"", [&] { return shown(tooltip) > 0; },
        std::chrono::seconds(10));
  };
  // The ticker ends at its next whole second once the recording pauses or ends: once it has, it
  // draws nothing more whatever the recording says.
  const auto ticker_ends = [&] {
    // This counts all of the app's background work, not the ticker alone, so it reaches zero only
    // when nothing else is running either.
    return testing::eventually(
        "the tray's ticker to end", [&] { return t.app->background().running_count() == 0; },
        std::chrono::seconds(10));
  };
  // Times are in microseconds and cut down to whole seconds: 1,500,000 shows as 00:01, and below
  // 2,250,000 as 00:02 and 63,100,000 as 01:03.
  commands::tray_set_capture_state(*t.app, commands::TrayCapture::recording, 1'500'000);
  EXPECT_TRUE(waits_for("Rec 00:01"));
  elapsed = 2'250'000;
  EXPECT_TRUE(waits_for("Rec 00:02")) << "the next whole second is drawn";
  elapsed = 63'100'000;
  EXPECT_TRUE(waits_for("Rec 01:03"));

  // The values the callback reports are changed first, so they agree with the 64,000,000 passed
  // along once the tray is told of the pause.
  paused = true;
  elapsed = 64'000'000;
  commands::tray_set_capture_state(*t.app, commands::TrayCapture::paused, 64'000'000);
  // A paused recording still uses the `tooltipRecording` text; only the status line switches to
  // the paused wording.
  EXPECT_TRUE(waits_for("Rec 01:04"));
  // Neither state nor time is passed in: tray_items takes both from what tray_set_capture_state
  // last stored.
  EXPECT_EQ(commands::tray_items({{"pausedStatus", "Paused at {time}"}}, {}).front().text,
            "Paused at 01:04");
  elapsed = 99'000'000;  // the ticker stops: nothing more is drawn while paused
  // Waiting for the ticker's end comes first, since a check for 01:39 made while it was still
  // running could pass merely by being early.
  EXPECT_TRUE(ticker_ends());
  EXPECT_EQ(shown("Rec 01:39"), 0);

  paused = false;
  commands::tray_set_capture_state(*t.app, commands::TrayCapture::recording, 99'000'000);
  // Moved on after the state call, which was given 99 seconds. 01:40 can therefore come only from
  // a ticker that reads the callback again.
  elapsed = 100'000'000;
  EXPECT_TRUE(waits_for("Rec 01:40")) << "a new ticker with the resumed recording";
  recording = false;
  commands::tray_set_capture_state(*t.app, commands::TrayCapture::idle);
  EXPECT_TRUE(waits_for("Quillmont"));
  const auto calls = t.shell.calls().size();
  // A time far from the last one: a ticker still drawing would add a call and break the comparison
  // below.
  elapsed = 200'000'000;
  EXPECT_TRUE(ticker_ends());
  EXPECT_EQ(t.shell.calls().size(), calls) << "nothing ticks once the recording is over";
  commands::tray_read_recording_with({});
  commands::tray_rebuild(*t.app, {{1, "Claude", "Film", true, 0}});
  commands::tray_rebuild(*t.app, {});
  // Taken off before `icons` is read without the lock, and before the vector and mutex it refers
  // to are destroyed.
  shell::set_tray_icon_shower({});
  // "recording" appears once for each stretch of recording despite the ticks. The last two entries
  // come from the two rebuilds above, with one agent and then none.
  EXPECT_EQ(icons, (std::vector<std::string>{"idle", "recording", "paused", "recording", "idle",
                                             "agents", "idle"}));
}

// The menu while recording and paused, the elapsed time's text, and what each click tells the page.
TEST(WindowCommands, TheTrayMenuFollowsTheRecordingAndItsClicksReachThePage) {
  // 3,723 seconds are 1 hour, 2 minutes and 3 seconds. The hour appears only when there is one, so
  // 3,599 seconds stay 59:59; fractions are cut off, and a negative time shows as zero.
  const struct {
    std::int64_t us;
    const char* text;
  } times[] = {
      {3'723'000'000, "1:02:03"}, {3'599'000'000, "59:59"}, {5'400'000, "00:05"}, {-7, "00:00"}};
  for (const auto& c : times) EXPECT_EQ(commands::tray_elapsed_text(c.us), c.text);

  const std::map<std::string, std::string> labels = {{"recordingStatus", "Recording {time}"},
                                                     {"pausedStatus", "Paused at {time}"},
                                                     {"pause", "Pause"},
                                                     {"resume", "Resume"},
                                                     {"stop", "Stop"},
                                                     {"newRecording", "New recording"},
                                                     {"screenshotScreen", "Screen"},
                                                     {"screenshotWindow", "Window"},
                                                     {"screenshotArea", "Area"},
                                                     {"recent", "Recent"},
                                                     {"open", "Open"},
                                                     {"settings", "Settings"},
                                                     {"quit", "Quit"},
                                                     {"tooltip", "Quillmont"},
                                                     {"tooltipRecording", "Recording {time}"}};
  // Turns a menu into comparable lines. Separators are recognised by their empty text, so a row
  // whose label was missing would also show as "-"; that is why the labels above cover the rows
  // expected here.
  const auto ids = [](const commands::TrayMenu& m) {
    std::vector<std::string> out;
    for (const auto& item : m.items)
      out.push_back(item.text.empty() ? "-" : item.id + "=" + item.text);
    return out;
  };
  commands::TrayView view{labels, {{"newRecording", "Alt+Shift+N"}, {"quit", "Ctrl+Q"}}};
  // Recent rows get their ids from their place in this list, so `recent:0` means whichever project
  // comes first, not a fixed one.
  view.recents = {{"Teaser", "/p/Teaser.quillmont"}, {"Demo", "/p/Demo.quillmont"}};
  const auto idle = commands::tray_menu(view);
  EXPECT_EQ(ids(idle),
            (std::vector<std::string>{"newRecording=New recording", "-", "screenshotScreen=Screen",
                                      "screenshotWindow=Window", "screenshotArea=Area", "-",
                                      "recentHeading=Recent", "recent:0=Teaser", "recent:1=Demo",
                                      "-", "open=Open", "settings=Settings", "quit=Quit"}));
  EXPECT_EQ(idle.items.front().accelerator, "Alt+Shift+N");
  EXPECT_EQ(idle.tooltip, "Quillmont");
  // The same view is reused with another capture state. The recents are still in it, but the menu
  // leaves them out, together with the new recording, screenshot and settings rows.
  view.capture = commands::TrayCapture::paused;
  view.recorded_us = 65'000'000;
  const auto paused = commands::tray_menu(view);
  // The pause row keeps the id `pause` when its text says Resume, so one click id serves both
  // directions.
  EXPECT_EQ(ids(paused), (std::vector<std::string>{"status=Paused at 01:05", "-", "stop=Stop",
                                                   "pause=Resume", "-", "open=Open", "quit=Quit"}));
  EXPECT_FALSE(paused.items.front().enabled);
  EXPECT_EQ(paused.icon, "paused");
  view.capture = commands::TrayCapture::recording;
  EXPECT_EQ(ids(commands::tray_menu(view))[3], "pause=Pause");
  EXPECT_EQ(commands::tray_menu(view).tooltip, "Recording 01:05");

  // Clicks: the page hears of each in its own event; bad indexes do nothing.
  TestApp t;
  const fs::path projects = t.app->state().library_folder();
  // Projects made moments apart could have nearly equal times, so the older one's project.json is
  // set back an hour to make the order of the recents certain.
  t.ok("project_new", {{"title", "Older"}});
  t.ok("project_new", {{"title", "Newer"}});
  // The older one last changed an hour ago.
  for (const auto& e : fs::directory_iterator(projects))
    if (e.path().filename().string().find("Older") != std::string::npos)
      fs::last_write_time(e.path() / "project.json",
                          fs::file_time_type::clock::now() - std::chrono::hours(1));
  std::promise<void> read;
  // The list is ready only when the callback runs, so the test waits for it before clicking. The
  // wait also keeps the promise alive for as long as the callback needs it.
  commands::tray_refresh_recents(*t.app, t.app->options().projects_folder, true,
                                 [&] { read.set_value(); });
  read.get_future().wait();
  // Agent 9 has a project path and agent 10 has none, which decides between opening that project
  // and just going to the editor.
  commands::tray_rebuild(
      *t.app, {{9, "Claude", "Film", true, 0, "/p/Film.quillmont"}, {10, "Codex", "", true, 0}});
  int forward = 0;
  // `forward` is how often the callback given to tray_clicked runs. `recent:7` is past the end of
  // the two projects and `recent:x` isn't a number, so neither does anything. `agent:11` isn't in
  // the list, yet it still leads to the editor, as an agent without a path does.
  const struct {
    const char* id;
    std::vector<std::string> events;  // "name payload label"
    int forward;
  } clicks[] = {
      {"stop", {"capture:shortcut \"stop\" all"}, 0},
      {"settings", {"tray:action \"settings\" main"}, 0},
      {"open", {}, 1},
      {"recent:7", {}, 0},
      {"recent:x", {}, 0},
      {"agent:9", {"tray:open-project \"/p/Film.quillmont\" main"}, 1},
      {"agent:10", {"app:navigate \"/editor\" main"}, 1},
      {"agent:11", {"app:navigate \"/editor\" main"}, 1},
      {"nothing", {}, 0},
  };
  for (const auto& c : clicks) {
    // The shell's event list keeps growing, so only the events after this mark belong to the
    // click.
    const std::size_t sent = t.shell.events().size();
    forward = 0;
    commands::tray_clicked(*t.app, c.id, [&] { ++forward; });
    std::vector<std::string> events;
    const auto all = t.shell.events();
    for (std::size_t i = sent; i < all.size(); ++i) {
      const auto& e = all[i];
      events.push_back(e.name + " " + e.payload.dump() + " " + e.label.value_or("all"));
    }
    EXPECT_EQ(events, c.events) << c.id;
    EXPECT_EQ(forward, c.forward) << c.id;
  }
  // The newest project is recent:0, and opening it is asked of the page.
  const std::size_t sent = t.shell.events().size();
  // The index is accepted with a plus sign too: `+0` reads as 0 and opens the first project.
  commands::tray_clicked(*t.app, "recent:+0", [] {});
  ASSERT_EQ(t.shell.events().size(), sent + 1);
  EXPECT_EQ(t.shell.events().back().name, "tray:open-project");
  // The payload is the project's own path, directly inside the library folder, not its title or
  // its place in the menu.
  const fs::path newest = t.shell.events().back().payload.get<std::string>();
  EXPECT_EQ(newest.parent_path(), projects);
  EXPECT_NE(newest.filename().string().find("Newer"), std::string::npos) << newest;
  // Takes agents 9 and 10 out of the tray's stored state, which outlives this app and would
  // otherwise add rows to later menus.
  commands::tray_rebuild(*t.app, {});
}

TEST(WindowCommands, FilesShownAndSharedOnlyWhenThere) {
  TestApp t;
  // This file is never created, so the command has to refuse it, with the path as the start of its
  // message.
  const fs::path gone = t.base / "gone.png";
  EXPECT_EQ(t.call("reveal_in_finder", {{"path", gone.string()}}).value,
            json(gone.string() + " isn't there any more"));
  // The unnamed stream closes at the end of the statement, so the file is complete before the
  // command looks for it.
  std::ofstream(t.base / "here.txt") << "x";
  t.ok("reveal_in_finder", {{"path", (t.base / "here.txt").string()}, {"background", true}});
  EXPECT_EQ(t.shell.calls().back(), "reveal " + (t.base / "here.txt").string());
  // A screenshot outside the screenshots folder isn't shared.
  EXPECT_EQ(t.call("shot_drag_out", {{"path", (t.base / "here.txt").string()}}).value["code"],
            "screenshot.notFound");
  // These five need only succeed and answer null here; what they do to the system isn't checked.
  EXPECT_EQ(t.ok("open_privacy_settings", {{"pane", "camera"}}), nullptr);
  EXPECT_EQ(t.ok("activate_source_window", {{"id", "42"}}), nullptr);
  EXPECT_EQ(t.ok("window_set_rtl", {{"rtl", true}}), nullptr);
  EXPECT_EQ(t.ok("countdown_keys", {{"on", false}}), nullptr);
  EXPECT_EQ(t.ok("media_download_cancel"), nullptr);
}

}  // namespace
}  // namespace qm_desktop
