// Arguments the router completes before a command runs. clip_freeze_frame without a picture gets
// the still of its moment, made from an ffmpeg-made video into the project's media folder; with
// one it goes straight to the command. Code layers' local pictures move into the code-layer
// cache, in their "vars" only.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "animation_folder.hpp"
#include "encode/media_tools.hpp"
#include "qm/core/commands/clip/clip_freeze_frame.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/engine/code/code_cache.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/call_control.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "support/temp_env.hpp"
#include "tools/prepare/argument_preparation.hpp"
#include "tools_support.hpp"

namespace tools_prepare_test {

namespace fs = std::filesystem;
namespace clip = qm_core::model::clip;
namespace media = qm_core::model::media;
namespace media_test = qm_engine::encode::testing;
using nlohmann::json;
using qm_core::model::project::Project;
using tools_support::first_text;
using tools_support::is_error;

// Runs ffmpeg with the arguments; whether it made its file.
bool ffmpeg(std::vector<std::string> args) {
  // The program name and shared switches go in front, so callers pass just inputs, encoder and
  // output. With "-nostdin" ffmpeg doesn't wait on the terminal, "-v error" leaves real failures
  // in the captured text, and "-y" overwrites a file of the same name without asking.
  args.insert(args.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-y"});
  const auto ran = media_test::run(args);
  // A failed run is recorded here with ffmpeg's own message, but EXPECT doesn't stop the test; the
  // returned false lets the caller's ASSERT_TRUE do that.
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  return ran.exit_code == 0;
}

// A host holding no project whose project step answers without running: the tool itself must
// notice there was nothing to copy.
class ProjectlessHost final : public qm_mcp::ToolHost {
 public:
  // The step is dropped uncalled, yet the answer is a success. A tool that fills a local copy
  // inside its step therefore comes back with no error and no copy, the state that "the step gives
  // no project" relies on.
  qm_mcp::Answer with_project(const qm_mcp::ProjectStep&) override { return json(nullptr); }
  qm_mcp::Answer project_new(std::string_view) override { return json(nullptr); }
  qm_mcp::Answer project_open(const fs::path&) override { return json(nullptr); }
  qm_mcp::Answer project_save(const json&) override { return json(nullptr); }
  bool guards_agent_paths() const override { return false; }
  qm_mcp::Answer project_list() override { return json::array(); }
  fs::path library_folder() const override { return {}; }
  std::expected<qm_mcp::Picture, std::string> render_frame(qm_core::Time, std::uint32_t) override {
    return std::unexpected(std::string("no renderer"));
  }
  std::expected<qm_mcp::Picture, std::string> render_project_frame(const Project&, qm_core::Time,
                                                                   std::uint32_t) override {
    return std::unexpected(std::string("no renderer"));
  }
  qm_mcp::Answer export_video(const qm_mcp::ToolExportRequest&) override { return json(nullptr); }
  json favourites() override { return json::array(); }
};

// Takes a full copy out through the host's project step, so a test can look at the project after
// the tool call without holding the host's document. Later calls on the host don't change the
// copy.
Project project_of(qm_mcp::MemoryHost& host) {
  std::optional<Project> copy;
  (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    copy = d.project();
    return json(nullptr);
  });
  // If the host refused or skipped the step, the optional is empty and value() throws, which fails
  // the test instead of handing on an empty project.
  return copy.value();
}

// The one code layer of a project.
const clip::Clip* only_code_layer(const Project&& p) = delete;
const clip::Clip* only_code_layer(const Project& p) {
  // Stays null when no clip matches, so callers assert on the result before using it.
  const clip::Clip* found = nullptr;
  // The loop doesn't stop at the first match: going through the whole list is what lets a second
  // code layer be reported. Clips without content are passed over before the variant is looked at.
  for (const auto& c : p.timeline.clips)
    if (c.content && std::holds_alternative<clip::CodeContent>(*c.content)) {
      EXPECT_EQ(found, nullptr) << "more than one";
      found = &c;
    }
  return found;
}

// Deleted for temporaries for the same reason as with only_code_layer: the result points into the
// project given.
const clip::Clip* only_clip_of_kind(const Project&& p, clip::ClipKind kind) = delete;
const clip::Clip* only_clip_of_kind(const Project& p, clip::ClipKind kind) {
  const clip::Clip* found = nullptr;
  // Goes on past a match so that a duplicate fails the test; with duplicates the last one is
  // returned. Tests that expect no clip of the kind compare the result with null.
  for (const auto& c : p.timeline.clips)
    if (c.kind == kind) {
      EXPECT_EQ(found, nullptr) << "more than one";
      found = &c;
    }
  return found;
}

// Sets up a project with three clips that a freeze frame treats differently: a playable video, a
// title without any video, and a video whose file doesn't exist. The host has a project path
// inside the scratch folder, which fixes where stills are expected.
class FreezeStill : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = media_test::scratch_dir();
    video = dir / "talk.mp4";
    // Two seconds at 10 frames a second make 20 frames, with at most 5 from one key frame to the
    // next. The moment 0.8 s used below is frame 8, between the key frames at 5 and 10, so it
    // can't be had by taking a key frame alone.
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x90:r=10:d=2", "-c:v", "libx264", "-g",
                        "5", "-pix_fmt", "yuv420p", video.string()}));
    Project p = qm_core::model::project::new_project("Freeze");
    media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = video.string();
    m.kind = media::MediaKind::video;
    m.width = 160;
    m.height = 90;
    m.duration = qm_core::Time::from_ms(2000);
    video_id = m.id;
    p.media.push_back(m);
    // The clip starts at 0 and covers the whole two seconds, so a moment on the timeline and the
    // moment in the video are the same number in these tests.
    auto v = clip::Clip::make(clip::ClipKind::ScreenVideo, clip::TrackKind::Screen,
                              qm_core::Time::from_ms(0), qm_core::Time::from_ms(2000));
    v.media_id = m.id;
    // Ids are noted before the clip is moved into the project, as the local clip isn't to be read
    // afterwards.
    video_clip = v.id;
    p.timeline.clips.push_back(std::move(v));
    auto t = clip::Clip::make(clip::ClipKind::Title, clip::TrackKind::Titles,
                              qm_core::Time::from_ms(0), qm_core::Time::from_ms(1000));
    text_clip = t.id;
    p.timeline.clips.push_back(std::move(t));
    // A second video whose file is gone.
    media::MediaRef gone = m;
    gone.id = qm_core::MediaId::random();
    gone.path = (dir / "gone.mp4").string();
    p.media.push_back(gone);
    auto g = clip::Clip::make(clip::ClipKind::Broll, clip::TrackKind::Broll,
                              qm_core::Time::from_ms(0), qm_core::Time::from_ms(1000));
    g.media_id = gone.id;
    gone_clip = g.id;
    gone_id = gone.id;
    p.timeline.clips.push_back(std::move(g));
    // The host is an optional because it needs the finished project to be built from; emplace also
    // lets a test swap in another project later.
    host.emplace(std::move(p));
    // Nothing here creates this folder. That is why the existence of its "media" folder tells
    // whether a still was written.
    host->options().project_path = dir / "Demo.quillmont";
  }

  // Goes through call_tool, the entry that completes the arguments before running the command, so
  // the tests see both steps together.
  json freeze(json args) {
    return qm_mcp::dispatch::call_tool(*host, "clip_freeze_frame", std::move(args));
  }
  fs::path stills() const { return dir / "Demo.quillmont" / "media"; }

  fs::path dir, video;
  qm_core::MediaId video_id{}, gone_id{};
  qm_core::ClipId video_clip{}, text_clip{}, gone_clip{};
  std::optional<qm_mcp::MemoryHost> host;
};

