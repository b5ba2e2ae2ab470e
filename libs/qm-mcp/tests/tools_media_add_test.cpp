// media_add on the file host: files made by ffmpeg during the run are probed, imported and
// placed as one undo step on the track their kind takes; a file already in the project keeps
// its entry; the refusals name what to fix.
#include <algorithm>
#include <atomic>
#include <filesystem>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/engine/picture/animated.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/call_control.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "support/temp_env.hpp"
#include "tools_support.hpp"

namespace tools_media_add_test {

namespace fs = std::filesystem;
namespace media_tools = qm_engine::encode::testing;
using nlohmann::json;
using qm_mcp::offline::FileHost;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

class MediaAdd : public ::testing::Test {
 protected:
  MediaAdd() : env_({"XDG_DATA_HOME", "XDG_CACHE_HOME", "QM_ACTIVITY_FILE", "QM_SETTINGS_FILE"}) {
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    // Large animations are turned into videos in the cache folder on import.
    ::setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
    ::setenv("QM_ACTIVITY_FILE", (dir_ / "activity.jsonl").c_str(), 1);
    ::setenv("QM_SETTINGS_FILE", (dir_ / "settings.json").c_str(), 1);
    EXPECT_FALSE(is_error(call("project_new", {{"title", "Media"}})));
  }

  fs::path make(const std::string& name, std::vector<std::string> source) {
    const fs::path file = dir_ / name;
    std::vector<std::string> argv = {"ffmpeg", "-v", "error"};
    argv.insert(argv.end(), source.begin(), source.end());
    argv.insert(argv.end(), {"-y", file.native()});
    const auto made = media_tools::run(argv);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return file;
  }
  fs::path video() {
    return make("clip.mkv", {"-f", "lavfi", "-i", "testsrc2=s=160x90:r=30:d=2", "-c:v", "ffv1"});
  }

  json call(std::string_view name, json args = json::object()) {
    return qm_mcp::dispatch::call_tool(host_, name, std::move(args));
  }
  qm_core::model::project::Project project() {
    std::optional<qm_core::model::project::Project> copy;
    (void)host_.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      copy = d.project();
      return json(nullptr);
    });
    return copy.value();
  }
  std::string track_of(const std::string& clip_id) {
    for (const auto& c : project().timeline.clips)
      if (c.id.to_string() == clip_id) return qm_core::rec::to_tree(c.track).get<std::string>();
    return "none";
  }

  fs::path dir_ = media_tools::scratch_dir();
  qm_mcp_test::EnvGuard env_;
  FileHost host_{dir_ / "Projects", dir_ / "Exports"};
};

TEST_F(MediaAdd, EachKindGoesOnItsTrackAsOneUndoStep) {
  const struct {
    fs::path file;
    json extra;
    const char* track;
  } cases[] = {
      // The first picture or video over an empty main track becomes its content.
      {video(), json::object(), "screen"},
      {dir_ / "clip.mkv", json::object(), "broll"},
      {make("pic.png", {"-f", "lavfi", "-i", "color=red:s=64x64", "-frames:v", "1"}),
       json::object(), "images"},
      {make("beep.wav", {"-f", "lavfi", "-i", "sine=d=1"}), json::object(), "sound_effects"},
      {make("loop.webp", {"-f", "lavfi", "-i", "testsrc2=s=64x64:r=10:d=1", "-loop", "0"}),
       json::object(), "images"},
      {dir_ / "clip.mkv", json{{"track", "camera"}, {"start", 1'000'000}}, "camera"},
  };
  std::vector<std::string> ids;
  for (const auto& c : cases) {
    json args = c.extra;
    args["path"] = c.file.native();
    const json result = call("media_add", args);
    ASSERT_FALSE(is_error(result)) << c.file << " " << result.dump();
    const json answer = first_json(result);
    EXPECT_EQ(answer.at("undo"), "Add media");
    ASSERT_EQ(answer.at("added_clip_ids").size(), 1u);
    ids.push_back(answer["added_clip_ids"][0].get<std::string>());
    EXPECT_EQ(track_of(ids.back()), c.track) << c.file;
  }
  const auto p = project();
  const auto clip = [&](const std::string& id) {
    return *std::find_if(p.timeline.clips.begin(), p.timeline.clips.end(),
                         [&](const auto& c) { return c.id.to_string() == id; });
  };
  EXPECT_EQ(p.timeline.clips.size(), ids.size());
  // The video went on three times and is one media entry.
  EXPECT_EQ(p.media.size(), ids.size() - 2);
  EXPECT_EQ(clip(ids[0]).media_id, clip(ids[5]).media_id);
  EXPECT_EQ(clip(ids[5]).start.us, 1'000'000);
  // One undo takes back exactly the last placement.
  EXPECT_FALSE(is_error(call("history_undo")));
  EXPECT_EQ(project().timeline.clips.size(), ids.size() - 1);
}

