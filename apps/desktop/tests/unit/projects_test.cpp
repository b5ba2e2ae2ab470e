// Projects as the library and the editor handle them: made, listed newest first, opened,
// switched, closed, renamed, copied and trashed, and left alone while an agent holds them.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>

#include "qm/core/rec/api.hpp"
#include "qm/library/assets/locks.hpp"
#include "state/app_state.hpp"
#include "support/child.hpp"
#include "support/test_app.hpp"
#include "support/wait.hpp"

extern char** environ;

namespace qm_desktop {
namespace projects_test {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TestApp;

// Until a file written now in `folder` is stamped later than `ms` (milliseconds since the epoch, as
// the listing reads stamps), by the file system's own clock.
bool file_clock_past(const fs::path& folder, std::uint64_t ms) {
  const fs::path probe = folder / ".clock-probe";
  return testing::wait_until([&] {
           std::ofstream(probe) << "now";
           struct stat st{};
           if (::stat(probe.c_str(), &st) != 0) return false;
           const auto stamped = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
                                static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000;
           return stamped > ms;
         }) &&
         fs::remove(probe);
}

json add_text(const std::string& text) {
  return {{"call", {{"command", "clip_add_text"}, {"args", {{"text", text}, {"start", 0}}}}}};
}

TEST(Projects, NewProjectsAreListedNewestFirstAndTheShownOneIsOpen) {
  TestApp t;
  EXPECT_EQ(t.ok("library_list")["projects"], json::array());
  EXPECT_TRUE(t.ok("library_list")["open"].is_null());
  const json first = t.ok("project_new", {{"title", "  First  "}});
  EXPECT_EQ(first["metadata"]["title"], "First");
  EXPECT_EQ(first["presentation"]["motion_blur"]["shutter_deg"], 180);
  // Newest first by their stamps: the next is made once the clock has moved past the first's.
  ASSERT_TRUE(file_clock_past(
      t.dir.path(), t.ok("library_list")["projects"][0]["modified_ms"].get<std::uint64_t>()));
  t.ok("project_new", {{"title", "   "}});
  const json listing = t.ok("library_list");
  ASSERT_EQ(listing["projects"].size(), 2u);
  EXPECT_EQ(listing["projects"][0]["title"], "Untitled");
  EXPECT_EQ(listing["projects"][1]["title"], "First");
  EXPECT_EQ(listing["open"], listing["projects"][0]["path"]);
  EXPECT_EQ(listing["folder"], (t.base / "Projects").string());
  for (const char* key :
       {"path", "id", "title", "modified_ms", "created_ms", "duration_us", "clip_count",
        "size_bytes", "cover", "cover_ms", "recorded", "missing_media", "brand"})
    EXPECT_TRUE(listing["projects"][0].contains(key)) << key;
}

// A shape given with the title is the new project's from the start: its package holds it and
// there is nothing to undo; a shape the program doesn't make is refused and no project is made.
TEST(Projects, ANewProjectTakesItsShapeWithNothingToUndo) {
  TestApp t;
  const struct {
    const char* aspect;
    const char* stored;  // the project's aspect, as the page reads it (a wide one leaves it out)
  } cases[] = {{"9:16", "9:16"}, {"1:1", "1:1"}, {"4:5", "4:5"}, {"16:9", nullptr}, {"", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aspect);
    const json made = t.ok("project_new", {{"title", "Reel"}, {"aspect", c.aspect}});
    if (c.stored)
      EXPECT_EQ(made.value("aspect", json()), c.stored);
    else
      EXPECT_TRUE(!made.contains("aspect") || made["aspect"] == "16:9") << made["aspect"];
    {
      auto doc = t.app->state().lock_document();
      EXPECT_TRUE(doc->undo_steps().empty());
      EXPECT_EQ(qm_core::rec::to_tree(doc->project()).value("aspect", json()),
                made.value("aspect", json()));
    }
    const json view =
        t.ok("open_project_switch", {{"path", t.app->state().project_path()->string()}});
    EXPECT_TRUE(view["undo_label"].is_null());
  }
  const auto listed = t.ok("library_list")["projects"].size();
  EXPECT_FALSE(t.call("project_new", {{"title", "Odd"}, {"aspect", "sideways"}}).ok);
  EXPECT_EQ(t.ok("library_list")["projects"].size(), listed);
}

TEST(Projects, OpenSwitchCloseAndTheOpenList) {
  TestApp t;
  t.ok("project_new", {{"title", "One"}});
  t.ok("command_execute", add_text("in one"));
  const std::string one = t.ok("project_save");
  t.ok("project_new", {{"title", "Two"}});
  const std::string two = t.ok("project_save").get<std::string>().empty()
                              ? ""
                              : t.app->state().project_path()->string();
  // One stayed open, with its edit and its history; the tabs are in the order they were opened.
  const json list = t.ok("open_projects_list");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["path"], one);
  EXPECT_EQ(list[0]["shown"], false);
  EXPECT_EQ(list[1]["title"], "Two");
  EXPECT_EQ(list[1]["shown"], true);
  EXPECT_EQ(t.ok("open_projects_list"), list);
  const json view = t.ok("open_project_switch", {{"path", one}});
  EXPECT_EQ(view["project"]["metadata"]["title"], "One");
  EXPECT_EQ(view["undo_label"], "Add text");
  EXPECT_TRUE(view["redo_label"].is_null());
  // Opening the shown one answers it as it stands.
  EXPECT_EQ(t.ok("project_open", {{"path", one}})["timeline"]["clips"].size(), 1u);
  // Closing the shown one shows the other; the last one can't be closed.
  EXPECT_EQ(t.ok("open_project_close", {{"path", one}})["project"]["metadata"]["title"], "Two");
  EXPECT_EQ(t.call("open_project_close", {{"path", two}}).value["message"],
            "This is the only open project.");
  // A package that doesn't open leaves the window as it was.
  const auto missing = t.call("project_open", {{"path", (t.base / "none.quillmont").string()}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(t.app->state().project_path()->string(), two);
  EXPECT_TRUE(t.ok("take_pending_open").is_null());
  EXPECT_EQ(t.shell.events().back().name, "projects:open-changed");
}

TEST(Projects, AnOpenProjectSavedElsewhereMeanwhileIsReadAgainWhenShown) {
  TestApp t;
  t.ok("project_new", {{"title", "One"}});
  t.ok("command_execute", add_text("before"));
  const std::string one = t.ok("project_save");
  t.ok("project_new", {{"title", "Two"}});
  // Another program writes One's package while it waits in the window.
  json written;
  std::ifstream(fs::path(one) / "project.json") >> written;
  written["metadata"]["title"] = "One, saved elsewhere";
  std::ofstream(fs::path(one) / "project.json") << written.dump();
  const json view = t.ok("open_project_switch", {{"path", one}});
  EXPECT_EQ(view["project"]["metadata"]["title"], "One, saved elsewhere");
  EXPECT_TRUE(view["undo_label"].is_null());
  // The window's saves go on into the package as it now stands.
  t.ok("command_execute", add_text("after"));
  EXPECT_EQ(t.ok("project_save"), one);
  std::ifstream(fs::path(one) / "project.json") >> written;
  EXPECT_EQ(written["metadata"]["title"], "One, saved elsewhere");
  EXPECT_EQ(written["timeline"]["clips"].size(), 2u);
}

TEST(Projects, RenameKeepsTheHistoryAndTheFolderFollowsTheTitle) {
  TestApp t;
  t.ok("project_new", {{"title", "Draft"}});
  t.ok("command_execute", add_text("kept"));
  // Names are trimmed as the project stores them: any Unicode white space at either end.
  for (const char* blank : {"  ", "\u00a0\u2003", "\u3000"})
    EXPECT_EQ(t.call("project_set_title", {{"title", blank}}).value["code"], "project.nameMissing")
        << blank;
  const std::string renamed = t.ok("project_set_title", {{"title", "\u2003Final Cut\u00a0"}});
  EXPECT_EQ(fs::path(renamed).filename(), "Final Cut.quillmont");
  EXPECT_EQ(t.app->state().project_path()->string(), renamed);
  EXPECT_EQ(t.ok("project_get")["metadata"]["title"], "Final Cut");
  EXPECT_EQ(t.ok("history_undo")["delta"]["removed_clips"].size(), 1u);  // history kept
  // A package that isn't shown is renamed on disk.
  t.ok("project_new", {{"title", "Other"}});
  const std::string again = t.ok("project_rename", {{"path", renamed}, {"title", "Archive"}});
  EXPECT_TRUE(fs::exists(fs::path(again) / "project.json"));
  EXPECT_FALSE(fs::exists(renamed));
}

TEST(Projects, ASaveDuringARenameLandsInTheRenamedPackage) {
  TestApp t;
  t.ok("project_new", {{"title", "Moving"}});
  t.ok("command_execute", add_text("kept"));
  auto& state = t.app->state();
  const fs::path from = *state.project_path();
  const fs::path to = from.parent_path() / "Moved.quillmont";
  std::thread save;
  // A save asked for while the package is being moved (as the autosave may) waits for the move
  // and writes to the new name; written to the old one, it would make that package again.
  const auto moved = state.move_project(from, [&]() -> std::expected<fs::path, std::string> {
    save = std::thread([&] { (void)state.save_project(); });
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) return std::unexpected(ec.message());
    return to;
  });
  save.join();
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(*state.project_path(), to);
  EXPECT_FALSE(fs::exists(from));
  EXPECT_TRUE(fs::exists(to / "project.json"));
}

TEST(Projects, DuplicateSavesFirstAndTrashLeavesAnUntitledProject) {
  TestApp t;
  t.ok("project_new", {{"title", "Trip"}});
  t.ok("command_execute", add_text("unsaved edit"));
  const std::string path = t.app->state().project_path()->string();
  const json copy = t.ok("project_duplicate", {{"path", path}});
  EXPECT_EQ(copy["title"], "Trip copy");
  EXPECT_EQ(copy["clip_count"], 1);
  EXPECT_EQ(t.call("project_trash", {{"path", (t.base / "x.zip").string()}}).value["code"],
            "project.notAProject");
  // The Trash of a test home is in the temporary folder's volume or the home.
  ::setenv("XDG_DATA_HOME", (t.base / "data").c_str(), 1);
  const auto trashed = t.call("project_trash", {{"path", path}});
  ::unsetenv("XDG_DATA_HOME");
  if (!trashed.ok) GTEST_SKIP() << "no Trash here: " << trashed.value.dump();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(t.app->state().project_path());
  EXPECT_EQ(t.ok("project_get")["metadata"]["title"], "Untitled");
  EXPECT_EQ(t.call("project_save").value["code"], "project.saveFailed");
  // A path that is already gone counts as trashed.
  EXPECT_TRUE(t.call("project_trash", {{"path", path}}).ok);
}

// Run by the next test in a process of its own: an agent holding a package's lock.
TEST(AgentChild, HoldsALock) {
  const char* path = std::getenv("QM_HOLD_LOCK");
  if (!path) GTEST_SKIP() << "run by Projects.AnAgentsPackageIsNeitherRenamedTrashedNorOpened";
  auto held =
      qm_library::assets::acquire_lock(std::getenv("QM_HOLD_LOCKS"), path, "Claude (agent)");
  ASSERT_TRUE(held && std::holds_alternative<qm_library::assets::Acquired>(*held));
  std::ofstream(std::string(path) + ".held") << "yes";
  std::this_thread::sleep_for(std::chrono::seconds(60));
}

TEST(Projects, AnAgentsPackageIsNeitherRenamedTrashedNorOpened) {
  TestApp t;
  t.ok("project_new", {{"title", "Shared"}});
  const fs::path path = *t.app->state().project_path();
  t.ok("project_new", {{"title", "Mine"}});
  t.ok("open_project_close", {{"path", path.string()}});
  std::vector<std::string> strings = {QM_TEST_BINARY, "--gtest_filter=AgentChild.*"};
  std::vector<char*> args;
  for (auto& a : strings) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> vars = {"QM_HOLD_LOCK=" + path.string(),
                                   "QM_HOLD_LOCKS=" + (t.base / "Locks").string()};
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  pid_t child = 0;
  ASSERT_EQ(::posix_spawn(&child, QM_TEST_BINARY, nullptr, nullptr, args.data(), envp.data()), 0);
  const fs::path ready = path.string() + ".held";
  ASSERT_TRUE(testing::eventually(
      "the agent's lock", [&] { return fs::exists(ready); }, std::chrono::seconds(30)));

  const auto rename = t.call("project_rename", {{"path", path.string()}, {"title", "New"}});
  EXPECT_EQ(rename.value["code"], "project.heldByAgent");
  EXPECT_EQ(rename.value["params"], json({{"action", "rename"}, {"who", "Claude (agent)"}}));
  EXPECT_EQ(rename.value["message"],
            "Claude (agent) is editing this project. Rename it once the agent is done.");
  EXPECT_EQ(t.call("project_trash", {{"path", path.string()}}).value["params"]["action"], "delete");
  const auto open = t.call("project_open", {{"path", path.string()}});
  ASSERT_FALSE(open.ok);
  EXPECT_NE(open.value["message"].get<std::string>().find("is being edited by Claude (agent)"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(path / "project.json"));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // Once the agent is gone the package opens.
  EXPECT_TRUE(t.call("project_open", {{"path", path.string()}}).ok);
}

// The sample: three carried pictures written into the package, each on the screen track for 5 s
// with a zoom and a caption, a title over the first 2.4 s, all one undo step.
TEST(Projects, TheSampleProjectIsTheTourOfThreePictures) {
  TestApp t;
  const json sample = t.ok("sample_project_open");
  EXPECT_EQ(sample["metadata"]["title"], "Sample — Quillmont tour");
  const fs::path package = *t.app->state().project_path();
  struct Picture {
    std::string file;
    std::uintmax_t bytes;
    std::string caption;
    double zoom_x, zoom_y;
  };
  const Picture pictures[] = {
      {"board.jpg", 82387, "Plan the week on one board", 0.3, 0.35},
      {"docs.jpg", 83951, "Write the docs right next to the work", 0.7, 0.3},
      {"reports.jpg", 76619, "See how the team is doing at a glance", 0.5, 0.6},
  };
  const json& media = sample["media"];
  const json& clips = sample["timeline"]["clips"];
  const json& zooms = sample["timeline"]["zooms"];
  ASSERT_EQ(media.size(), 3u);
  ASSERT_EQ(zooms.size(), 3u);
  std::vector<json> shown, texts;
  for (const json& clip : clips)
    (clip.contains("media_id") && !clip["media_id"].is_null() ? shown : texts).push_back(clip);
  ASSERT_EQ(shown.size(), 3u);
  ASSERT_EQ(texts.size(), 4u);
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(pictures[k].file);
    const std::int64_t at = static_cast<std::int64_t>(k) * 5'000'000;
    const json& m = media[k];
    const fs::path file = package / "media" / pictures[k].file;
    EXPECT_EQ(m["path"], file.string());
    EXPECT_EQ(m["kind"], "image");
    EXPECT_EQ(m["width"], 1600);
    EXPECT_EQ(m["height"], 900);
    EXPECT_EQ(m["has_audio"], false);
    EXPECT_EQ(m["window_corner"], 0.0);
    EXPECT_FALSE(m.contains("duration") && !m["duration"].is_null());
    EXPECT_EQ(fs::file_size(file), pictures[k].bytes);
    EXPECT_EQ(testing::probe_picture(file.string()), "mjpeg,1600,900\n");
    const auto on = std::find_if(shown.begin(), shown.end(),
                                 [&](const json& c) { return c["media_id"] == m["id"]; });
    ASSERT_NE(on, shown.end());
    EXPECT_EQ((*on)["track"], "screen");
    EXPECT_EQ((*on)["lane_index"], 0);
    EXPECT_EQ((*on)["start"], at);
    EXPECT_EQ((*on)["duration"], 5'000'000);
    const json& zoom = zooms[k];
    EXPECT_EQ(zoom["range"], json({{"start", at + 1'000'000}, {"end", at + 3'800'000}}));
    EXPECT_DOUBLE_EQ(zoom["target_x"].get<double>(), pictures[k].zoom_x);
    EXPECT_DOUBLE_EQ(zoom["target_y"].get<double>(), pictures[k].zoom_y);
    EXPECT_DOUBLE_EQ(zoom["strength"].get<double>(), 1.8);
    const auto caption = std::find_if(texts.begin(), texts.end(), [&](const json& c) {
      return c["content"]["text"] == pictures[k].caption;
    });
    ASSERT_NE(caption, texts.end());
    EXPECT_EQ((*caption)["start"], at + 300'000);
    EXPECT_EQ((*caption)["duration"], 4'400'000);
    EXPECT_EQ((*caption)["kind"], "caption");
  }
  const auto title = std::find_if(texts.begin(), texts.end(), [](const json& c) {
    return c["content"]["text"] == "Quillmont in 15 seconds";
  });
  ASSERT_NE(title, texts.end());
  EXPECT_EQ((*title)["start"], 0);
  EXPECT_EQ((*title)["duration"], 2'400'000);
  EXPECT_EQ((*title)["kind"], "title");
  EXPECT_EQ((*title)["content"]["size"], 72);
  EXPECT_EQ((*title)["content"]["weight"], 700);
  {
    auto doc = t.app->state().lock_document();
    ASSERT_EQ(doc->undo_steps().size(), 1u);
    EXPECT_EQ(doc->undo_steps().front().label, "Sample");
  }
  // The window draws the pictures (its preview and the page's frames come from the engine's frame
  // renderer), each zoom inside its range: the frame's upper part (clear of the captions) against
  // ffmpeg's reading of the board, plain after the first zoom and, at 2.6 s (the title gone, the
  // first zoom at full strength), its 1/1.8 window round (0.3, 0.35) scaled to the frame. The
  // other reading of each frame stays far off, so a missing or a stray zoom fails.
  {
    const std::string window = "crop=iw/1.8:ih/1.8:iw*0.3-iw/3.6:ih*0.35-ih/3.6,scale=960:540";
    const struct {
      std::int64_t at;
      std::string matches, differs;
    } cases[] = {
        {4'900'000, "scale=960:540", window},
        {2'600'000, window, "scale=960:540"},
    };
    const auto psnr = [&](const fs::path& frame, const std::string& reading) {
      const auto compared =
          testing::run_child({"ffmpeg", "-v", "error", "-i", frame.string(), "-i",
                              (package / "media" / "board.jpg").string(), "-lavfi",
                              "[0:v]crop=960:400:0:0,format=rgb24[a];[1:v]" + reading +
                                  ",crop=960:400:0:0,format=rgb24[b];[a][b]psnr=stats_file=-",
                              "-f", "null", "-"});
      const auto at = compared.out.find("psnr_avg:");
      EXPECT_NE(at, std::string::npos) << compared.out;
      if (at == std::string::npos) return 0.0;
      const std::string db = compared.out.substr(at + 9, compared.out.find(' ', at) - at - 9);
      return db == "inf" ? 99.0 : std::stod(db);
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.at);
      const auto reply = t.call("export_frame", {{"timeUs", c.at}, {"width", 960}});
      ASSERT_TRUE(reply.ok) << reply.value.dump();
      const fs::path frame = t.dir.path() / ("sample-" + std::to_string(c.at) + ".png");
      std::ofstream(frame, std::ios::binary) << (reply.bytes ? reply.bytes->bytes : std::string());
      const double same = psnr(frame, c.matches), other = psnr(frame, c.differs);
      std::printf(
          "[sample] the frame at %.1f s against board.jpg: %.2f dB, the other reading %.2f dB\n",
          static_cast<double>(c.at) / 1e6, same, other);
      EXPECT_GE(same, 22.0);
      EXPECT_LE(other, same - 8.0);
    }
  }

  // Undone, the sample's edits all go at once.
  t.ok("history_undo");
  {
    auto doc = t.app->state().lock_document();
    EXPECT_TRUE(doc->project().timeline.clips.empty());
    EXPECT_TRUE(doc->project().media.empty());
  }

  // A second sample is another package beside the first, with the same name.
  const json again = t.ok("sample_project_open");
  EXPECT_EQ(again["metadata"]["title"], "Sample — Quillmont tour");
  const fs::path second = *t.app->state().project_path();
  EXPECT_NE(second, package);
  EXPECT_EQ(second.parent_path(), package.parent_path());
  EXPECT_EQ(fs::file_size(second / "media" / "docs.jpg"), 83951u);
  EXPECT_EQ(t.ok("library_list")["projects"].size(), 2u);
}

}  // namespace projects_test
}  // namespace qm_desktop
