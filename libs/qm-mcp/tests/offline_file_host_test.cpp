// The offline file host over real package folders in a temporary library: a session's whole
// road (make, edit, undo, redo, save, reopen), package locks between hosts, canonical paths,
// saving inside scripts, and the library listing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "encode/thread_names.hpp"
#include "support/file_clock.hpp"
#include "support/temp_env.hpp"
#include "tools_support.hpp"

namespace offline_file_host_test {

namespace fs = std::filesystem;
using nlohmann::json;
using qm_mcp::offline::FileHost;
using qm_mcp::offline::ScriptOutcome;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

class FileHostTest : public ::testing::Test {
 protected:
  FileHostTest()
      : env_({"XDG_DATA_HOME", "QM_ACTIVITY_FILE", "QM_SETTINGS_FILE", "QM_BRAND_KITS_DIR"}) {
    ::setenv("XDG_DATA_HOME", (dir_.path() / "data").c_str(), 1);
    ::setenv("QM_ACTIVITY_FILE", (dir_.path() / "activity.jsonl").c_str(), 1);
    ::setenv("QM_SETTINGS_FILE", (dir_.path() / "settings.json").c_str(), 1);
  }

  fs::path projects() const { return dir_.path() / "library" / "Projects"; }
  std::unique_ptr<FileHost> make_host(const std::string& label = {}) {
    auto host = std::make_unique<FileHost>(projects(), dir_.path() / "library" / "Exports");
    if (!label.empty()) host->set_editor_label(label);
    return host;
  }
  static json call(FileHost& host, std::string_view name, json args = json::object()) {
    return qm_mcp::dispatch::call_tool(host, name, std::move(args));
  }
  static std::string new_project(FileHost& host, const std::string& title) {
    const json made = call(host, "project_new", {{"title", title}});
    EXPECT_FALSE(is_error(made)) << made.dump();
    return first_json(made).at("path").get<std::string>();
  }
  static std::string add_text(FileHost& host, const std::string& text) {
    const json added = call(host, "clip_add_text", {{"text", text}, {"start", 0}});
    EXPECT_FALSE(is_error(added)) << added.dump();
    const json answer = first_json(added);
    EXPECT_EQ(answer.at("added_clip_ids").size(), 1u) << answer.dump();
    return answer.at("added_clip_ids").at(0).get<std::string>();
  }
  // The package's "project.json" as it is now.
  static json document_now(const std::string& package) {
    std::ifstream in(fs::path(package) / "project.json", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto value = qm_core::rec::parse_json(text);
    EXPECT_TRUE(value.has_value()) << package;
    return value ? *value : json();
  }
  // The same once the saves its host started are in place.
  static json document(const FileHost& host, const std::string& package) {
    host.settle();
    return document_now(package);
  }
  // The ids of the clips in the package's "project.json" now.
  static json on_disk_now(const std::string& package) {
    json clips = json::array();
    const json doc = document_now(package);
    if (doc.contains("timeline") && doc["timeline"].contains("clips"))
      for (const json& c : doc["timeline"]["clips"]) clips.push_back(c["id"]);
    return clips;
  }
  static json on_disk(const FileHost& host, const std::string& package) {
    host.settle();
    return on_disk_now(package);
  }

  qm_mcp_test::TempDir dir_;
  qm_mcp_test::EnvGuard env_;
};

TEST_F(FileHostTest, SessionRoadSurvivesANewHost) {
  std::string package;
  std::string clip;
  json before;
  {
    auto host = make_host();
    package = new_project(*host, "Launch video");
    EXPECT_EQ(fs::path(package).parent_path(), fs::canonical(projects()));

    const json added = call(*host, "clip_add_text", {{"text", "Hello"}, {"start", 0}});
    ASSERT_FALSE(is_error(added)) << added.dump();
    const json answer = first_json(added);
    ASSERT_EQ(answer["added_clip_ids"].size(), 1u);
    clip = answer["added_clip_ids"][0];
    ASSERT_TRUE(answer.contains("revision"));
    EXPECT_EQ(answer["revision"].get<std::string>().front(), 'r');
    // Every change outside a script is saved at once (the save is in place once settled).
    EXPECT_EQ(on_disk(*host, package), json::array({clip}));

    EXPECT_EQ(first_text(call(*host, "history_undo")), R"({"done":true,"undone":"Add text"})");
    EXPECT_EQ(on_disk(*host, package), json::array());
    EXPECT_EQ(first_text(call(*host, "history_redo")), R"({"done":true,"redone":"Add text"})");
    EXPECT_EQ(first_json(call(*host, "history_redo"))["done"], false);

    const json saved = call(*host, "project_save");
    ASSERT_FALSE(is_error(saved)) << saved.dump();
    EXPECT_EQ(first_json(saved), json({{"saved", package}}));

    before = first_json(call(*host, "project_get"));
    EXPECT_EQ(before["title"], "Launch video");
    EXPECT_EQ(before["revision"], answer["revision"]);
  }
  auto reopened = make_host();
  const json opened = call(*reopened, "project_open", {{"path", package}});
  ASSERT_FALSE(is_error(opened)) << opened.dump();
  EXPECT_EQ(first_json(opened), json({{"path", package}, {"title", "Launch video"}}));
  const json after = first_json(call(*reopened, "project_get"));
  EXPECT_EQ(after, before);
  ASSERT_EQ(after["clips"].size(), 1u);
  EXPECT_EQ(after["clips"][0]["id"], clip);
  EXPECT_EQ(after["clips"][0]["content"]["text"], "Hello");
}

// The work an open package leaves for after a call runs on one thread kept with the package, not
// on one started per call: starting a thread takes the loader's lock, which another thread
// loading a library (an export's first drawing loads its driver) holds for tens of milliseconds.
TEST_F(FileHostTest, WorkAfterTheCallsRunsOnTheOpenPackagesOwnThread) {
  EXPECT_TRUE(qm_engine::testing::thread_ids_named("qm-open-work").empty());
  auto host = make_host();
  (void)new_project(*host, "Kept worker");
  const auto worker = qm_engine::testing::thread_ids_named("qm-open-work");
  ASSERT_EQ(worker.size(), 1u);
  std::vector<std::string> clips;
  for (int i = 0; i < 30; ++i) {
    clips.push_back(add_text(*host, "t" + std::to_string(i)));
    host->after_call();
    // An earlier clip changed: its piece's jump is due again.
    ASSERT_FALSE(is_error(
        call(*host, "clip_modify", {{"clip_ids", {clips[i / 2]}}, {"opacity", 0.5 + 0.01 * i}})));
    host->after_call();
    EXPECT_EQ(qm_engine::testing::thread_ids_named("qm-open-work"), worker) << "after call " << i;
  }
  // The revision is the one a document made from the saved project has.
  const json got = first_json(call(*host, "project_get", {{"brief", true}}));
  ASSERT_TRUE(got.contains("revision")) << got.dump();
  ASSERT_FALSE(is_error(call(*host, "project_save")));
  const auto package = host->release_package();
  ASSERT_TRUE(package.has_value());
  EXPECT_TRUE(qm_engine::testing::thread_ids_named("qm-open-work").empty())
      << "the worker ends with its package";
  auto again = make_host();
  ASSERT_FALSE(is_error(call(*again, "project_open", {{"path", package->string()}})));
  EXPECT_EQ(first_json(call(*again, "project_get", {{"brief", true}})).at("revision"),
            got.at("revision"));
}

TEST_F(FileHostTest, NewProjectsHaveMotionBlurOn) {
  auto host = make_host();
  const std::string package = new_project(*host, "Blur");
  auto project =
      qm_core::rec::from_tree<qm_core::model::project::Project>(document(*host, package));
  ASSERT_TRUE(project.has_value()) << project.error().message;
  ASSERT_TRUE(project->presentation.motion_blur.has_value());
  EXPECT_TRUE(project->presentation.motion_blur->on);
  EXPECT_EQ(project->presentation.motion_blur->shutter_deg, 180);
  EXPECT_TRUE(project->presentation.motion_blur->frame_blend);
}

TEST_F(FileHostTest, SecondHostIsRefusedWithTheHoldersNameAndNothingIsLost) {
  auto first = make_host("Claude (editing the files, process 1)");
  const std::string package = new_project(*first, "Shared");
  const std::string clip = add_text(*first, "Kept");

  auto second = make_host("Codex (editing the files, process 2)");
  const std::string other = new_project(*second, "Other");
  const json refused = call(*second, "project_open", {{"path", package}});
  ASSERT_TRUE(is_error(refused));
  EXPECT_EQ(first_text(refused),
            "“Shared.quillmont” is being edited by Claude (editing the files, process 1). Work "
            "on another project (project_new or project_open), or wait until that session "
            "closes it.");
  // The refused host keeps its own project; the holder keeps working and saving.
  EXPECT_EQ(second->project_path(), fs::path(other));
  EXPECT_FALSE(is_error(call(*second, "clip_add_text", {{"text", "B"}, {"start", 0}})));
  const std::string clip2 = add_text(*first, "Also kept");
  EXPECT_EQ(on_disk(*first, package), json::array({clip, clip2}));

  // project_list names who edits what.
  const json list = first_json(call(*second, "project_list"));
  std::map<std::string, json> editing;
  for (const json& entry : list) editing[entry["title"]] = entry.value("editing_by", json());
  EXPECT_EQ(editing["Shared"], "Claude (editing the files, process 1)");
  EXPECT_EQ(editing["Other"], "this session");

  // Once the holder lets go, the package opens with everything in it.
  first.reset();
  const json opened = call(*second, "project_open", {{"path", package}});
  ASSERT_FALSE(is_error(opened)) << opened.dump();
  EXPECT_EQ(first_json(call(*second, "project_get", {{"brief", true}}))["clips"].size(), 2u);
  EXPECT_EQ(first_json(call(*second, "project_list")).size(), 2u);
}

TEST_F(FileHostTest, TwoSpellingsOfOnePackageAreOnePackage) {
  auto first = make_host("first");
  const std::string package = new_project(*first, "Spelled");
  const fs::path link = dir_.path() / "link-to-projects";
  fs::create_directory_symlink(projects(), link);

  const std::vector<fs::path> spellings = {
      link / "Spelled.quillmont",
      projects() / ".." / "Projects" / "." / "Spelled.quillmont",
  };
  auto second = make_host("second");
  for (const fs::path& spelling : spellings) {
    const json refused = call(*second, "project_open", {{"path", spelling.string()}});
    ASSERT_TRUE(is_error(refused)) << spelling;
    EXPECT_NE(first_text(refused).find("is being edited by first."), std::string::npos)
        << first_text(refused);
  }
  // The holder itself reopening its package under another spelling is the package it has.
  for (const fs::path& spelling : spellings) {
    const json again = call(*first, "project_open", {{"path", spelling.string()}});
    ASSERT_FALSE(is_error(again)) << first_text(again);
    EXPECT_EQ(first_json(again)["path"], package);
    EXPECT_EQ(first->project_path(), fs::path(package));
  }
}

TEST_F(FileHostTest, OpenOfTheOpenPackageNeitherSavesNorRereads) {
  auto host = make_host();
  const std::string package = new_project(*host, "Same");
  add_text(*host, "one");
  // Someone rewrites the file behind the host's back; answering at once must not read it.
  json doc = document(*host, package);
  doc["metadata"]["title"] = "Rewritten";
  std::ofstream(fs::path(package) / "project.json", std::ios::trunc) << doc.dump();
  const json again = call(*host, "project_open", {{"path", package}});
  EXPECT_EQ(first_json(again), json({{"path", package}, {"title", "Same"}}));
}

// The host knows its own last write by the file's stamp and reads the file only when that
// moved: a rewrite in place to the same length with its old time put back is still seen and
// never saved over, while a file that was only touched is saved over as before.
TEST_F(FileHostTest, OutsideRewritesAreSeenThoughTheFileKeepsItsLengthAndTime) {
  auto host = make_host();
  const std::string package = new_project(*host, "Same");
  add_text(*host, "one");
  host->settle();
  const fs::path json_path = fs::path(package) / "project.json";

  struct stat before{};
  ASSERT_EQ(::stat(json_path.c_str(), &before), 0);
  // Past the last write on a file system clock that stamps times coarsely.
  qm_mcp_test::wait_for_file_clock_past(dir_.path(), before.st_ctim);
  std::string text;
  {
    std::ifstream in(json_path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::size_t at = text.find("\"Same\"");
  ASSERT_NE(at, std::string::npos);
  text[at + 1] = 'T';  // "Tame"
  {
    std::fstream out(json_path, std::ios::in | std::ios::out | std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, json_path.c_str(), times, 0), 0);

  add_text(*host, "two");
  const json refused = call(*host, "project_save");
  ASSERT_TRUE(is_error(refused)) << refused.dump();
  EXPECT_NE(first_text(refused).find("was changed by someone else since it was opened here"),
            std::string::npos)
      << first_text(refused);
  EXPECT_EQ(document(*host, package)["metadata"]["title"], "Tame");

  // Opened again, the host's next edit saves; a touch alone then blocks nothing.
  auto other = make_host();
  host.reset();
  ASSERT_FALSE(is_error(call(*other, "project_open", {{"path", package}})));
  const std::string three = add_text(*other, "three");
  const timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  ASSERT_EQ(::utimensat(AT_FDCWD, json_path.c_str(), now, 0), 0);
  const std::string four = add_text(*other, "four");
  const json clips = on_disk(*other, package);
  EXPECT_EQ(clips.size(), 3u) << clips.dump();
  EXPECT_NE(std::find(clips.begin(), clips.end(), json(three)), clips.end()) << clips.dump();
  EXPECT_NE(std::find(clips.begin(), clips.end(), json(four)), clips.end()) << clips.dump();
  EXPECT_FALSE(is_error(call(*other, "project_save")));
}

TEST_F(FileHostTest, FailedOpenKeepsTheOpenProject) {
  auto host = make_host();
  const std::string package = new_project(*host, "Stays");
  const json missing =
      call(*host, "project_open", {{"path", (projects() / "Nope.quillmont").string()}});
  ASSERT_TRUE(is_error(missing));
  EXPECT_EQ(host->project_path(), fs::path(package));
  EXPECT_FALSE(is_error(call(*host, "project_get")));
}

// A package written elsewhere with one clip id on two clips: the open says so, naming the id,
// and that every edit will be refused; a package the open mended says what it mended; a sound
// package says nothing more than where it is.
TEST_F(FileHostTest, OpeningTellsWhatTheEditCheckWillRefuse) {
  std::string package, first, second;
  {
    auto host = make_host();
    package = new_project(*host, "Twice");
    first = add_text(*host, "One");
    second = add_text(*host, "Two");
    ASSERT_FALSE(is_error(call(*host, "project_save")));
  }
  {
    auto host = make_host();
    const json opened = first_json(call(*host, "project_open", {{"path", package}}));
    EXPECT_FALSE(opened.contains("edits_refused")) << opened.dump();
    EXPECT_FALSE(opened.contains("recovery_notes")) << opened.dump();
  }
  json doc = document_now(package);
  for (json& clip : doc["timeline"]["clips"])
    if (clip["id"] == second) clip["id"] = first;
  std::ofstream(fs::path(package) / "project.json", std::ios::binary | std::ios::trunc)
      << doc.dump(2);

  auto host = make_host();
  const json opened = call(*host, "project_open", {{"path", package}});
  ASSERT_FALSE(is_error(opened)) << opened.dump();
  const json answer = first_json(opened);
  const std::string twice = "clip id " + first + " is used twice";
  ASSERT_TRUE(answer.contains("edits_refused")) << answer.dump();
  EXPECT_NE(answer["edits_refused"].get<std::string>().find(twice), std::string::npos)
      << answer.dump();
  ASSERT_TRUE(answer.contains("recovery_notes")) << answer.dump();
  EXPECT_NE(answer["recovery_notes"].dump().find(twice), std::string::npos) << answer.dump();
  // What the open foretold is what an edit meets; opening it again says it again.
  const json refused = call(*host, "clip_add_text", {{"text", "Three"}, {"start", 0}});
  ASSERT_TRUE(is_error(refused));
  EXPECT_NE(first_text(refused).find(twice), std::string::npos) << first_text(refused);
  EXPECT_EQ(first_json(call(*host, "project_open", {{"path", package}})), answer);
}

TEST_F(FileHostTest, WithoutAProjectToolsAnswerTheSameSentence) {
  auto host = make_host();
  for (const char* tool : {"project_get", "project_save", "history_undo", "project_validate"}) {
    const json r = call(*host, tool);
    ASSERT_TRUE(is_error(r)) << tool;
    EXPECT_EQ(first_text(r), "No project is open. Call project_new or project_open first.") << tool;
  }
}

TEST_F(FileHostTest, ScriptSavesOnceAtItsEnd) {
  auto host = make_host();
  const std::string package = new_project(*host, "Scripted");
  host->begin_script(7);
  const std::string a = add_text(*host, "a");
  const std::string b = add_text(*host, "b");
  EXPECT_EQ(on_disk(*host, package), json::array());  // the package keeps its state from before

  auto ended = host->end_script(true, "Two titles");
  ASSERT_TRUE(ended.has_value()) << ended.error();
  EXPECT_EQ(*ended, (ScriptOutcome{ScriptOutcome::Kind::done, 2}));
  EXPECT_EQ(on_disk(*host, package), json::array({a, b}));
  EXPECT_EQ(first_text(call(*host, "history_undo")), R"({"done":true,"undone":"Two titles"})");
  EXPECT_EQ(on_disk(*host, package), json::array());  // one undo step took both
}

TEST_F(FileHostTest, FailedScriptIsRolledBackAndKeptApartStepsAreReported) {
  auto host = make_host();
  const std::string package = new_project(*host, "Rolled");
  const std::string kept = add_text(*host, "before");
  host->begin_script(8);
  add_text(*host, "scripted");
  auto ended = host->end_script(false, "Failed");
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(*ended, (ScriptOutcome{ScriptOutcome::Kind::done, 1}));
  EXPECT_EQ(on_disk(*host, package), json::array({kept}));

  // Steps of the script with another step between them are left apart.
  host->begin_script(9);
  add_text(*host, "scripted");
  auto outside = host->with_project([](qm_core::edit::Document& d) -> qm_mcp::Answer {
    auto call = qm_core::commands::CommandCall::from_value(
        json{{"command", "clip_add_text"}, {"args", {{"text", "between"}, {"start", 0}}}});
    if (!call) return std::unexpected(call.error().message);
    if (auto applied = d.apply(*call); !applied) return std::unexpected(applied.error().message());
    return json(nullptr);
  });
  ASSERT_TRUE(outside.has_value()) << outside.error();
  add_text(*host, "scripted again");
  auto interleaved = host->end_script(true, "Apart");
  ASSERT_TRUE(interleaved.has_value());
  EXPECT_EQ(*interleaved, (ScriptOutcome{ScriptOutcome::Kind::kept_apart, 2}));
  EXPECT_EQ(on_disk(*host, package).size(), 4u);
  EXPECT_EQ(host->end_script(true, "none"), ScriptOutcome{});
}

TEST_F(FileHostTest, ReleasingSavesAndLetsGo) {
  auto first = make_host("first");
  const std::string package = new_project(*first, "Handed over");
  first->begin_script(3);
  const std::string clip = add_text(*first, "unsaved yet");
  EXPECT_EQ(first->release_package(), fs::path(package));
  EXPECT_FALSE(first->has_project());
  EXPECT_EQ(on_disk(*first, package), json::array({clip}));
  auto second = make_host("second");
  EXPECT_FALSE(is_error(call(*second, "project_open", {{"path", package}})));
  EXPECT_EQ(first->release_package(), std::nullopt);
}

TEST_F(FileHostTest, FavouritesAreTextListsOnly) {
  auto host = make_host();
  const struct {
    const char* settings;
    json expected;
  } cases[] = {
      {R"({"presets.favourites": ["a", "b"]})", json::array({"a", "b"})},
      {R"({"presets.favourites": ["a", 1]})", json::array()},
      {R"({"presets.favourites": "a"})", json::array()},
      {"not json", json::array()},
  };
  for (const auto& c : cases) {
    std::ofstream(dir_.path() / "settings.json") << c.settings;
    EXPECT_EQ(host->favourites(), c.expected) << c.settings;
  }
}

TEST_F(FileHostTest, WindowOnlyToolsSayWhatToDoInstead) {
  auto host = make_host();
  new_project(*host, "Window");
  EXPECT_EQ(first_text(call(*host, "project_show")),
            "project_show needs the Quillmont app open: it shows your project in the person's "
            "window.");
  EXPECT_EQ(first_text(call(*host, "open_project_switch", {{"path", "/x"}})),
            "open_project_switch needs the Quillmont app open.");
  EXPECT_EQ(first_text(call(*host, "version_go_back")),
            "version_go_back needs the Quillmont app open: only the person can confirm going "
            "back, in the app's Go back dialog.");
}

// The saves after edits run beside the calls, and each operation that reads or hands on the
// package waits for them without being asked: right after a burst of edits, the file holds the
// last of them.
TEST_F(FileHostTest, WhatReadsOrHandsOnThePackageFindsEveryEditSaved) {
  struct Case {
    const char* name;
    std::function<void(std::unique_ptr<FileHost>& host)> then;
  };
  const Case cases[] = {
      {"dropping the host", [](std::unique_ptr<FileHost>& host) { host.reset(); }},
      {"release_package", [](std::unique_ptr<FileHost>& host) { (void)host->release_package(); }},
      {"project_new of another",
       [](std::unique_ptr<FileHost>& host) { (void)new_project(*host, "Next"); }},
      {"project_save",
       [](std::unique_ptr<FileHost>& host) {
         EXPECT_FALSE(is_error(call(*host, "project_save")));
       }},
      {"project_list", [](std::unique_ptr<FileHost>& host) { (void)call(*host, "project_list"); }},
      {"a script's start", [](std::unique_ptr<FileHost>& host) { host->begin_script(5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto host = make_host();
    const std::string package = new_project(*host, std::string("Burst ") + c.name);
    json clips = json::array();
    for (int i = 0; i < 12; ++i) clips.push_back(add_text(*host, "t" + std::to_string(i)));
    // The last edit changes a clip in place.
    ASSERT_FALSE(
        is_error(call(*host, "clip_modify", {{"clip_ids", {clips[0]}}, {"opacity", 0.5}})));
    c.then(host);
    const json doc = document_now(package);
    std::vector<std::string> want, saved;
    for (const json& id : clips) want.push_back(id);
    json changed;
    for (const json& clip : doc.at("timeline").at("clips")) {
      saved.push_back(clip.at("id"));
      if (clip.at("id") == clips[0]) changed = clip;
    }
    std::sort(want.begin(), want.end());
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, want);
    ASSERT_TRUE(changed.is_object());
    EXPECT_EQ(changed.at("transform").at("opacity"), 0.5) << changed.dump();
  }
}

// A save held as it begins: the edits after it answer meanwhile, and so do reads and the
// package's path; of the saves they ask for, only the newest is kept, and once the held one
// lets go the file holds the last edit.
TEST_F(FileHostTest, EditsAnswerWhileASaveIsHeldAndOnlyTheNewestWaits) {
  auto host = make_host();
  const std::string package = new_project(*host, "Held save");
  const std::string clip = add_text(*host, "held");
  host->settle();

  std::mutex m;
  std::condition_variable changed;
  int begun = 0;
  bool go = false;
  host->set_save_start_hook([&] {
    std::unique_lock lock(m);
    if (++begun == 1) {
      changed.notify_all();
      changed.wait(lock, [&] { return go; });
    }
  });
  const auto opacity_on_disk = [&] {
    const json doc = document_now(package);
    for (const json& c : doc.at("timeline").at("clips"))
      if (c.at("id") == clip) return c.at("transform").value("opacity", 1.0);
    return -1.0;
  };
  const double before = opacity_on_disk();

  ASSERT_FALSE(is_error(call(*host, "clip_modify", {{"clip_ids", {clip}}, {"opacity", 0.1}})));
  {
    std::unique_lock lock(m);
    changed.wait(lock, [&] { return begun == 1; });
  }
  for (double opacity : {0.2, 0.3, 0.4})
    ASSERT_FALSE(
        is_error(call(*host, "clip_modify", {{"clip_ids", {clip}}, {"opacity", opacity}})));
  const json read = call(*host, "project_get", {{"clip_ids", {clip}}});
  ASSERT_FALSE(is_error(read)) << read.dump();
  EXPECT_EQ(host->project_path(), fs::path(package));
  EXPECT_EQ(opacity_on_disk(), before);

  {
    std::lock_guard lock(m);
    go = true;
  }
  changed.notify_all();
  host->settle();
  EXPECT_EQ(begun, 2);
  EXPECT_EQ(opacity_on_disk(), 0.4);
  host->set_save_start_hook({});
}

// A reader of the file while edits are saved one after another meets whole documents only,
// each holding the clips of one moment in order.
TEST_F(FileHostTest, AReaderMeetsOnlyWholeVersionsWhileSavesRun) {
  auto host = make_host();
  const std::string package = new_project(*host, "Watched");
  std::atomic<bool> done{false};
  std::vector<std::size_t> seen;
  bool all_whole = true;
  std::thread reader([&] {
    while (!done.load()) {
      std::ifstream in(fs::path(package) / "project.json", std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto value = qm_core::rec::parse_json(text);
      if (!value) {
        all_whole = false;
        continue;
      }
      seen.push_back((*value)["timeline"]["clips"].size());
    }
  });
  for (int i = 0; i < 40; ++i) add_text(*host, "w" + std::to_string(i));
  host->settle();
  done = true;
  reader.join();
  EXPECT_TRUE(all_whole);
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(on_disk_now(package).size(), 40u);
}

// An edit sent the moment a big project opens (the open makes every clip's saved text ahead,
// and its hash beside) saves and answers what an edit after a pause does: the same bytes on
// disk, the whole write of the project those bytes hold, and the revision a fresh open of them
// reads; only the edited clip changed.
TEST_F(FileHostTest, AnEditStraightAfterOpeningABigProjectIsTheEditAfterAPause) {
  using qm_core::model::project::Project;
  std::string original;
  std::string middle;
  {
    auto host = make_host();
    original = new_project(*host, "Many titles");
    // Enough clips for the texts and the hash to be made on several threads.
    for (int batch = 0; batch < 7; ++batch) {
      json calls = json::array();
      for (int i = batch * 100; i < (batch + 1) * 100; ++i)
        calls.push_back({{"command", "clip_add_text"},
                         {"args",
                          {{"text", "Title " + std::to_string(i)},
                           {"start", static_cast<std::int64_t>(i) * 1'000'000},
                           {"duration", 1'000'000}}}});
      const json added = call(*host, "batch", {{"label", "Titles"}, {"calls", calls}});
      ASSERT_FALSE(is_error(added)) << added.dump().substr(0, 400);
      if (batch == 3) middle = first_json(added).at("added_clip_ids").at(50);
    }
  }
  const auto text_of = [](const fs::path& package) {
    std::ifstream in(package / "project.json", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const auto before = qm_core::rec::from_text<Project>(text_of(original));
  ASSERT_TRUE(before.has_value());
  ASSERT_EQ(before->timeline.clips.size(), 700u);

  std::string texts[2], revisions[2];
  for (int road = 0; road < 2; ++road) {
    SCOPED_TRACE(road ? "after a pause" : "at once");
    const fs::path copy =
        dir_.path() / "copies" / std::to_string(road) / fs::path(original).filename();
    fs::create_directories(copy.parent_path());
    fs::copy(original, copy, fs::copy_options::recursive);
    {
      auto host = make_host();
      ASSERT_FALSE(is_error(call(*host, "project_open", {{"path", copy.string()}})));
      if (road == 1) {
        // The warm-up after the open has its time, and a read stops it wherever it is.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_FALSE(is_error(call(*host, "project_get", {{"brief", true}})));
      }
      const json edited = call(*host, "clip_modify", {{"clip_ids", {middle}}, {"opacity", 0.4}});
      ASSERT_FALSE(is_error(edited)) << edited.dump();
      revisions[road] = first_json(edited).at("revision");
    }
    texts[road] = text_of(copy);
    auto reopened = make_host();
    ASSERT_FALSE(is_error(call(*reopened, "project_open", {{"path", copy.string()}})));
    EXPECT_EQ(first_json(call(*reopened, "project_get", {{"brief", true}})).at("revision"),
              revisions[road]);
  }
  EXPECT_EQ(revisions[0], revisions[1]);
  EXPECT_EQ(texts[0], texts[1]);
  auto after = qm_core::rec::from_text<Project>(texts[0]);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(qm_core::rec::to_text(*after, qm_core::rec::Style::pretty), texts[0]);
  ASSERT_EQ(after->timeline.clips.size(), 700u);
  std::size_t changed = 0;
  for (std::size_t i = 0; i < 700; ++i) {
    const auto& was = before->timeline.clips[i];
    const auto& now = after->timeline.clips[i];
    if (was == now) continue;
    ++changed;
    EXPECT_EQ(now.id.to_string(), middle);
    EXPECT_FLOAT_EQ(now.transform.opacity, 0.4f);
    auto put_back = now;
    put_back.transform.opacity = was.transform.opacity;
    EXPECT_EQ(put_back, was);
  }
  EXPECT_EQ(changed, 1u);
}

}  // namespace offline_file_host_test