// Leaving "picture" out and giving it as null must come to the same result, so both forms run
// through the same checks on the same host.
TEST_F(FreezeStill, WithoutAPictureTheStillIsMadeAndHeld) {
  // "at" is in microseconds: 800'000 is 0.8 s, which shows up as "0.800s" in the still's name.
  const json absent = {{"clip_id", video_clip.to_string()}, {"at", 800'000}};
  json null_picture = absent;
  null_picture["picture"] = nullptr;
  for (const json& args : {absent, null_picture}) {
    SCOPED_TRACE(args.dump());
    // Clears the still of the previous round; otherwise the second form could pass on the file the
    // first one made. Removing a folder that isn't there is no error.
    fs::remove_all(stills());
    const json result = freeze(args);
    ASSERT_FALSE(is_error(result)) << result.dump();

    // The name is made of the video's file name without its extension and the moment in seconds to
    // three places: talk.mp4 at 800'000 gives "Freeze talk 0.800s.png".
    const fs::path still = stills() / "Freeze talk 0.800s.png";
    const auto probed = media_test::probe(still);
    EXPECT_EQ(probed.at("streams").at(0).at("codec_name"), "png");
    EXPECT_EQ(probed.at("streams").at(0).at("width"), 160);
    EXPECT_EQ(probed.at("streams").at(0).at("height"), 90);

    // The freeze clip shows the still, a new image entry of the project.
    const Project p = project_of(*host);
    // The copy is a named local because the pointer returned here, and the media entry found next,
    // point into it.
    const clip::Clip* held = only_clip_of_kind(p, clip::ClipKind::FreezeFrame);
    ASSERT_NE(held, nullptr);
    const media::MediaRef* picture = qm_core::model::project::find_media(p, held->media_id.value());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->path, still.string());
    EXPECT_EQ(picture->kind, media::MediaKind::image);
    // The new clip shows a one-picture file, so it starts at that file's beginning, not at the 0.8
    // s where the picture was taken.
    EXPECT_EQ(held->source_in.us, 0);
    // Undone, ready for the other form of the same call.
    ASSERT_FALSE(is_error(qm_mcp::dispatch::call_tool(*host, "history_undo", json::object())));
  }
}

TEST_F(FreezeStill, AGivenPictureGoesStraightToTheCommand) {
  const fs::path own = dir / "own.png";
  // A plain 32x18 picture made by ffmpeg, so the entry handed over points to a real image file.
  ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "color=blue:s=32x18", "-frames:v", "1", own.string()}));
  media::MediaRef picture;
  picture.id = qm_core::MediaId::random();
  picture.path = own.string();
  picture.kind = media::MediaKind::image;
  // The whole media entry is passed as JSON, with the id chosen by the test, so the clip can be
  // matched to it afterwards.
  const json result = freeze({{"clip_id", video_clip.to_string()},
                              {"at", 500'000},
                              {"picture", qm_core::rec::to_tree(picture)}});
  ASSERT_FALSE(is_error(result)) << result.dump();
  // No media folder means that no still was taken from the video on the way.
  EXPECT_FALSE(fs::exists(stills()));
  const Project p = project_of(*host);
  const clip::Clip* held = only_clip_of_kind(p, clip::ClipKind::FreezeFrame);
  ASSERT_NE(held, nullptr);
  // The clip holds the id that was passed in: the command used the given entry as it was.
  EXPECT_EQ(held->media_id, picture.id);
}

