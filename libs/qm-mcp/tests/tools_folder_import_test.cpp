// media_import_folder on the file host: a scratch folder of files made by ffmpeg is walked,
// probed and imported as one undo step, its sub-folders kept as Media panel folders; what the
// project has already is counted, not imported again; refusals say what is wrong; a guarded
// host never lets the walk reach outside the folders agents may use.
#include <algorithm>
#include <atomic>
#include <utility>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/engine/picture/animated.hpp"
#include "qm/mcp/tools/call_control.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "support/temp_env.hpp"
#include "tools_support.hpp"

namespace tools_folder_import_test {

namespace fs = std::filesystem;
namespace media_tools = qm_engine::encode::testing;
using nlohmann::json;
using qm_mcp::offline::FileHost;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

class FolderImport : public ::testing::Test {
 protected:
  FolderImport()
      : env_({"XDG_DATA_HOME", "XDG_CACHE_HOME", "QM_ACTIVITY_FILE", "QM_SETTINGS_FILE"}) {
    ::setenv("XDG_DATA_HOME", (dir() / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir() / "cache").c_str(), 1);
    ::setenv("QM_ACTIVITY_FILE", (dir() / "activity.jsonl").c_str(), 1);
    ::setenv("QM_SETTINGS_FILE", (dir() / "settings.json").c_str(), 1);
    EXPECT_FALSE(is_error(call("project_new", {{"title", "Folder"}})));
  }

  const fs::path& dir() const { return tmp_.path(); }

  fs::path make(const fs::path& file, std::vector<std::string> source) {
    fs::create_directories(file.parent_path());
    std::vector<std::string> argv = {"ffmpeg", "-v", "error"};
    argv.insert(argv.end(), source.begin(), source.end());
    argv.insert(argv.end(), {"-y", file.native()});
    const auto made = media_tools::run(argv);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return file;
  }
  fs::path video(const fs::path& file, const char* pattern = "testsrc2") {
    return make(
        file, {"-f", "lavfi", "-i", std::string(pattern) + "=s=64x36:r=10:d=0.5", "-c:v", "ffv1"});
  }
  fs::path sound(const fs::path& file) { return make(file, {"-f", "lavfi", "-i", "sine=d=0.3"}); }
  fs::path picture(const fs::path& file) {
    return make(file, {"-f", "lavfi", "-i", "color=red:s=16x16", "-frames:v", "1"});
  }

  json call(std::string_view name, json args = json::object()) {
    return qm_mcp::dispatch::call_tool(host_, name, std::move(args));
  }
  json import(json args) {
    const json result = call("media_import_folder", std::move(args));
    EXPECT_FALSE(is_error(result)) << result.dump();
    return first_json(result);
  }
  qm_core::model::project::Project project() {
    std::optional<qm_core::model::project::Project> copy;
    (void)host_.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      copy = d.project();
      return json(nullptr);
    });
    return copy.value();
  }
  std::vector<std::string> undo_labels() {
    std::vector<std::string> out;
    (void)host_.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      for (const auto& step : d.undo_steps()) out.push_back(step.label);
      return json(nullptr);
    });
    return out;
  }
  // File name → Media panel folder ("" for the top level) of every media entry.
  std::map<std::string, std::string> folders() {
    std::map<std::string, std::string> out;
    for (const auto& m : project().media)
      out[fs::path(m.path).filename().string()] = m.folder.value_or("");
    return out;
  }

  // clips/ a.mkv beep.wav loop.webp (animated) pic.png notes.txt broken.mp4 .hidden.png
  //        link.png→pic.png
  //        day 1/ b.mkv   day 1/.cache/c.png   linked→elsewhere/
  fs::path tree() {
    const fs::path root = dir() / "clips";
    video(root / "a.mkv");
    sound(root / "beep.wav");
    picture(root / "pic.png");
    make(root / "loop.webp", {"-f", "lavfi", "-i", "testsrc2=s=32x32:r=10:d=0.3", "-loop", "0"});
    picture(root / ".hidden.png");
    media_tools::write_bytes(root / "notes.txt", "not media");
    media_tools::write_bytes(root / "broken.mp4", "not a video either");
    fs::create_symlink(root / "pic.png", root / "link.png");
    video(root / "day 1" / "b.mkv", "testsrc");
    picture(root / "day 1" / ".cache" / "c.png");
    video(dir() / "elsewhere" / "outside.mkv");
    fs::create_directory_symlink(dir() / "elsewhere", root / "linked");
    return root;
  }

  qm_mcp_test::TempDir tmp_;
  qm_mcp_test::EnvGuard env_;
  FileHost host_{tmp_.path() / "Projects", tmp_.path() / "Exports"};
};

