// clip_animate_picture on the file host against a local stand-in for Runway and the test https
// server for the finished clip: the picture goes out as a JPEG (ffprobe reads what was sent),
// the video takes the picture's time, box and fit on a new B-roll lane in front of it, the
// picture goes, all in one undo step; the call's progress reaches whoever asked for it; each
// refusal answers its text before anything is sent. Runway's poll pause is shortened here.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "qm/ai/animate.hpp"
#include "qm/ai/cloud.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/mcp/offline/file_host.hpp"
#include "qm/mcp/tools/call_control.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "support/fake_http.hpp"
#include "support/https_media_server.hpp"
#include "support/temp_env.hpp"
#include "tools/cloud/animate_tool.hpp"
#include "tools_support.hpp"

namespace {

namespace fs = std::filesystem;
namespace media_tools = qm_engine::encode::testing;
namespace generate = qm_mcp::generate;
using nlohmann::json;
using qm_core::model::clip::TrackKind;
using qm_core::model::timeline::LaneKey;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

// Drives clip_animate_picture through the dispatcher, with the settings, folders, key and both
// servers replaced by local ones. Each test makes its media with ffmpeg, places it with
// `media_add`, and calls the tool; the two successful runs first script what Runway answers.
// Results are judged by comparing copies of the project taken before and after, by the requests
// the fake Runway kept, and by the files on disk. The fixture's constructor sets the environment
// before it makes the project, and its members depend on their order of declaration.
class AnimatePicture : public ::testing::Test {
 protected:
  AnimatePicture()
      : env_({"XDG_DATA_HOME", "XDG_VIDEOS_DIR", "QM_ACTIVITY_FILE", "QM_SETTINGS_FILE",
              "QM_NO_KEYCHAIN", "RUNWAYML_API_SECRET", "QM_RUNWAY_API_URL", "QM_TLS_CA_FILE"}) {
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    ::setenv("XDG_VIDEOS_DIR", (dir_ / "videos").c_str(), 1);
    ::setenv("QM_ACTIVITY_FILE", (dir_ / "activity.jsonl").c_str(), 1);
    ::setenv("QM_SETTINGS_FILE", (dir_ / "settings.json").c_str(), 1);
    ::setenv("QM_NO_KEYCHAIN", "1", 1);
    ::unsetenv("RUNWAYML_API_SECRET");
    ::setenv("QM_RUNWAY_API_URL", runway_.base().c_str(), 1);
    ::setenv("QM_TLS_CA_FILE", files_.certificate().c_str(), 1);
    // A job's state is asked for again after this pause, so the tests would otherwise spend
    // seconds waiting. It is set by a free function, not on the host, so it outlives the fixture
    // and the destructor sets 5000 ms again.
    qm_ai::animate::testing::set_poll_every(std::chrono::milliseconds(20));
    EXPECT_FALSE(is_error(call("project_new", {{"title", "Animate"}})));
  }
  ~AnimatePicture() override {
    qm_ai::animate::testing::set_poll_every(std::chrono::milliseconds(5000));
  }
  json call(std::string_view name, json args = json::object()) {
    return qm_mcp::dispatch::call_tool(host_, name, std::move(args));
  }
  qm_core::model::project::Project project() {
    // The callback has to return an Answer, so the project leaves through this variable. value()
    // throws if the callback never ran, so a missing project can't pass for an empty one.
    std::optional<qm_core::model::project::Project> copy;
    (void)host_.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      copy = d.project();
      return json(nullptr);
    });
    return copy.value();
  }
  // `source` holds the ffmpeg arguments between the common options and the output file. `name` may
  // contain folders: "server/served/clip.mp4" lands where the https server takes its files from.
  fs::path make(const std::string& name, std::vector<std::string> source) {
    const fs::path file = dir_ / name;
    std::vector<std::string> argv = {"ffmpeg", "-v", "error"};
    argv.insert(argv.end(), source.begin(), source.end());
    argv.insert(argv.end(), {"-y", file.native()});
    const auto made = media_tools::run(argv);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return file;
  }
  // The id of the clip `media_add` placed for the file.
  std::string added(const fs::path& file, json extra = json::object()) {
    extra["path"] = file.native();
    const json placed = call("media_add", extra);
    EXPECT_FALSE(is_error(placed)) << placed.dump();
    return first_json(placed).at("added_clip_ids").at(0).get<std::string>();
  }

  // Declared first because the servers and the host build their paths from it. `env_` comes next,
  // so it saves the variables before the constructor's body changes them, and restores them after
  // the host and the servers are gone, as members are destroyed in reverse order.
  fs::path dir_ = media_tools::scratch_dir();
  qm_mcp_test::EnvGuard env_;
  qm_mcp_test::FakeHttp runway_;
  qm_mcp_test::HttpsMediaServer files_{dir_ / "server"};
  qm_mcp::offline::FileHost host_{dir_ / "Projects", dir_ / "Exports"};
};