TEST_F(MediaAdd, IntoReplacesTheMediaOfTheGivenLayers) {
  const fs::path file = video();
  const json first = first_json(call("media_add", {{"path", file.native()}}));
  const std::string id = first["added_clip_ids"][0].get<std::string>();
  const fs::path other =
      make("other.mkv", {"-f", "lavfi", "-i", "testsrc=s=160x90:r=30:d=2", "-c:v", "ffv1"});
  const json empty_into = call("media_add", {{"path", other.native()}, {"into", json::array()}});
  EXPECT_EQ(first_json(empty_into).at("undo"), "Add media");

  const json replaced = call("media_add", {{"path", other.native()}, {"into", {id}}, {"start", 5}});
  ASSERT_FALSE(is_error(replaced)) << replaced.dump();
  EXPECT_EQ(first_json(replaced).at("undo"), "Replace with media");
  const auto p = project();
  EXPECT_EQ(p.timeline.clips.size(), 2u);
  EXPECT_EQ(p.timeline.clips[0].media_id, p.timeline.clips[1].media_id);
}

TEST_F(MediaAdd, RefusalsNameWhatToFix) {
  const fs::path file = video();
  EXPECT_EQ(first_text(call("media_add", json::object())), "path is required");
  EXPECT_EQ(first_text(call("media_add", {{"path", "nowhere/clip.mp4"}})),
            "no file at nowhere/clip.mp4. Use the path exactly as library_assets gave it; a file "
            "already in Media goes on by id with clip_add_from_media");
  EXPECT_TRUE(first_text(call("media_add", {{"path", file.native()}, {"track", "Images"}}))
                  .starts_with("track: unknown variant `Images`"));
  media_tools::write_bytes(dir_ / "notes.txt", "not a picture");
  const json unreadable = call("media_add", {{"path", (dir_ / "notes.txt").native()}});
  EXPECT_TRUE(is_error(unreadable));
  EXPECT_TRUE(first_text(unreadable).starts_with("can't read this file: "))
      << first_text(unreadable);
  EXPECT_EQ(first_text(call("media_add", {{"path", " http://example.com/a.gif"}})),
            "only https links to a .gif, .webp or .mp4 file can be added");
  EXPECT_TRUE(project().timeline.clips.empty());
  EXPECT_TRUE(project().media.empty());
}

// What the engine couldn't draw, or a file that can't be the one it says, is refused at import
// saying why: a video larger than the GPU draws, with its size; a recording whose log can't be
// its own, naming the log; a FIFO under a picture's name, at once, without waiting for a writer.
TEST_F(MediaAdd, FilesThatCantBeDrawnAreRefusedSayingWhy) {
  // A YUV4MPEG stream whose header claims 16000 x 16000 (ffprobe reads it so), its frames tiny.
  const fs::path huge = make(
      "huge.y4m", {"-f", "lavfi", "-i", "color=c=gray:s=16x16:r=25:d=0.08", "-f", "yuv4mpegpipe"});
  std::string bytes = media_tools::read_bytes(huge);
  const auto header = bytes.find(" W16 H16 ");
  ASSERT_NE(header, std::string::npos);
  bytes.replace(header, 9, " W16000 H16000 ");
  media_tools::write_bytes(huge, bytes);
  const json probed = media_tools::probe(huge);
  const json* claimed = media_tools::stream_of(probed, "video");
  ASSERT_NE(claimed, nullptr);
  EXPECT_EQ(claimed->value("width", 0), 16000);

  const fs::path recording =
      make("screen-1.mp4", {"-f", "lavfi", "-i", "testsrc2=s=160x90:r=30:d=3", "-c:v", "libx264",
                            "-pix_fmt", "yuv420p"});
  media_tools::write_bytes(dir_ / "screen-1.input.json",
                           R"({"moves":[[0,0.5,0.5,0],[9000000000000000000,0.6,0.6,0]]})");
  ASSERT_EQ(::mkfifo((dir_ / "logo.png").c_str(), 0600), 0);

  const struct {
    fs::path file;
    std::string says;
  } rows[] = {
      {huge,
       "can't read this file: huge.y4m is 16000 x 16000 pixels, more than the 8192 pixels a side "
       "a video may have"},
      {recording,
       "can't read this file: its input log screen-1.input.json has a time at 9000000000000.0 s, "
       "which can't belong to screen-1.mp4: the video lasts 3.0 s. Move the log out of the "
       "folder to add the video without it"},
      {dir_ / "logo.png", "can't read this file: logo.png is not a regular file"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.file.filename().string());
    const json result = call("media_add", {{"path", r.file.native()}, {"track", "broll"}});
    EXPECT_TRUE(is_error(result));
    EXPECT_EQ(first_text(result), r.says);
  }
  EXPECT_TRUE(project().timeline.clips.empty());
  EXPECT_TRUE(project().media.empty());
}