// When no still can be made, preparation doesn't answer with an error of its own; the command runs
// on the arguments as given. It then refuses the first two clips in its own words, and accepts the
// third.
TEST_F(FreezeStill, AStillThatCantBeMadeLeavesTheCommandToSaySo) {
  struct Case {
    const char* what;
    std::string clip_id;
    std::string refusal;  // a part of the command's refusal; empty: it freezes the video itself
  };
  // A random id belongs to no clip in the project. It serves twice, as the argument and as the
  // text the refusal must contain.
  const std::string stranger = qm_core::ClipId::random().to_string();
  const Case cases[] = {
      {"no such clip", stranger, stranger},
      {"a text clip", text_clip.to_string(), "freeze frame needs a video clip"},
      {"a video whose file is gone", gone_clip.to_string(), ""},
  };
  // The succeeding case stands last. It adds a freeze clip and nothing here undoes it, so a
  // further succeeding case would need an undo before only_clip_of_kind could be used again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const json result = freeze({{"clip_id", c.clip_id}, {"at", 500'000}});
    // Checked for refusals and for the success alike: in none of the three cases may a picture or
    // even its folder be left behind.
    EXPECT_FALSE(fs::exists(stills()));
    if (!c.refusal.empty()) {
      ASSERT_TRUE(is_error(result));
      EXPECT_NE(first_text(result).find(c.refusal), std::string::npos) << first_text(result);
      continue;
    }
    ASSERT_FALSE(is_error(result)) << result.dump();
    const Project p = project_of(*host);
    const clip::Clip* held = only_clip_of_kind(p, clip::ClipKind::FreezeFrame);
    ASSERT_NE(held, nullptr);
    // With no still to show, the freeze clip refers to the video's own entry, though its file is
    // missing.
    EXPECT_EQ(held->media_id, gone_id);
  }
}