TEST_F(AnimatePicture, ThePictureBecomesAVideoInItsPlaceAsOneUndoStep) {
  const fs::path still =
      make("Hero Shot.png", {"-f", "lavfi", "-i", "color=c=orange:s=320x180", "-frames:v", "1"});
  // Two seconds long, while the picture clip below lasts four, so the test can tell which of the
  // two lengths the new clip takes.
  make("server/served/clip.mp4", {"-f", "lavfi", "-i", "testsrc2=s=160x90:r=24:d=2", "-c:v",
                                  "libx264", "-pix_fmt", "yuv420p"});
  const std::string picture_id = added(still, {{"start", 1'000'000}, {"duration", 4'000'000}});
  const auto before = project();
  const auto found = std::find_if(before.timeline.clips.begin(), before.timeline.clips.end(),
                                  [&](const auto& c) { return c.id.to_string() == picture_id; });
  ASSERT_NE(found, before.timeline.clips.end());
  // Refers into `before`, a copy, so it stays valid after the tool has taken the clip out of the
  // real project.
  const auto& picture = *found;
  ::setenv("RUNWAYML_API_SECRET", "rw-TOOL-KEY-7", 1);
  const std::string clip_url = files_.url("/files/clip.mp4", "127.0.0.1");
  // Plays the whole job: the first request starts it and gets an id, and the first question about
  // that id already finds it finished, with the clip's address on the other server. Any other path
  // gets a 404, so a wrong address would fail the call.
  runway_.on([&](const std::string& target) {
    if (target == "/v1/image_to_video") return qm_mcp_test::FakeResponse{200, R"({"id":"job-1"})"};
    if (target == "/v1/tasks/job-1")
      return qm_mcp_test::FakeResponse{
          200, json{{"status", "SUCCEEDED"}, {"output", {clip_url}}}.dump()};
    return qm_mcp_test::FakeResponse{404, "{}"};
  });

  std::vector<std::pair<std::uint64_t, std::uint64_t>> heard;
  json result;
  {
    // The control lives for this block, around the one call whose progress is wanted. Its callback
    // collects every pair of done and total in order.
    qm_mcp::CallControlScope control(qm_mcp::CallControl{
        nullptr,
        [&](std::uint64_t done, std::uint64_t total) { heard.emplace_back(done, total); }});
    result = call("clip_animate_picture",
                  {{"clip_id", picture_id}, {"prompt", "steam rises"}, {"seconds", 7}});
  }
  ASSERT_FALSE(is_error(result)) << first_text(result);
  const json answer = first_json(result);
  EXPECT_EQ(answer.at("model"), "gen4_turbo");
  EXPECT_EQ(answer.at("credits"), 25);
  const fs::path file = answer.at("file").get<std::string>();
  EXPECT_EQ(file, dir_ / "videos" / "Quillmont" / "Generated" /
                      "animated-picture.mp4");  // the clip has no label
  // The video is saved byte for byte as it was served, without being encoded again.
  EXPECT_EQ(media_tools::read_bytes(file), media_tools::read_bytes(files_.served() / "clip.mp4"));
  ASSERT_FALSE(heard.empty());
  // Progress is counted in thousandths: the first report is 100 of 1000, the last the full 1000.
  EXPECT_EQ(heard.front(), (std::pair<std::uint64_t, std::uint64_t>{100, 1000}));
  EXPECT_EQ(heard.back(), (std::pair<std::uint64_t, std::uint64_t>{1000, 1000}));

  // What Runway was sent: the picture as a JPEG of its own size, the prompt, the project's shape.
  const auto requests = runway_.requests();
  // One request to start the job and one to ask about it. The download isn't counted here, as it
  // goes to the https server.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].headers.at("authorization"), "Bearer rw-TOOL-KEY-7");
  const json body = json::parse(requests[0].body);
  EXPECT_EQ(body.at("model"), "gen4_turbo");
  // The call asked for 7 seconds, but the request carries 5: the length is fitted to the model
  // before it is sent.
  EXPECT_EQ(body.at("duration"), 5);
  EXPECT_EQ(body.at("ratio"), "1280:720");
  EXPECT_EQ(body.at("promptText"), "steam rises");
  const std::string uri = body.at("promptImage").get<std::string>();
  const std::string prefix = "data:image/jpeg;base64,";
  ASSERT_TRUE(uri.starts_with(prefix));
  // Decoded and written to a file so that ffprobe judges the picture itself, not the label in
  // front of the data. ffprobe names a JPEG's codec mjpeg.
  media_tools::write_bytes(dir_ / "sent.jpg",
                           qm_ai::cloud::decode_base64(uri.substr(prefix.size())).value());
  const json sent = media_tools::probe(dir_ / "sent.jpg");
  const json* s = media_tools::stream_of(sent, "video");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ((*s)["codec_name"], "mjpeg");
  EXPECT_EQ((*s)["width"], 320);
  EXPECT_EQ((*s)["height"], 180);

  // The video in the picture's place, in front of its lane; the picture gone.
  const auto after = project();
  // One clip went and one came, so the count alone proves nothing; the next lines check which is
  // which.
  ASSERT_EQ(after.timeline.clips.size(), before.timeline.clips.size());
  EXPECT_EQ(after.timeline.find_clip(picture.id), nullptr);
  // The new clip is added at the end of the list.
  const auto& video = after.timeline.clips.back();
  EXPECT_EQ(video.track, TrackKind::Broll);
  // No B-roll clip was there before, so the new lane is the track's first.
  EXPECT_EQ(video.lane_index, 0);
  EXPECT_EQ(video.start.us, 1'000'000);
  EXPECT_EQ(video.duration.us, 2'000'000);  // the shorter of the picture clip and the video
  EXPECT_FLOAT_EQ(video.volume, 0.0f);
  EXPECT_EQ(video.transform.width, picture.transform.width);
  EXPECT_EQ(video.label, picture.label.value_or("picture"));
  const auto stack = after.timeline.lane_stack();
  // The stack runs from back to front, so the entry after the picture's lane is the one directly
  // in front of it. Both iterators are checked against the end before the second is read.
  const auto behind =
      std::find(stack.begin(), stack.end(), LaneKey{picture.track, picture.lane_index});
  ASSERT_NE(behind, stack.end());
  ASSERT_NE(behind + 1, stack.end());
  EXPECT_EQ(*(behind + 1), (LaneKey{TrackKind::Broll, 0}));
  EXPECT_EQ(qm_core::model::project::media_of(after, video)->path, file.native());

  // One undo brings the picture back and takes the video and its media entry away.
  ASSERT_FALSE(is_error(call("history_undo")));
  const auto undone = project();
  // The clips are compared whole, so the picture must come back with its old id, time and box. A
  // single undo has to be enough, which shows that adding the video and removing the picture form
  // one step.
  EXPECT_EQ(undone.timeline.clips, before.timeline.clips);
  EXPECT_EQ(undone.media.size(), before.media.size());
}