// A recording whose log doesn't read still comes in (its log is kept and passed over by its
// readers), and both import roads say which log was passed over and why, naming it by its path.
TEST_F(MediaAdd, ALogThatDoesntReadIsNamedInTheImportsWarnings) {
  const fs::path folder = dir_ / "rec";
  fs::create_directories(folder);
  const fs::path recording =
      make("rec/screen-1.mp4", {"-f", "lavfi", "-i", "testsrc2=s=160x90:r=30:d=1", "-c:v",
                                "libx264", "-pix_fmt", "yuv420p"});
  const fs::path log = folder / "screen-1.input.json";
  // The fuzzer's reproducer: a key that is no text.
  media_tools::write_bytes(log, R"({"keys":[{"t_us":1,"key":10}]})");
  const std::string says = "the input log " + log.native() +
                           " doesn't read: invalid type: integer `10`, expected a string; "
                           "screen-1.mp4 comes in without its pointer, clicks and keys";

  const json added = call("media_add", {{"path", recording.native()}, {"track", "broll"}});
  ASSERT_FALSE(is_error(added)) << added.dump();
  EXPECT_EQ(first_json(added).value("warnings", json()), json::array({says}));
  ASSERT_EQ(project().media.size(), 1u);
  EXPECT_EQ(project().media[0].input, log.native());

  EXPECT_FALSE(is_error(call("project_new", {{"title", "Folder"}})));
  const json imported = call("media_import_folder", {{"path", folder.native()}});
  ASSERT_FALSE(is_error(imported)) << imported.dump();
  EXPECT_EQ(first_json(imported).value("imported", 0), 1);
  EXPECT_EQ(first_json(imported).value("warnings", json()), json::array({says}));

  // A log that reads says nothing.
  media_tools::write_bytes(log, R"({"keys":[{"t_us":1,"key":"a"}]})");
  EXPECT_FALSE(is_error(call("project_new", {{"title", "Fine"}})));
  const json fine = call("media_add", {{"path", recording.native()}, {"track", "broll"}});
  ASSERT_FALSE(is_error(fine)) << fine.dump();
  EXPECT_FALSE(first_json(fine).contains("warnings")) << fine.dump();
}

// A track named in the call is where the clip goes: the first video of an empty project asked
// onto B-roll stays there, on a free lane of it, rather than becoming the main track's content
// as a video added without a track does.
TEST_F(MediaAdd, ANamedTrackIsKeptForTheFirstVideo) {
  const fs::path file = video();
  const struct {
    json args;
    const char* track;
    std::uint16_t lane;
  } rows[] = {
      {{{"track", "broll"}}, "broll", 0},
      {{{"track", "broll"}, {"start", 1'000'000}}, "broll", 1},  // over the first one
      {{{"track", "broll"}, {"start", 5'000'000}}, "broll", 0},  // after it
      {json::object(), "screen", 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.args.dump());
    json args = r.args;
    args["path"] = file.native();
    const json result = call("media_add", args);
    ASSERT_FALSE(is_error(result)) << result.dump();
    const std::string id = first_json(result).at("added_clip_ids")[0].get<std::string>();
    EXPECT_EQ(track_of(id), r.track);
    for (const auto& c : project().timeline.clips)
      if (c.id.to_string() == id) {
        EXPECT_EQ(c.lane_index, r.lane);
      }
  }
}