TEST_F(FreezeStill, RefusalsBeforeAnyStill) {
  // A number where the clip's id should be text; the moment beside it is fine.
  const json unreadable = {{"clip_id", 5}, {"at", 500'000}};
  const auto reader =
      qm_core::rec::from_tree<qm_core::commands::clip::clip_freeze_frame::ClipFreezeFrame>(
          unreadable);
  // Makes sure of the premise: the command's own reader rejects these arguments too, so the
  // dispatch test below really uses unreadable ones.
  ASSERT_FALSE(reader);
  const json args = {{"clip_id", video_clip.to_string()}, {"at", 500'000}};

  // Two ways of having no project: this host answers the project step with an error, while the
  // other one answers as if all went well without running it. The texts expected below differ
  // accordingly.
  qm_mcp::MemoryHost empty;
  ProjectlessHost projectless;
  struct Case {
    const char* what;
    qm_mcp::ToolHost* on;
    json args;
    std::string text;
  };
  const Case cases[] = {
      // Of the wrong kind: refused before the reader, naming the argument.
      {"arguments that don't read", &*host, unreadable,
       "clip_freeze_frame: clip_id: invalid type: integer `5`, expected a string"},
      {"the host has no project", &empty, args,
       "No project is open. Call project_new or project_open first."},
      {"the step gives no project", &projectless, args, "no project is open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case names the host it runs on, and the complete text is compared, so a refusal from a
    // different stage would show up.
    const json result = qm_mcp::dispatch::call_tool(*c.on, "clip_freeze_frame", c.args);
    ASSERT_TRUE(is_error(result));
    EXPECT_EQ(first_text(result), c.text);
  }
  EXPECT_FALSE(fs::exists(stills()));
  // The fixture's host took part in the first case, so its project is checked to be without a
  // freeze clip as well.
  const Project p = project_of(*host);
  EXPECT_EQ(only_clip_of_kind(p, clip::ClipKind::FreezeFrame), nullptr);
}

// On the file host, as an agent works: a new project, a video added, a freeze frame of it. The
// still goes into the package's "media" folder and is saved with the project.
// A still of a large animation whose video isn't made yet makes that video on the call first:
// the client hears it counting up and can cancel it, which leaves no still and no video.
TEST_F(FreezeStill, AnAnimationsVideoIsMadeWithProgressBeforeItsStill) {
  // Names the folder in which the animation's video is looked for below. The object stays alive to
  // the end of the test, over both calls.
  const tools_support::AnimationVideoFolder folder(dir / "animated");
  const fs::path apng = dir / "spin.png";
  // Six seconds at 10 frames a second give 60 frames, the total that the progress counts are
  // compared with.
  ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=96x64:r=10:d=6", "-f", "apng", "-plays", "0",
                      apng.string()}));
  media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = apng.string();
  // The entry is an image although it has a length: an animated picture, not a video, is what
  // needs turning into one first.
  m.kind = media::MediaKind::image;
  m.width = 96;
  m.height = 64;
  m.duration = qm_core::Time::from_ms(6000);
  auto c = clip::Clip::make(clip::ClipKind::Broll, clip::TrackKind::Broll,
                            qm_core::Time::from_ms(0), qm_core::Time::from_ms(6000));
  c.media_id = m.id;
  const std::string clip_id = c.id.to_string();
  Project p = qm_core::model::project::new_project("Spin");
  p.media.push_back(m);
  p.timeline.clips.push_back(std::move(c));
  // Replaces the fixture's host, and with it the project that held the fixture's three clips;
  // their ids mean nothing from here on. The project path has to be set again for the new host.
  host.emplace(std::move(p));
  host->options().project_path = dir / "Demo.quillmont";

  std::atomic<bool> cancelled{false};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> heard;
  // One call with progress and an optional cancel flag. The list is emptied first, so what it
  // holds afterwards belongs to the latest call.
  const auto freeze_under = [&](const std::atomic<bool>* cancel) {
    heard.clear();
    // The control applies while this object lives, so it must be a named local that is still there
    // when freeze runs in the return statement.
    const qm_mcp::CallControlScope control(
        qm_mcp::CallControl{cancel, [&](std::uint64_t done, std::uint64_t total) {
                              heard.emplace_back(done, total);
                              // Raises the flag from inside the progress callback, once 5 frames
                              // are reported, so the cancel arrives while the work is under way.
                              // The flag stays raised afterwards.
                              if (done >= 5) cancelled = true;
                            }});
    return freeze({{"clip_id", clip_id}, {"at", 2'000'000}});
  };
  // Passes the flag that the callback raises. The second call below passes null instead, because
  // the flag is still up and would stop it too.
  const json stopped = freeze_under(&cancelled);
  ASSERT_TRUE(is_error(stopped)) << stopped.dump();
  EXPECT_NE(first_text(stopped).find("cancelled while an animation was being turned into a video"),
            std::string::npos)
      << first_text(stopped);
  ASSERT_FALSE(heard.empty());
  // The last count heard is short of the 60 frames, so the work ended early and wasn't merely
  // reported as cancelled after finishing.
  EXPECT_LT(heard.back().first, 60u);
  EXPECT_FALSE(fs::exists(stills()));
  // An unfinished video must not stay behind, where a later call could take it for a complete one.
  EXPECT_TRUE(media_test::folder_names(dir / "animated").empty());
  const Project unchanged = project_of(*host);
  EXPECT_EQ(only_clip_of_kind(unchanged, clip::ClipKind::FreezeFrame), nullptr);

  // The same call again without a cancel flag: it has to succeed from scratch after the cancelled
  // one.
  const json made = freeze_under(nullptr);
  ASSERT_FALSE(is_error(made)) << made.dump();
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(), (std::pair<std::uint64_t, std::uint64_t>{60, 60}));
  // Pairs compare by the frames done first, so a sorted list means the count never went backwards.
  EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
  EXPECT_EQ(media_test::folder_names(dir / "animated").size(), 1u);
  EXPECT_EQ(media_test::probe(stills() / "Freeze spin 2.000s.png").at("streams").at(0).at("width"),
            96);
}

TEST(FreezeStillOnFile, TheStillGoesIntoThePackage) {
  // Runs the same steps on the host that keeps projects on disk, to see the still end up in the
  // saved package and not just in memory.
  const fs::path dir = media_test::scratch_dir();
  // The guard is set up for the four variables before they are changed. They are then pointed into
  // the scratch folder ahead of building the host, so data, cache, activity log and settings go
  // there.
  qm_mcp_test::EnvGuard env(
      {"XDG_DATA_HOME", "XDG_CACHE_HOME", "QM_ACTIVITY_FILE", "QM_SETTINGS_FILE"});
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  ::setenv("QM_ACTIVITY_FILE", (dir / "activity.jsonl").c_str(), 1);
  ::setenv("QM_SETTINGS_FILE", (dir / "settings.json").c_str(), 1);
  qm_mcp::offline::FileHost host(dir / "Projects", dir / "Exports");
  const auto call = [&](std::string_view name, json args) {
    return qm_mcp::dispatch::call_tool(host, name, std::move(args));
  };
  const fs::path video = dir / "walk.mkv";
  // One second at 25 frames a second in a lossless codec; the moment 400'000 used below is frame
  // 10.
  ASSERT_TRUE(
      ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=96x54:r=25:d=1", "-c:v", "ffv1", video.string()}));
  ASSERT_FALSE(is_error(call("project_new", {{"title", "Stills"}})));
  const json added = call("media_add", {{"path", video.string()}});
  ASSERT_FALSE(is_error(added)) << added.dump();
  // The answer to media_add lists the clips it put on the timeline; the first is the one to
  // freeze.
  const std::string clip_id = tools_support::first_json(added).at("added_clip_ids").at(0);

  const json frozen = call("clip_freeze_frame", {{"clip_id", clip_id}, {"at", 400'000}});
  ASSERT_FALSE(is_error(frozen)) << frozen.dump();
  // The package's path is asked of the host, since the host chose it when the project was made
  // from its title.
  const fs::path package = host.project_path().value();
  const fs::path still = package / "media" / "Freeze walk 0.400s.png";
  const json probed = media_test::probe(still);
  EXPECT_EQ(probed.at("streams").at(0).at("codec_name"), "png");
  EXPECT_EQ(probed.at("streams").at(0).at("width"), 96);
  // Has to come before reading project.json: the check is about what was saved, so the host must
  // be done with its pending work.
  host.settle();
  const std::string saved = media_test::read_bytes(package / "project.json");
  EXPECT_NE(saved.find("Freeze walk 0.400s.png"), std::string::npos);
}

// Two small real pictures and a picture cache of its own in the scratch folder, so what is found
// in the cache comes from the test at hand.
class CodePictures : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = media_test::scratch_dir();
    // The cache folder is a setting for the whole process, so it is chosen before a tool or
    // cached() puts a picture anywhere.
    qm_engine::code::set_code_cache_dir(dir / "cache");
    picture = dir / "logo.png";
    ASSERT_TRUE(
        ffmpeg({"-f", "lavfi", "-i", "color=red:s=16x16", "-frames:v", "1", picture.string()}));
    other = dir / "shot.jpg";
    ASSERT_TRUE(
        ffmpeg({"-f", "lavfi", "-i", "color=blue:s=16x16", "-frames:v", "1", other.string()}));
  }
  // Gives the address expected for a picture by asking the cache itself. Comparisons with it show
  // that a tool used the same cache, whatever names the cache gives its files.
  std::string cached(const fs::path& p) const {
    return qm_engine::code::cache_code_pictures(p.string());
  }

  fs::path dir, picture, other;
};

TEST_F(CodePictures, CodeLayerToolsGetCachedAddresses) {
  qm_mcp::MemoryHost host(qm_core::model::project::new_project("Code"));
  const std::string logo = picture.string();
  const json added = qm_mcp::dispatch::call_tool(
      host, "clip_add_code",
      {{"html", "<img src='{{logo}}'><img src='{{more}}'><p>{{title}}</p>"},
       {"vars",
        {{"logo", "file://" + logo},
         {"more", " " + other.string() + " , b.png"},
         {"title", "Hi, there"}}},
       {"start", 0},
       {"duration", 1'000'000}});
  ASSERT_FALSE(is_error(added)) << added.dump();
  const Project added_to = project_of(host);
  const clip::Clip* layer = only_code_layer(added_to);
  ASSERT_NE(layer, nullptr);
  const auto& code = std::get<clip::CodeContent>(*layer->content);
  const std::string logo_cached = cached(picture);
  // Pins down where cached addresses lead, so that the comparisons below can't hold for an address
  // outside the test's cache.
  EXPECT_TRUE(logo_cached.starts_with("file://" + (dir / "cache" / "pictures").string()))
      << logo_cached;
  EXPECT_EQ(code.vars.at("logo"), logo_cached);
  // The list is split at its comma, trimmed and joined without spaces: " /x/shot.jpg , b.png"
  // becomes the cached address, then ",b.png". The relative name is left as it is.
  EXPECT_EQ(code.vars.at("more"), cached(other) + ",b.png");
  // The space after the comma survives, so a text in which no picture was found isn't split and
  // joined again.
  EXPECT_EQ(code.vars.at("title"), "Hi, there");
  EXPECT_TRUE(fs::exists(logo_cached.substr(7)));

  // Gives the picture to the variable "title", and as a plain path. Which pictures are moved
  // depends on the value, not on the variable's name, and both spellings lead to one cached
  // address.
  const json edited = qm_mcp::dispatch::call_tool(
      host, "code_edit", {{"clip_id", layer->id.to_string()}, {"vars", {{"title", logo}}}});
  ASSERT_FALSE(is_error(edited)) << edited.dump();
  const Project edited_to = project_of(host);
  const clip::Clip* after = only_code_layer(edited_to);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(std::get<clip::CodeContent>(*after->content).vars.at("title"), logo_cached);
}

TEST_F(CodePictures, ScenesToApplyHaveTheirLayersPicturesCachedFirst) {
  qm_mcp::MemoryHost host(qm_core::model::project::new_project("Scenes"));
  const fs::path pictures = dir / "cache" / "pictures";
  const json scenes = {
      {"scenes",
       json::array(
           {{{"layers", json::array({{{"type", "code"}, {"vars", {{"a", other.string()}}}}})}}})}};
  (void)qm_mcp::dispatch::call_tool(host, "project_apply", scenes);
  // Whatever the tool answers, the picture went into the cache on the way to it.
  ASSERT_TRUE(fs::is_directory(pictures));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(pictures)) names.push_back(entry.path().string());
  // The names are gathered before cached() is called below, so the one file counted was put there
  // by the tool.
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ("file://" + names[0], cached(other));
}

TEST_F(CodePictures, OneLayersVarsAndEveryLayerInsideAValue) {
  // JSON texts where "p" and "o" stand for the two pictures' paths, "P" and "O" for their cached
  // addresses.
  const auto fill = [&](std::string text) {
    // The names are looked for with their quotes on, so "p" is replaced as a whole JSON text and
    // the "p" in "preset" isn't touched. The values are dumped as JSON, which adds quotes and
    // escapes what the path needs.
    const std::pair<std::string, std::string> names[] = {{"\"p\"", json(picture.string()).dump()},
                                                         {"\"o\"", json(other.string()).dump()},
                                                         {"\"P\"", json(cached(picture)).dump()},
                                                         {"\"O\"", json(cached(other)).dump()}};
    // Each search starts from the beginning until the name is gone. That ends because the texts
    // put in are full paths or addresses, which don't contain the short quoted name.
    for (const auto& [name, value] : names)
      for (std::size_t at; (at = text.find(name)) != std::string::npos;)
        text.replace(at, name.size(), value);
    return json::parse(text);
  };
  struct Case {
    const char* what;
    const char* in;
    const char* out;  // what resolve_code_layers answers
  };
  // An object counts as a code layer by its type "code", or by having a "preset" or "html". Its
  // own "vars" have their texts changed one level deep; anything nested in a "vars" is left alone,
  // while layers in other members are still visited.
  const Case cases[] = {
      {"a scene's code layer",
       R"({"scenes": [{"layers": [{"type": "code", "vars": {"a": "p", "n": 3, "t": "x"}}]}]})",
       R"({"scenes": [{"layers": [{"type": "code", "vars": {"a": "P", "n": 3, "t": "x"}}]}]})"},
      {"layers known by their preset or their html",
       R"([{"preset": "title", "vars": {"a": "p"}}, {"html": "<p/>", "vars": {"a": "o"}}])",
       R"([{"preset": "title", "vars": {"a": "P"}}, {"html": "<p/>", "vars": {"a": "O"}}])"},
      {"vars inside vars are values, not layers",
       R"({"type": "code", "vars": {"a": "p", "vars": {"b": "p"}, "inner": {"type": "code", "vars": {"c": "p"}}}})",
       R"({"type": "code", "vars": {"a": "P", "vars": {"b": "p"}, "inner": {"type": "code", "vars": {"c": "p"}}}})"},
      {"a layer among a code layer's other members",
       R"({"type": "code", "vars": {"a": "o"}, "children": [{"type": "code", "vars": {"a": "p"}}]})",
       R"({"type": "code", "vars": {"a": "O"}, "children": [{"type": "code", "vars": {"a": "P"}}]})"},
      {"not code layers",
       R"({"type": "text", "vars": {"a": "p"}, "more": {"type": "shape", "vars": {"a": "p"}}})",
       R"({"type": "text", "vars": {"a": "p"}, "more": {"type": "shape", "vars": {"a": "p"}}})"},
      {"a code layer without vars", R"({"type": "code", "html": "p"})",
       R"({"type": "code", "html": "p"})"},
      {"vars that aren't an object", R"({"type": "code", "vars": ["p"]})",
       R"({"type": "code", "vars": ["p"]})"},
      {"a plain value", R"("p")", R"("p")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both sides are compared as parsed JSON, so spacing and the order of members don't matter.
    EXPECT_EQ(qm_mcp::dispatch::resolve_code_layers(fill(c.in)), fill(c.out));
  }
  // One layer's arguments: only the texts among their own "vars", whatever else they hold.
  EXPECT_EQ(
      qm_mcp::dispatch::resolve_code_vars(fill(R"({"vars": {"a": "p", "b": ["p"]}, "html": "p"})")),
      fill(R"({"vars": {"a": "P", "b": ["p"]}, "html": "p"})"));
  // A bare text has no "vars", so it comes back unchanged even though it is the path of a real
  // picture.
  EXPECT_EQ(qm_mcp::dispatch::resolve_code_vars(fill(R"("p")")), fill(R"("p")"));
}

TEST_F(CodePictures, ADeeplyNestedValueIsWalkedToTheBottom) {
  // 200,000 arrays around one code layer: far deeper than a call stack would take.
  constexpr std::size_t depth = 200'000;
  // The brackets are written as text and then parsed, which builds the nesting without 200,000
  // wrapped json values in the test.
  std::string text(depth, '[');
  text += json({{"type", "code"}, {"vars", {{"a", picture.string()}}}}).dump();
  text.append(depth, ']');
  json value = qm_mcp::dispatch::resolve_code_layers(json::parse(text));
  // Goes down by pointer, one level a turn. Comparing or dumping the whole value would recurse
  // once a level and could run out of stack in the test itself.
  const json* at = &value;
  for (std::size_t i = 0; i < depth; ++i) {
    // Stops at the first level that isn't an array of one and prints just its depth.
    ASSERT_TRUE(at->is_array() && at->size() == 1) << i;
    at = &(*at)[0];
  }
  // At the bottom sits the layer with its picture's cached address, so the walk reached it and put
  // the changed value back in place.
  EXPECT_EQ(at->at("vars").at("a"), cached(picture));
}

}  // namespace tools_prepare_test