// A picture whose fit was changed is animated all the same: the video takes the fit's mode.
TEST_F(AnimatePicture, APictureWithAChangedFitIsAnimatedToo) {
  const fs::path still =
      make("fitted.png", {"-f", "lavfi", "-i", "color=c=green:s=320x180", "-frames:v", "1"});
  make("server/served/clip.mp4", {"-f", "lavfi", "-i", "testsrc2=s=160x90:r=24:d=2", "-c:v",
                                  "libx264", "-pix_fmt", "yuv420p"});
  const std::string picture_id = added(still, {{"start", 0}, {"duration", 2'000'000}});
  // Changes both the mode and the offset, so the clip no longer has the fit it was placed with
  // when the tool reads it.
  ASSERT_FALSE(is_error(
      call("clip_modify", {{"clip_ids", {picture_id}}, {"fit", {{"mode", "fill"}, {"x", 0.5}}}})));
  ::setenv("RUNWAYML_API_SECRET", "rw-TOOL-KEY-7", 1);
  const std::string clip_url = files_.url("/files/clip.mp4", "127.0.0.1");
  runway_.on([&](const std::string& target) {
    if (target == "/v1/image_to_video") return qm_mcp_test::FakeResponse{200, R"({"id":"job-2"})"};
    if (target == "/v1/tasks/job-2")
      return qm_mcp_test::FakeResponse{
          200, json{{"status", "SUCCEEDED"}, {"output", {clip_url}}}.dump()};
    return qm_mcp_test::FakeResponse{404, "{}"};
  });
  // Gives neither a model nor a length, so this run also covers the tool's defaults.
  const json result = call("clip_animate_picture", {{"clip_id", picture_id}, {"prompt", "sway"}});
  ASSERT_FALSE(is_error(result)) << first_text(result);
  const auto after = project();
  // A single clip, now on the B-roll track: the video has replaced the picture and doesn't lie
  // beside it.
  ASSERT_EQ(after.timeline.clips.size(), 1u);
  EXPECT_EQ(after.timeline.clips.front().track, TrackKind::Broll);
}