TEST_F(MediaAdd, RelativePathsAreFoundInTheLibrary) {
  fs::create_directories(dir_ / "Projects" / "Footage");
  fs::rename(video(), dir_ / "Projects" / "Footage" / "clip.mkv");
  const json result = call("media_add", {{"path", "Footage/clip.mkv"}});
  ASSERT_FALSE(is_error(result)) << result.dump();
  EXPECT_EQ(project().media.at(0).path, (dir_ / "Projects" / "Footage" / "clip.mkv").native());
}

// A path relative to the working directory is imported and stored as the absolute path of the
// file that was opened, so the project never holds a text that means another file elsewhere.
TEST_F(MediaAdd, RelativePathsAreStoredAbsolute) {
  video();
  const fs::path was = fs::current_path();
  fs::current_path(dir_);
  const json result = call("media_add", {{"path", "clip.mkv"}});
  fs::current_path(was);
  ASSERT_FALSE(is_error(result)) << result.dump();
  EXPECT_EQ(project().media.at(0).path, (dir_ / "clip.mkv").native());
}

// Turning an animation into the video it is read through is the call's own long work: progress
// is told frame by frame, and a cancel stops it with nothing added and no video, whole or half,
// left in the cache. The same call uncancelled makes the video once.
TEST_F(MediaAdd, AnAnimationsConversionTellsProgressAndCancelsLeavingNothing) {
  // Every animated PNG is read through a video: 60 frames.
  const fs::path apng = make(
      "spin.png", {"-f", "lavfi", "-i", "testsrc2=s=96x64:r=10:d=6", "-f", "apng", "-plays", "0"});
  const fs::path videos = qm_engine::animated::video_target(apng.native()).value().parent_path();
  const auto cached = [&] {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(videos, ec)) names.push_back(e.path().filename());
    return names;
  };
  std::atomic<bool> cancelled{false};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> heard;
  const auto add = [&](const std::atomic<bool>* cancel) {
    heard.clear();
    const qm_mcp::CallControlScope control(
        qm_mcp::CallControl{cancel, [&](std::uint64_t done, std::uint64_t total) {
                              heard.emplace_back(done, total);
                              if (done >= 5) cancelled = true;
                            }});
    return call("media_add", {{"path", apng.native()}});
  };

  const json stopped = add(&cancelled);
  ASSERT_TRUE(is_error(stopped)) << stopped.dump();
  EXPECT_EQ(
      first_text(stopped),
      "media_add cancelled while the animation was being turned into a video; nothing was added");
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.front(), (std::pair<std::uint64_t, std::uint64_t>{0, 60}));
  EXPECT_LT(heard.back().first, 60u);
  EXPECT_TRUE(cached().empty()) << cached().front();
  EXPECT_TRUE(project().media.empty());
  EXPECT_TRUE(project().timeline.clips.empty());

  const json added = add(nullptr);
  ASSERT_FALSE(is_error(added)) << added.dump();
  EXPECT_EQ(heard.back(), (std::pair<std::uint64_t, std::uint64_t>{60, 60}));
  EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
  const std::string made = qm_engine::animated::video_target(apng.native())->filename();
  ASSERT_EQ(cached(), std::vector<std::string>{made});
  EXPECT_EQ(media_tools::stream_of(media_tools::probe(videos / cached().front()), "video")
                ->value("codec_name", ""),
            "vp9");
  EXPECT_EQ(project().media.size(), 1u);
}

TEST_F(MediaAdd, LottieFilesBecomeCodeLayers) {
  media_tools::write_bytes(dir_ / "Wave.JSON", "{}");
  const std::string path = (dir_ / "Wave.JSON").native();
  const json direct =
      call("clip_add_code",
           {{"preset", "lottie-player"}, {"vars", {{"animation", path}}}, {"start", 0}});
  const json added = call("media_add", {{"path", path}});
  ASSERT_FALSE(is_error(direct)) << direct.dump();
  ASSERT_FALSE(is_error(added)) << added.dump();
  // The same edit, but for the new clip's id and the revision.
  const auto same_but_ids = [](json r) {
    for (const char* key : {"added_clip_ids", "changed_clip_ids", "revision"}) r.erase(key);
    for (json& c : r["added_clips"]) c.erase("id");
    return r;
  };
  EXPECT_EQ(same_but_ids(first_json(added)), same_but_ids(first_json(direct)));
  const auto& clips = project().timeline.clips;
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips[0].content, clips[1].content);
  const auto* code = std::get_if<qm_core::model::clip::CodeContent>(&*clips[1].content);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->preset, "lottie-player");
}

}  // namespace tools_media_add_test