TEST_F(FolderImport, ImportsTheTreeAsOneUndoStepKeepingSubFolders) {
  const fs::path root = tree();
  const std::size_t steps_before = undo_labels().size();
  const json answer = import({{"path", root.native()}});
  EXPECT_EQ(answer.at("imported"), 5);
  EXPECT_EQ(answer.at("already_in_project"), 0);
  EXPECT_EQ(answer.at("media_folder"), "clips");
  EXPECT_FALSE(answer.contains("left"));
  ASSERT_EQ(answer.at("not_imported").size(), 1u) << answer.dump();
  EXPECT_EQ(answer["not_imported"][0].at("file"), (root / "broken.mp4").native());
  EXPECT_FALSE(answer["not_imported"][0].at("why").get<std::string>().empty());

  // Hidden files and folders, links, and files of no kind are passed over.
  EXPECT_EQ(folders(), (std::map<std::string, std::string>{{"a.mkv", "clips"},
                                                           {"beep.wav", "clips"},
                                                           {"loop.webp", "clips"},
                                                           {"pic.png", "clips"},
                                                           {"b.mkv", "clips/day 1"}}));
  // The ids answered are the new entries', in walk order: a folder's files, then its sub-folders.
  std::vector<std::string> order;
  for (const json& id : answer.at("media_ids")) {
    for (const auto& m : project().media)
      if (m.id.to_string() == id.get<std::string>()) order.push_back(fs::path(m.path).filename());
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"a.mkv", "beep.wav", "loop.webp", "pic.png", "b.mkv"}));
  // What the probe read matches ffprobe's view of the files.
  const json info = media_tools::probe(root / "day 1" / "b.mkv");
  for (const auto& m : project().media)
    if (fs::path(m.path).filename() == "b.mkv") {
      EXPECT_EQ(m.width, media_tools::stream_of(info, "video")->at("width").get<std::uint32_t>());
      EXPECT_EQ(m.kind, qm_core::model::media::MediaKind::video);
    }

  const auto labels = undo_labels();
  ASSERT_EQ(labels.size(), steps_before + 1);
  EXPECT_EQ(labels.back(), "Import folder clips");

  // Again: everything is there already; no step is made.
  const json again = import({{"path", root.native()}});
  EXPECT_EQ(again.at("imported"), 0);
  EXPECT_EQ(again.at("already_in_project"), 5);
  EXPECT_EQ(again.at("media_ids"), json::array());
  EXPECT_EQ(undo_labels().size(), steps_before + 1);

  // One undo takes the whole import back.
  EXPECT_FALSE(is_error(call("history_undo")));
  EXPECT_TRUE(project().media.empty());
}