TEST_F(AnimatePicture, RefusalsComeBeforeAnythingIsSent) {
  const fs::path still =
      make("still.png", {"-f", "lavfi", "-i", "color=c=blue:s=64x36", "-frames:v", "1"});
  const fs::path clip = make("moving.mp4", {"-f", "lavfi", "-i", "testsrc2=s=64x36:r=10:d=1",
                                            "-c:v", "libx264", "-pix_fmt", "yuv420p"});
  const fs::path sound = make("tone.wav", {"-f", "lavfi", "-i", "sine=d=1"});
  const std::string picture_id = added(still, {{"track", "images"}});
  const std::string video_id = added(clip);
  const std::string sound_id = added(sound);
  // Each row holds the arguments, whether a Runway key is set, and the whole error text expected.
  // One row leaves the key out with an otherwise good call; the others have the key, so their
  // refusal must come from the arguments or the kind of clip. A prompt of blanks counts as none.
  const struct {
    json args;
    bool key;
    std::string text;
  } cases[] = {
      {json::object(), true, "give the clip_id"},
      {{{"clip_id", 5}},
       true,
       "clip_animate_picture: clip_id: invalid type: integer `5`, expected a string"},
      {{{"clip_id", picture_id}, {"model", "gen4"}},
       true,
       "unknown model unknown variant `gen4`, expected one of `gen4_turbo`, `kling3.0_pro`, "
       "`wan3`, `hailuo3`"},
      {{{"clip_id", picture_id}, {"model", 0}},
       true,
       "clip_animate_picture: model: invalid type: integer `0`, expected a string"},
      {{{"clip_id", picture_id}},
       false,
       "add a Runway key in Settings › AI & Transcription › Providers"},
      {{{"clip_id", "nope"}}, true, "no clip nope"},
      {{{"clip_id", video_id}},
       true,
       "that's a video: make a still of the moment first (clip_freeze_frame), then animate it"},
      {{{"clip_id", sound_id}}, true, "that clip is sound, with no picture"},
      {{{"clip_id", picture_id}, {"model", "wan3"}, {"prompt", "  "}},
       true,
       "this model needs a prompt: say what happens in the clip"},
  };
  const auto before = project();
  for (const auto& c : cases) {
    // Set or unset anew for each row, so that a key from the row before can't carry over. `env_`
    // restores the real value at the end.
    qm_mcp_test::EnvGuard::set("RUNWAYML_API_SECRET",
                               c.key ? std::optional<std::string>("rw-1") : std::nullopt);
    const json result = call("clip_animate_picture", c.args);
    ASSERT_TRUE(is_error(result)) << c.args;
    EXPECT_EQ(first_text(result), c.text) << c.args;
  }
  // Checked once after all the rows: a single request from any of them would show here, and any
  // change to the clips in the next line.
  EXPECT_TRUE(runway_.requests().empty());
  EXPECT_EQ(project().timeline.clips, before.timeline.clips);
}

TEST(GenerateSteps, SlugsLanesAndTheLaneStack) {
  // Letters are made lower case, and each run of other characters becomes one dash, with none left
  // at the ends. Five words are kept, so "a b c d e f" loses its f. Letters outside ASCII don't
  // count, so "élan" gives "lan", and a label with nothing left becomes "clip".
  const std::pair<std::string, std::string> slugs[] = {{"My Clip: Take #2!", "my-clip-take-2"},
                                                       {"a b c d e f", "a-b-c-d-e"},
                                                       {"", "clip"},
                                                       {"élan vital", "lan-vital"},
                                                       {"\xc3\xa9\xc3\xa8", "clip"}};
  for (const auto& [label, slug] : slugs) EXPECT_EQ(generate::file_slug(label), slug) << label;

  std::vector<qm_core::model::clip::Clip> clips(3);
  clips[0].track = TrackKind::Broll;
  clips[0].lane_index = 0;
  clips[1].track = TrackKind::Broll;
  clips[1].lane_index = 2;
  clips[2].track = TrackKind::Images;
  clips[2].lane_index = 7;
  // One past the highest lane in use, not the first free one: B-roll has lanes 0 and 2, so the
  // answer is 3 and the gap at 1 stays. The picture on lane 7 belongs to another track and has no
  // effect.
  EXPECT_EQ(generate::next_lane_on_track(clips, TrackKind::Broll), 3);
  // A track without clips starts at lane 0.
  EXPECT_EQ(generate::next_lane_on_track(clips, TrackKind::Titles), 0);

  const std::vector<LaneKey> stack = {
      {TrackKind::Screen, 0}, {TrackKind::Images, 1}, {TrackKind::Broll, 3}};
  // B-roll lane 3 already stands directly in front of Images 1, so the order doesn't change.
  EXPECT_EQ(generate::stack_with_lane_ahead(stack, 3, TrackKind::Images, 1),
            (std::vector<LaneKey>{
                {TrackKind::Screen, 0}, {TrackKind::Images, 1}, {TrackKind::Broll, 3}}));
  // The lane is in the stack but in the wrong place: it is taken from the end and put right after
  // Screen 0, without leaving a second entry behind.
  EXPECT_EQ(generate::stack_with_lane_ahead(stack, 3, TrackKind::Screen, 0),
            (std::vector<LaneKey>{
                {TrackKind::Screen, 0}, {TrackKind::Broll, 3}, {TrackKind::Images, 1}}));
  // Neither lane 4 nor the lane it should stand in front of is in the stack, so the new one goes
  // to the end, the very front.
  EXPECT_EQ(generate::stack_with_lane_ahead(stack, 4, TrackKind::Titles, 0),
            (std::vector<LaneKey>{{TrackKind::Screen, 0},
                                  {TrackKind::Images, 1},
                                  {TrackKind::Broll, 3},
                                  {TrackKind::Broll, 4}}));
  // A missing model and an explicit null both give the default passed in. A value of the wrong
  // type is an error and doesn't fall back to it.
  EXPECT_EQ(generate::read_animate_model(json::object(), qm_ai::animate::AnimateModel::Kling3Pro),
            qm_ai::animate::AnimateModel::Kling3Pro);
  EXPECT_EQ(generate::read_animate_model(json{{"model", nullptr}},
                                         qm_ai::animate::AnimateModel::Kling3Pro),
            qm_ai::animate::AnimateModel::Kling3Pro);
  EXPECT_EQ(
      generate::read_animate_model(json{{"model", 3}}, qm_ai::animate::AnimateModel::Kling3Pro)
          .error(),
      "unknown model invalid type: integer `3`, expected string or map");
}

}  // namespace