TEST_F(FolderImport, OptionsChooseFilesAndFolders) {
  const fs::path root = tree();
  const struct {
    json args;
    std::map<std::string, std::string> folders;
    const char* media_folder;
  } cases[] = {
      {{{"recursive", false}},
       {{"a.mkv", "clips"}, {"beep.wav", "clips"}, {"loop.webp", "clips"}, {"pic.png", "clips"}},
       "clips"},
      {{{"kinds", {"audio"}}}, {{"beep.wav", "clips"}}, "clips"},
      // Pictures that may animate are probed for a video-only import: the animated WebP reads
      // as a video and is taken, the still PNG is left out uncounted.
      {{{"kinds", {"video"}}},
       {{"a.mkv", "clips"}, {"loop.webp", "clips"}, {"b.mkv", "clips/day 1"}},
       "clips"},
      {{{"into_folder", "  Footage/Raw "}, {"kinds", {"video", "image"}}},
       {{"a.mkv", "Footage Raw"},
        {"loop.webp", "Footage Raw"},
        {"pic.png", "Footage Raw"},
        {"b.mkv", "Footage Raw/day 1"}},
       "Footage Raw"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(is_error(call("project_new", {{"title", "Case"}})));
    json args = c.args;
    args["path"] = root.native();
    const json answer = import(args);
    EXPECT_EQ(folders(), c.folders) << c.args.dump();
    EXPECT_EQ(answer.at("imported"), c.folders.size()) << c.args.dump();
    EXPECT_EQ(answer.at("already_in_project"), 0) << c.args.dump();
    EXPECT_EQ(answer.at("media_folder"), c.media_folder) << c.args.dump();
    // The step names the walked folder, whatever the panel folder is called.
    EXPECT_EQ(undo_labels().back(), "Import folder clips") << c.args.dump();
  }
}

TEST_F(FolderImport, FilesAlreadyInTheProjectAreCountedNotImported) {
  const fs::path root = dir() / "shoot";
  const fs::path a = video(root / "a.mkv");
  ASSERT_FALSE(is_error(call("media_add", {{"path", a.native()}})));
  // The same file elsewhere under the same name is the same media.
  fs::create_directories(root / "copy");
  fs::copy_file(a, root / "copy" / "a.mkv");
  sound(root / "new.wav");
  const json answer = import({{"path", root.native()}});
  EXPECT_EQ(answer.at("imported"), 1);
  EXPECT_EQ(answer.at("already_in_project"), 2);
  EXPECT_EQ(project().media.size(), 2u);
}

TEST_F(FolderImport, AtMostThreeHundredACall) {
  const fs::path root = dir() / "stills";
  const fs::path first = picture(root / "p000.png");
  for (int i = 1; i < 302; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p%03d.png", i);
    fs::copy_file(first, root / name);
  }
  const json answer = import({{"path", root.native()}});
  EXPECT_EQ(answer.at("imported"), 300);
  EXPECT_EQ(answer.at("left"), 2);
  EXPECT_EQ(answer.at("note"),
            "2 more files weren't imported (at most 300 a call): call again to import the next "
            "ones.");
  const json rest = import({{"path", root.native()}});
  EXPECT_EQ(rest.at("imported"), 2);
  EXPECT_EQ(rest.at("already_in_project"), 300);
  EXPECT_FALSE(rest.contains("left"));
  EXPECT_FALSE(rest.contains("note"));
  EXPECT_EQ(project().media.size(), 302u);
}

TEST_F(FolderImport, RefusalsSayWhatIsWrong) {
  const fs::path file = picture(dir() / "one" / "pic.png");
  const struct {
    json args;
    std::string text;
    bool prefix;
  } cases[] = {
      {json::object(), "arguments: ", true},
      {{{"path", dir().native()}, {"depth", 2}}, "arguments: ", true},
      {{{"path", "  "}}, "path: name the folder to import", false},
      {{{"path", std::string("/tmp\0x", 6)}}, "path: name the folder to import", false},
      {{{"path", dir().native()}, {"into_folder", std::string(201, 'x')}},
       "into_folder: a short folder name",
       false},
      {{{"path", dir().native()}, {"into_folder", "a\tb"}},
       "into_folder: a short folder name",
       false},
      {{{"path", file.native()}}, "no folder at " + file.native(), false},
      {{{"path", "nowhere/at all"}}, "no folder at nowhere/at all", false},
  };
  for (const auto& c : cases) {
    const json result = call("media_import_folder", c.args);
    ASSERT_TRUE(is_error(result)) << c.args.dump();
    const std::string text = first_text(result);
    if (c.prefix)
      EXPECT_TRUE(text.starts_with(c.text) && text.size() > c.text.size()) << text;
    else
      EXPECT_EQ(text, c.text) << c.args.dump();
  }
  EXPECT_TRUE(project().media.empty());
}

TEST_F(FolderImport, GuardedHostKeepsTheWalkInsideSharedFolders) {
  host_.set_guards_agent_paths(true);
  const fs::path library = dir() / "Projects";
  // Beside the library folder, not in it: the library folder itself is open to agents.
  const fs::path secret = dir().string() + "-private";
  fs::remove_all(secret);
  video(library / "footage" / "a.mkv");
  video(secret / "secret.mkv");
  fs::create_directory_symlink(secret, library / "escape");
  // A relative path is found in the projects folder, which agents may use.
  const json inside = import({{"path", "footage"}});
  EXPECT_EQ(inside.at("imported"), 1);
  EXPECT_EQ(inside.at("media_folder"), "footage");
  // Through "..", or a link out of the shared folder, the folder is outside and no one can be
  // asked here: nothing is read from it.
  const std::vector<std::string> outside = {(library / "escape").native(),
                                            (library / ".." / ".." / secret.filename()).native(),
                                            "escape"};
  for (const std::string& path : outside) {
    const json result = call("media_import_folder", {{"path", path}});
    ASSERT_TRUE(is_error(result)) << path;
    EXPECT_NE(first_text(result).find("isn't in a folder the person lets agents use"),
              std::string::npos)
        << first_text(result);
  }
  EXPECT_EQ(project().media.size(), 1u);
  fs::remove_all(secret);
}

// Large animations are turned into the videos they are read through as part of the import:
// progress counts each file and each frame turned, and a cancel during a conversion imports
// nothing and leaves no video, whole or half, in the cache. The same import uncancelled makes
// the video once and imports both files.
TEST_F(FolderImport, AnimationsAreTurnedWithProgressAndACancelImportsNothing) {
  const fs::path root = dir() / "moving";
  video(root / "a.mkv");
  // Every animated PNG is read through a video: 30 frames.
  const fs::path apng = make(root / "spin.png", {"-f", "lavfi", "-i", "testsrc2=s=96x64:r=10:d=3",
                                                 "-f", "apng", "-plays", "0"});
  const fs::path videos = qm_engine::animated::video_target(apng.native()).value().parent_path();
  const auto cached = [&] {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(videos, ec)) names.push_back(e.path().filename());
    return names;
  };
  using Step = std::pair<std::uint64_t, std::uint64_t>;
  std::atomic<bool> cancel{false};
  std::vector<Step> heard;
  const auto run = [&](const std::atomic<bool>* cancelled, std::uint64_t cancel_at) {
    heard.clear();
    const qm_mcp::CallControlScope control(
        qm_mcp::CallControl{cancelled, [&](std::uint64_t done, std::uint64_t total) {
                              heard.emplace_back(done, total);
                              if (done >= cancel_at) cancel = true;
                            }});
    return call("media_import_folder", {{"path", root.native()}});
  };

  // a.mkv is one step; the conversion's third frame asks to stop.
  const json stopped = run(&cancel, 4);
  ASSERT_TRUE(is_error(stopped)) << stopped.dump();
  EXPECT_EQ(first_text(stopped), "media_import_folder cancelled; nothing was imported");
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.front(), (Step{0, 32}));
  EXPECT_LT(heard.back().first, 32u);
  EXPECT_TRUE(cached().empty()) << cached().front();
  EXPECT_TRUE(project().media.empty());
  EXPECT_TRUE(undo_labels().empty() || undo_labels().back() != "Import folder moving");

  const json imported = run(nullptr, 1000);
  ASSERT_FALSE(is_error(imported)) << imported.dump();
  EXPECT_EQ(first_json(imported).value("imported", 0), 2);
  EXPECT_EQ(heard.front(), (Step{0, 32}));
  EXPECT_EQ(heard.back(), (Step{32, 32}));
  EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
  EXPECT_EQ(cached(),
            std::vector<std::string>{qm_engine::animated::video_target(apng.native())->filename()});
  EXPECT_EQ(project().media.size(), 2u);
}

}  // namespace tools_folder_import_test
