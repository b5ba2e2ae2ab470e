// The generate tools that start from a frame: clip_extend_video, clip_animate_between and
// clip_extend_frame on the file host against local stand-ins for Runway and Stability AI / Gemini.
// What is sent is read back with ffmpeg (the colour of the frame that went out, its size), the
// result lands as one undo step in its place, and each refusal answers before anything is sent.
// Runway's poll pause is shortened for these tests.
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
#include "support/form_fields.hpp"
#include "support/https_media_server.hpp"
#include "support/temp_env.hpp"
#include "tools/cloud/extend_frame_tool.hpp"
#include "tools/cloud/frame_refs.hpp"
#include "tools/cloud/generate_steps.hpp"
#include "tools/cloud/generate_tools.hpp"
#include "tools_support.hpp"

namespace {

namespace fs = std::filesystem;
namespace media_tools = qm_engine::encode::testing;
namespace generate = qm_mcp::generate;
using nlohmann::json;
using qm_core::model::clip::Clip;
using qm_core::model::clip::TrackKind;
using qm_core::model::timeline::LaneKey;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

using Rgb = std::array<int, 3>;

// The mean colour of a picture as ffmpeg decodes it, shrunk to one pixel.
Rgb mean_colour(const fs::path& picture) {
  // Area scaling to 1x1 averages the whole picture, and raw rgb24 output then puts just three
  // bytes on stdout: red, green and blue.
  const auto got =
      media_tools::run({"ffmpeg", "-v", "error", "-i", picture.native(), "-vf",
                        "scale=1:1:flags=area", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  EXPECT_EQ(got.exit_code, 0) << got.err;
  // Short output means ffmpeg failed or decoded no frame. The -1 triple has no leading channel, so
  // hue() answers '?' and a colour check fails on it instead of reading past the end.
  if (got.out.size() < 3) return {-1, -1, -1};
  return {static_cast<unsigned char>(got.out[0]), static_cast<unsigned char>(got.out[1]),
          static_cast<unsigned char>(got.out[2])};
}

// Which of red, green and blue a colour is nearest to.
char hue(const Rgb& c) {
  // A channel must lead both others by more than 60. That leaves room for JPEG and yuv420p
  // rounding, yet still accepts ffmpeg's "green", which is only (0, 128, 0): 128 > 0 + 60.
  if (c[0] > c[1] + 60 && c[0] > c[2] + 60) return 'r';
  if (c[1] > c[0] + 60 && c[1] > c[2] + 60) return 'g';
  if (c[2] > c[0] + 60 && c[2] > c[1] + 60) return 'b';
  return '?';
}

class Generate : public ::testing::Test {
 protected:
  // env_ is handed every variable name that the body below sets or clears, so a variable newly
  // changed here belongs in this list too. The three provider keys start out cleared, and a test
  // sets the one it needs.
  Generate()
      : env_({"XDG_DATA_HOME", "XDG_VIDEOS_DIR", "QM_ACTIVITY_FILE", "QM_SETTINGS_FILE",
              "QM_NO_KEYCHAIN", "RUNWAYML_API_SECRET", "QM_RUNWAY_API_URL", "QM_TLS_CA_FILE",
              "STABILITY_API_KEY", "GEMINI_API_KEY", "QM_STABILITY_API_URL", "QM_GEMINI_API_URL"}) {
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    ::setenv("XDG_VIDEOS_DIR", (dir_ / "videos").c_str(), 1);
    ::setenv("QM_ACTIVITY_FILE", (dir_ / "activity.jsonl").c_str(), 1);
    ::setenv("QM_SETTINGS_FILE", (dir_ / "settings.json").c_str(), 1);
    ::setenv("QM_NO_KEYCHAIN", "1", 1);
    ::unsetenv("RUNWAYML_API_SECRET");
    ::unsetenv("STABILITY_API_KEY");
    ::unsetenv("GEMINI_API_KEY");
    ::setenv("QM_RUNWAY_API_URL", service_.base().c_str(), 1);
    ::setenv("QM_STABILITY_API_URL", service_.base().c_str(), 1);
    ::setenv("QM_GEMINI_API_URL", service_.base().c_str(), 1);
    ::setenv("QM_TLS_CA_FILE", files_.certificate().c_str(), 1);
    // The pause is a global setting, not one of this fixture's members, which is why the
    // destructor has to put 5000 ms back for whatever runs next in the process.
    qm_ai::animate::testing::set_poll_every(std::chrono::milliseconds(20));
    // The other tools edit an open project, so one has to exist before a test body makes its first
    // call.
    EXPECT_FALSE(is_error(call("project_new", {{"title", "Generate"}})));
  }
  ~Generate() override { qm_ai::animate::testing::set_poll_every(std::chrono::milliseconds(5000)); }

  // Goes through the dispatcher by tool name, so argument reading and error answers are exercised
  // as well as the tool's own work.
  json call(std::string_view name, json args = json::object()) {
    return qm_mcp::dispatch::call_tool(host_, name, std::move(args));
  }
  // Copies the project out while with_project holds the document. The copy doesn't follow later
  // edits, so a test can keep a "before" and compare it with the state after a tool call or an
  // undo.
  qm_core::model::project::Project project() {
    std::optional<qm_core::model::project::Project> copy;
    (void)host_.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
      copy = d.project();
      return json(nullptr);
    });
    // If the callback never ran, value() throws here and the test fails, rather than carrying on
    // with an empty project.
    return copy.value();
  }
  // The returned reference points into p. With a temporary, as in clip_of(project(), id), the
  // caller must copy the Clip in the same statement; with a named project the reference is good as
  // long as that project lives.
  const Clip& clip_of(const qm_core::model::project::Project& p, const std::string& id) {
    const auto found = std::find_if(p.timeline.clips.begin(), p.timeline.clips.end(),
                                    [&](const auto& c) { return c.id.to_string() == id; });
    EXPECT_NE(found, p.timeline.clips.end()) << id;
    return *found;
  }
  // Runs ffmpeg with the given inputs and options and puts the output path last, where ffmpeg
  // expects it. The file type follows from the extension in name, which may also include
  // subfolders.
  fs::path make(const std::string& name, std::vector<std::string> source) {
    const fs::path file = dir_ / name;
    std::vector<std::string> argv = {"ffmpeg", "-v", "error"};
    argv.insert(argv.end(), source.begin(), source.end());
    argv.insert(argv.end(), {"-y", file.native()});
    const auto made = media_tools::run(argv);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return file;
  }
  // Two seconds, red for the first and blue for the second.
  fs::path red_then_blue(const std::string& name) {
    // The two colours tell which end of the clip a frame was taken from: any source time below
    // 1'000'000 µs is red, later ones are blue.
    return make(name,
                {"-f", "lavfi", "-i", "color=c=red:s=160x90:r=30:d=1", "-f", "lavfi", "-i",
                 "color=c=blue:s=160x90:r=30:d=1", "-filter_complex", "[0:v][1:v]concat=n=2:v=1[v]",
                 "-map", "[v]", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
  }
  // Puts the file on the timeline and returns the id of the first clip it made. extra carries
  // placement such as track or start, and path is always overwritten with file.
  std::string added(const fs::path& file, json extra = json::object()) {
    extra["path"] = file.native();
    const json placed = call("media_add", extra);
    EXPECT_FALSE(is_error(placed)) << placed.dump();
    return first_json(placed).at("added_clip_ids").at(0).get<std::string>();
  }
  // Runway answers every job with the served clip.
  void runway_makes_clips() {
    // The clip is two seconds long whatever length a test asks for, which lets a test tell the
    // length of the file received from the length requested.
    make("server/served/made.mp4", {"-f", "lavfi", "-i", "testsrc2=s=160x90:r=24:d=2", "-c:v",
                                    "libx264", "-pix_fmt", "yuv420p"});
    const std::string clip_url = files_.url("/files/made.mp4", "127.0.0.1");
    // The address is captured by value because the handler is called long after this method has
    // returned. The first poll already finds the job finished, and any other target gets a 404, so
    // a wrong path makes the tool fail.
    service_.on([clip_url](const std::string& target) {
      if (target == "/v1/image_to_video")
        return qm_mcp_test::FakeResponse{200, R"({"id":"job-9"})"};
      if (target == "/v1/tasks/job-9")
        return qm_mcp_test::FakeResponse{
            200, json{{"status", "SUCCEEDED"}, {"output", {clip_url}}}.dump()};
      return qm_mcp_test::FakeResponse{404, "{}"};
    });
  }
  // The pictures of the last Runway submit, written out as files: the first, then the last.
  std::vector<fs::path> sent_pictures() {
    // Searches the recorded requests, then decodes each picture to a file that mean_colour() can
    // open.
    std::vector<fs::path> out;
    const auto requests = service_.requests();
    // Searching from the end finds the newest submit, so a test that has run several jobs reads
    // the pictures of the latest one.
    const auto submit = std::find_if(requests.rbegin(), requests.rend(), [](const auto& r) {
      return r.target == "/v1/image_to_video";
    });
    EXPECT_NE(submit, requests.rend());
    if (submit == requests.rend()) return out;
    const json body = json::parse(submit->body);
    std::vector<std::string> uris;
    // promptImage takes two shapes: a plain string when only the starting frame is sent, and an
    // array of objects with a uri when there is a first and a last frame.
    if (body.at("promptImage").is_string())
      uris.push_back(body.at("promptImage").get<std::string>());
    else
      for (const json& p : body.at("promptImage")) uris.push_back(p.at("uri").get<std::string>());
    // The pictures travel inside the JSON as data URIs. The prefix is checked, then cut off, since
    // only the part after the comma is base64.
    const std::string prefix = "data:image/jpeg;base64,";
    for (std::size_t i = 0; i < uris.size(); ++i) {
      EXPECT_TRUE(uris[i].starts_with(prefix));
      // The names are the same on every call (sent-0-0.jpg, sent-1-1.jpg), so a later call writes
      // over the files of an earlier one. Read the colours before calling again.
      const fs::path file =
          dir_ / ("sent-" + std::to_string(out.size()) + "-" + std::to_string(i) + ".jpg");
      media_tools::write_bytes(file,
                               qm_ai::cloud::decode_base64(uris[i].substr(prefix.size())).value());
      out.push_back(file);
    }
    return out;
  }

  // Members are built in the order declared, and files_ and host_ are built from dir_, so it must
  // stay first. Destruction runs the other way: the host goes before the servers, and those before
  // env_.
  fs::path dir_ = media_tools::scratch_dir();
  qm_mcp_test::EnvGuard env_;
  qm_mcp_test::FakeHttp service_;
  qm_mcp_test::HttpsMediaServer files_{dir_ / "server"};
  qm_mcp::offline::FileHost host_{dir_ / "Projects", dir_ / "Exports"};
};

// Follows one extension from the request sent to the clip placed, undoes it, then repeats it with
// the clip reversed and its lane taken.
TEST_F(Generate, ExtendVideoStartsFromTheLastFrameAsPlayedAndFollowsTheClip) {
  runway_makes_clips();
  const std::string id = added(red_then_blue("walk.mp4"));
  ASSERT_FALSE(is_error(call("clip_modify", {{"clip_ids", {id}}, {"label", "Intro shot"}})));
  ::setenv("RUNWAYML_API_SECRET", "rw-EXT-1", 1);
  // Taken after the label was set, so that the comparison after history_undo shows that the undo
  // reverts the extension alone and leaves the rename in place.
  const auto before = project();
  const Clip source = clip_of(before, id);

  std::vector<std::pair<std::uint64_t, std::uint64_t>> heard;
  json result;
  {
    // The inner block ends the scope right after this call, so the later calls in the test don't
    // report into heard.
    qm_mcp::CallControlScope control(qm_mcp::CallControl{
        nullptr,
        [&](std::uint64_t done, std::uint64_t total) { heard.emplace_back(done, total); }});
    // Eight seconds is not what goes out: the request below asks for 10. The prompt is padded with
    // spaces to show that it is trimmed before sending.
    result = call("clip_extend_video",
                  {{"clip_id", id}, {"seconds", 8}, {"prompt", "  the door opens "}});
  }
  ASSERT_FALSE(is_error(result)) << first_text(result);
  const json answer = first_json(result);
  EXPECT_EQ(answer.at("model"), "gen4_turbo");
  EXPECT_EQ(answer.at("credits"), 50);
  // The file name is built from the clip's label, lower-cased and hyphenated: "Intro shot" gives
  // extended-intro-shot.mp4.
  EXPECT_EQ(fs::path(answer.at("file").get<std::string>()),
            dir_ / "videos" / "Quillmont" / "Generated" / "extended-intro-shot.mp4");
  ASSERT_FALSE(heard.empty());
  // The first report is 100 of 1000.
  EXPECT_EQ(heard.front(), (std::pair<std::uint64_t, std::uint64_t>{100, 1000}));

  const auto sent = sent_pictures();
  // An extension has no chosen ending, so only the starting frame is sent.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(hue(mean_colour(sent[0])), 'b');  // the clip ends blue
  // Index 0 is the submit, since the polls come after it. The finished clip is downloaded from
  // files_, a separate server, and doesn't appear in this list.
  const json body = json::parse(service_.requests().at(0).body);
  EXPECT_EQ(body.at("promptText"), "the door opens");
  EXPECT_EQ(body.at("duration"), 10);

  const auto after = project();
  // Exactly one clip more: the extension neither splits nor replaces the source.
  ASSERT_EQ(after.timeline.clips.size(), before.timeline.clips.size() + 1);
  const Clip& made = clip_of(after, answer.at("added_clip_ids").at(0).get<std::string>());
  EXPECT_EQ(made.track, source.track);
  EXPECT_EQ(made.lane_index, source.lane_index);
  // The new clip begins at the very microsecond the source ends, with no gap and no overlap.
  EXPECT_EQ(made.start.us, source.start.us + source.duration.us);
  EXPECT_EQ(made.duration.us, 2'000'000);  // the served clip's length
  EXPECT_FLOAT_EQ(made.volume, 0.0f);
  EXPECT_EQ(made.label, "Intro shot (continued)");
  // A single undo must take back everything the tool did to the clips, placement and label
  // included.
  ASSERT_FALSE(is_error(call("history_undo")));
  EXPECT_EQ(project().timeline.clips, before.timeline.clips);

  // Reversed, the clip's last moment shows its first source frame; with the lane taken right
  // after it, the new clip goes where clip_add_from_media puts it.
  ASSERT_FALSE(is_error(call("clip_modify", {{"clip_ids", {id}}, {"reverse", true}})));
  // The blocker starts half a second after the source ends. The two-second result would run into
  // it for its last 1.5 seconds, so the source's lane is not free even though its first half
  // second is.
  const std::string blocker =
      added(red_then_blue("other.mp4"),
            {{"track", "screen"}, {"start", source.start.us + source.duration.us + 500'000}});
  const auto blocked = project();
  const Clip& in_the_way = clip_of(blocked, blocker);
  result = call("clip_extend_video", {{"clip_id", id}});
  ASSERT_FALSE(is_error(result)) << first_text(result);
  EXPECT_EQ(hue(mean_colour(sent_pictures().at(0))), 'r');
  const auto now = project();
  const Clip again = clip_of(now, first_json(result).at("added_clip_ids").at(0).get<std::string>());
  EXPECT_EQ(again.start.us, source.start.us + source.duration.us);
  // These two checks guard the test itself: had the blocker landed on another track or lane, the
  // different lane found below would prove nothing.
  ASSERT_EQ(in_the_way.track, source.track);
  ASSERT_EQ(in_the_way.lane_index, source.lane_index);
  EXPECT_EQ(again.track, source.track);
  EXPECT_NE(again.lane_index, source.lane_index);
  // Undo took the first clip off the timeline, but its file still holds the plain name, so the
  // second result gets a number.
  EXPECT_EQ(fs::path(first_json(result).at("file").get<std::string>()).filename(),
            "extended-intro-shot 2.mp4");
}

// Covers both ways of naming a frame, a clip with an optional time or a picture file, and how that
// choice decides the bridge's start, track, box and file name.
TEST_F(Generate, AnimateBetweenTakesAClipsFrameAndAPictureAndPlacesTheBridge) {
  runway_makes_clips();
  const fs::path green =
      make("green.png", {"-f", "lavfi", "-i", "color=c=green:s=200x100", "-frames:v", "1"});
  const std::string a = added(red_then_blue("a.mp4"));
  // The box is moved away from its defaults so that the transform checks below can tell a copied
  // box from a default one.
  ASSERT_FALSE(is_error(
      call("clip_modify", {{"clip_ids", {a}}, {"label", "Clip A"}, {"x", 0.1}, {"width", 0.5}})));
  ::setenv("RUNWAYML_API_SECRET", "rw-BTW-2", 1);
  const auto before = project();
  const Clip clip_a = clip_of(before, a);

  // From clip A's first frame (default time) to a picture file.
  json result = call("clip_animate_between",
                     {{"first", {{"clip_id", a}}}, {"last", {{"file", green.native()}}}});
  ASSERT_FALSE(is_error(result)) << first_text(result);
  json answer = first_json(result);
  EXPECT_EQ(answer.at("model"), "kling3.0_pro");
  EXPECT_EQ(answer.at("credits"), 60);
  EXPECT_EQ(fs::path(answer.at("file").get<std::string>()).filename(), "between-clip-a.mp4");
  auto sent = sent_pictures();
  // The order matters as much as the count: red is clip A's opening frame and green the picture
  // file, so swapped frames would show up in the hues.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(hue(mean_colour(sent[0])), 'r');
  EXPECT_EQ(hue(mean_colour(sent[1])), 'g');
  const json body = json::parse(service_.requests().at(0).body);
  EXPECT_EQ(body.at("model"), "kling3.0_pro");
  EXPECT_EQ(body.at("promptImage").at(0).at("position"), "first");
  EXPECT_EQ(body.at("promptImage").at(1).at("position"), "last");
  const Clip bridge = clip_of(project(), answer.at("added_clip_ids").at(0).get<std::string>());
  // When the first frame comes from a clip, the bridge follows that clip, taking its end as start
  // along with its track and its box.
  EXPECT_EQ(bridge.start.us, clip_a.start.us + clip_a.duration.us);
  EXPECT_EQ(bridge.track, clip_a.track);
  EXPECT_EQ(bridge.label, "Between frames");
  EXPECT_FLOAT_EQ(bridge.transform.x, clip_a.transform.x);
  EXPECT_FLOAT_EQ(bridge.transform.width, clip_a.transform.width);
  EXPECT_FLOAT_EQ(bridge.volume, 0.0f);
  // Leaves only clip A on the timeline for the cases below. Those are not undone, so their bridges
  // pile up, which is why only start and track are checked there and not the lane.
  ASSERT_FALSE(is_error(call("history_undo")));
  EXPECT_EQ(project().timeline.clips, before.timeline.clips);

  // From a picture to clip A at a time inside its second half: the bridge ends where A starts
  // (held at 0) on the B-roll track; a given start wins over both.
  const struct {
    json args;
    std::int64_t start;
    char last_hue;
  } cases[] = {
      {{{"first", {{"file", green.native()}}},
        {"last", {{"clip_id", a}, {"time", clip_a.start.us + 1'500'000}}}},
       0,
       'b'},
      {{{"first", {{"file", green.native()}}},
        {"last", {{"file", green.native()}}},
        {"start", 2'000'000},
        {"model", "hailuo3"},
        {"prompt", "a slow turn"}},
       2'000'000,
       'g'},
      {{{"first", {{"file", green.native()}}},
        {"last", {{"clip_id", a}, {"time", 1.5e6}}},
        {"start", -1}},
       0,
       'b'},
  };
  // Case one asks for 1.5 s into clip A, its blue half. A bridge ending at A's start would begin
  // before zero, so it is held at 0. Case two names no clip and takes its start of 2'000'000 as
  // given. Case three shows that a time written as 1.5e6 is still honoured, since the default time
  // would give red, and that a start of -1 ends up at 0.
  for (const auto& c : cases) {
    result = call("clip_animate_between", c.args);
    ASSERT_FALSE(is_error(result)) << first_text(result);
    const Clip placed =
        clip_of(project(), first_json(result).at("added_clip_ids").at(0).get<std::string>());
    EXPECT_EQ(placed.start.us, c.start) << c.args;
    EXPECT_EQ(placed.track, TrackKind::Broll) << c.args;
    EXPECT_EQ(hue(mean_colour(sent_pictures().at(1))), c.last_hue) << c.args;
  }
  // With a picture as the first frame there is no label to name the file after. Only the beginning
  // is compared, because the earlier cases have already saved files under the same base name.
  EXPECT_TRUE(fs::path(first_json(result).at("file").get<std::string>())
                  .filename()
                  .string()
                  .starts_with("between-frames"));
}

// Checks the snapshot that the generate steps work from, for each of several aspects set on the
// same project.
TEST_F(Generate, TheSnapshotCarriesTheMediaTheRenderFrameAndTheAspect) {
  const fs::path still =
      make("wide.png", {"-f", "lavfi", "-i", "color=c=green:s=200x100", "-frames:v", "1"});
  const std::string id = added(still, {{"track", "images"}});
  EXPECT_EQ(generate::project_aspect_text(host_), "16:9");
  // The shorter side is 1080 and the other follows from the ratio, ending on an even number. 7:3
  // gives 1080 * 7 / 3 = 2520; 7:11 gives 1080 * 11 / 7 = 1697.14, which becomes 1698; 1080:1079
  // gives 1081.001, which becomes 1082.
  const struct {
    const char* aspect;
    float width, height;
  } frames[] = {{"16:9", 1920, 1080}, {"9:16", 1080, 1920}, {"1:1", 1080, 1080},
                {"4:5", 1080, 1350},  {"7:3", 2520, 1080},  {"1080:1079", 1082, 1080},
                {"7:11", 1080, 1698}};
  for (const auto& f : frames) {
    const json set = call("project_set_aspect", {{"aspect", f.aspect}});
    ASSERT_FALSE(is_error(set)) << f.aspect << " " << first_text(set);
    auto snap = generate::clip_snapshot(host_, id);
    ASSERT_TRUE(snap) << snap.error();
    EXPECT_EQ(snap->aspect, f.aspect);
    EXPECT_EQ(generate::project_aspect_text(host_), f.aspect);
    EXPECT_EQ(snap->canvas_width, f.width) << f.aspect;
    EXPECT_EQ(snap->canvas_height, f.height) << f.aspect;
    // The media size is the file's own 200x100 and must not change with the project's aspect.
    EXPECT_EQ(snap->media_width, 200u);
    EXPECT_EQ(snap->media_height, 100u);
    EXPECT_EQ(snap->kind, qm_core::model::media::MediaKind::image);
    EXPECT_TRUE(fs::path(snap->media_path).is_absolute());
    EXPECT_EQ(snap->clips.size(), 1u);
  }
}

// Pins the exact text of each refusal, and that a refused call neither reaches the service nor
// changes the timeline.
TEST_F(Generate, RunwayToolsRefuseBeforeAnythingIsSent) {
  const fs::path still =
      make("still.png", {"-f", "lavfi", "-i", "color=c=blue:s=64x36", "-frames:v", "1"});
  const fs::path video = make("moving.mp4", {"-f", "lavfi", "-i", "testsrc2=s=64x36:r=10:d=1",
                                             "-c:v", "libx264", "-pix_fmt", "yuv420p"});
  const fs::path sound = make("tone.wav", {"-f", "lavfi", "-i", "sine=d=1"});
  // One clip of each kind, since the tools give pictures and sound their own answers and accept
  // only the video.
  const std::string picture_id = added(still, {{"track", "images"}});
  const std::string video_id = added(video);
  const std::string sound_id = added(sound);
  const json file_ref = {{"file", still.native()}};
  const json clip_ref = {{"clip_id", video_id}};
  // Some rows break two rules at once to fix the order of checks. For clip_animate_between, a bad
  // model or a missing prompt is reported before the missing frames, and so is a missing key.
  // Model names are matched with their case, so Gen4_Turbo is unknown.
  const struct {
    const char* tool;
    json args;
    bool key;
    std::string text;
  } cases[] = {
      {"clip_extend_video", json::object(), true, "give the clip_id"},
      {"clip_extend_video",
       {{"clip_id", video_id}, {"model", "Gen4_Turbo"}},
       true,
       "unknown model unknown variant `Gen4_Turbo`, expected one of `gen4_turbo`, `kling3.0_pro`, "
       "`wan3`, `hailuo3`"},
      {"clip_extend_video",
       {{"clip_id", video_id}, {"model", "wan3"}, {"prompt", "   "}},
       true,
       "wan3 needs a `prompt`: say what happens in the clip"},
      {"clip_extend_video",
       {{"clip_id", video_id}},
       false,
       "add a Runway key in Settings › AI & Transcription › Providers"},
      {"clip_extend_video", {{"clip_id", "nope"}}, true, "no clip nope"},
      {"clip_extend_video",
       {{"clip_id", picture_id}},
       true,
       "that's a picture: animate it instead (clip_animate_picture)"},
      {"clip_extend_video", {{"clip_id", sound_id}}, true, "that clip is sound, with no picture"},
      {"clip_animate_between",
       {{"model", "gen4_turbo"}},
       true,
       "gen4_turbo can't end on a chosen frame: use kling3.0_pro, hailuo3 or wan3"},
      {"clip_animate_between",
       {{"model", "hailuo3"}},
       true,
       "hailuo3 needs a `prompt`: say what happens in the clip"},
      {"clip_animate_between", json::object(), false,
       "add a Runway key in Settings › AI & Transcription › Providers"},
      {"clip_animate_between",
       {{"last", file_ref}},
       true,
       "give the `first` frame: {clip_id, time?} or {file}"},
      {"clip_animate_between",
       {{"first", file_ref}},
       true,
       "give the `last` frame: {clip_id, time?} or {file}"},
      {"clip_animate_between",
       {{"first", {{"time", 3}}}, {"last", file_ref}},
       true,
       "the `first` frame needs a clip_id or a file"},
      {"clip_animate_between",
       {{"first", clip_ref}, {"last", {{"file", (dir_ / "gone.png").native()}}}},
       true,
       "can't read the last picture: No such file or directory"},
      {"clip_animate_between",
       {{"first", {{"clip_id", sound_id}}}, {"last", file_ref}},
       true,
       "that clip is sound, with no picture"},
  };
  const auto before = project();
  for (const auto& c : cases) {
    // The key is set or cleared for each row, so no row depends on the one before it and rows can
    // be added or reordered freely.
    qm_mcp_test::EnvGuard::set("RUNWAYML_API_SECRET",
                               c.key ? std::optional<std::string>("rw-1") : std::nullopt);
    const json result = call(c.tool, c.args);
    ASSERT_TRUE(is_error(result)) << c.tool << " " << c.args;
    EXPECT_EQ(first_text(result), c.text) << c.tool << " " << c.args;
  }
  // Checked once after the loop, which covers all rows: a single request from any of them would
  // fail it.
  EXPECT_TRUE(service_.requests().empty());
  EXPECT_EQ(project().timeline.clips, before.timeline.clips);
}

// Checks the mapping from a timeline time to the source time shown there: distance into the clip
// times speed, plus the in point, or counted back from the end when reversed, and held within the
// clip's frames.
TEST(FrameGrab, TheSourceTimeFollowsTrimSpeedAndReverse) {
  const auto clip = [](std::int64_t start, std::int64_t duration, std::int64_t in, float speed,
                       bool reverse) {
    Clip c;
    c.start.us = start;
    c.duration.us = duration;
    c.source_in.us = in;
    c.speed = speed;
    c.reverse = reverse;
    return c;
  };
  // The 33'333 µs taken off is one frame at 30 fps, so the end of a clip maps to a frame that
  // exists. At speed 2, 500'000 µs in maps to 1'000'000. Trimmed by 500'000, 1'000'000 maps to
  // 1'500'000. A clip of 30'000 µs is shorter than a frame, so both directions fall back to its in
  // point, 700'000.
  const struct {
    Clip clip;
    std::int64_t at;
    std::int64_t source;
  } cases[] = {
      {clip(1'000'000, 4'000'000, 0, 1, false), 1'000'000, 0},  // its start
      {clip(1'000'000, 4'000'000, 0, 1, false), 0, 0},  // before: its first frame
      {clip(1'000'000, 4'000'000, 0, 1, false), 9'000'000,
       4'000'000 - 33'333},  // after: its last frame
      {clip(1'000'000, 4'000'000, 0, 1, false), 4'999'999, 4'000'000 - 33'333},  // its last µs
      {clip(0, 4'000'000, 500'000, 1, false), 1'000'000, 1'500'000},  // trimmed in point
      {clip(0, 2'000'000, 0, 2, false), 500'000, 1'000'000},  // twice as fast
      {clip(0, 4'000'000, 250'000, 1, true), 0,
       250'000 + 4'000'000 - 33'333},  // reversed, at its start
      {clip(0, 4'000'000, 0, 1, true), 3'999'999, 0},  // reversed, at its end
      {clip(0, 30'000, 700'000, 1, false), 20'000, 700'000},  // shorter than a frame
      {clip(0, 30'000, 700'000, 1, true), 0, 700'000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(generate::shown_source_time(c.clip, c.at), c.source)
        << "start " << c.clip.start.us << " at " << c.at << " reverse " << c.clip.reverse;
}

// Checks the small helpers shared by the generate tools directly, without a host or a service.
TEST(GenerateSteps, LanesPromptsKindsAndTheToolList) {
  std::vector<Clip> clips(1);
  clips[0].track = TrackKind::Broll;
  clips[0].lane_index = 1;
  clips[0].start.us = 1'000'000;
  clips[0].duration.us = 2'000'000;
  // The one clip covers 1'000'000 up to, but not including, 3'000'000 on B-roll lane 1. Touching
  // ends are allowed, while a start of 2'999'999 overlaps by one microsecond and is refused. The
  // same span is free on another lane, and on another track with the same lane number.
  const struct {
    TrackKind track;
    std::uint16_t lane;
    std::int64_t start, duration;
    bool free;
  } spans[] = {{TrackKind::Broll, 1, 3'000'000, 1'000'000, true},  // starts where it ends
               {TrackKind::Broll, 1, 0, 1'000'000, true},  // ends where it starts
               {TrackKind::Broll, 1, 2'999'999, 5, false},
               {TrackKind::Broll, 0, 1'500'000, 100, true},
               {TrackKind::Images, 1, 1'500'000, 100, true}};
  for (const auto& s : spans)
    EXPECT_EQ(generate::lane_is_free(clips, s.track, s.lane, s.start, s.duration), s.free)
        << s.start;

  const std::vector<LaneKey> stack = {
      {TrackKind::Screen, 0}, {TrackKind::Images, 2}, {TrackKind::Titles, 0}};
  // Earlier in the list is further back, so "behind" means directly before the clip's lane, here
  // between Images 2 and Titles 0.
  EXPECT_EQ(generate::stack_with_lane_behind(stack, 3, TrackKind::Titles, 0),
            (std::vector<LaneKey>{{TrackKind::Screen, 0},
                                  {TrackKind::Images, 2},
                                  {TrackKind::Images, 3},
                                  {TrackKind::Titles, 0}}));
  // Images 2 is already in the stack. It must be taken out of its old place, as a lane listed
  // twice would have two positions.
  EXPECT_EQ(generate::stack_with_lane_behind(stack, 2, TrackKind::Screen, 0),  // moved, not doubled
            (std::vector<LaneKey>{
                {TrackKind::Images, 2}, {TrackKind::Screen, 0}, {TrackKind::Titles, 0}}));
  // Without the clip's lane to stand behind, the new lane goes to the very back, and the unknown
  // lane itself is not added.
  EXPECT_EQ(
      generate::stack_with_lane_behind(stack, 5, TrackKind::Broll, 4),  // clip's lane not in it
      (std::vector<LaneKey>{{TrackKind::Images, 5},
                            {TrackKind::Screen, 0},
                            {TrackKind::Images, 2},
                            {TrackKind::Titles, 0}}));

  using qm_ai::animate::AnimateModel;
  EXPECT_EQ(generate::read_prompt(json{{"prompt", " go "}}, AnimateModel::Gen4Turbo), "go");
  // An empty prompt is fine for a model that can do without one. Only models that need it turn a
  // missing prompt into an error.
  EXPECT_EQ(generate::read_prompt(json::object(), AnimateModel::Kling3Pro), "");
  // A prompt that isn't text counts as missing, so the caller gets the same message as with no
  // prompt at all.
  EXPECT_EQ(generate::read_prompt(json{{"prompt", 4}}, AnimateModel::Hailuo3).error(),
            "hailuo3 needs a `prompt`: say what happens in the clip");
  EXPECT_EQ(generate::read_stock_kind(json::object()), qm_ai::stock::StockKind::photo);
  EXPECT_EQ(generate::read_stock_kind(json{{"kind", "Photo"}}).error(),
            "kind is photo or video, not Photo");
  // Negative and fractional lengths fall back to 5 instead of failing. 12 passes unchanged:
  // fitting the length to what a model offers is not done here, as the request for 8 seconds that
  // goes out as 10 shows elsewhere.
  EXPECT_EQ(generate::read_seconds(json{{"seconds", -2}}), 5u);
  EXPECT_EQ(generate::read_seconds(json{{"seconds", 2.5}}), 5u);
  EXPECT_EQ(generate::read_seconds(json{{"seconds", 12}}), 12u);

  std::vector<std::string> names;
  // The order is pinned as well as the names, and the checks below rely on it when they pick
  // definitions 4 and 5 by index.
  for (const json& d : generate::definitions()) names.push_back(d.at("name").get<std::string>());
  EXPECT_EQ(names, (std::vector<std::string>{"stock_search", "stock_add", "clip_extend_frame",
                                             "clip_animate_picture", "clip_extend_video",
                                             "clip_animate_between"}));
  const auto defs = generate::definitions();
  // gen4_turbo is left out because it can't end on a chosen frame, so the schema agrees with the
  // refusal that clip_animate_between gives for it.
  EXPECT_EQ(defs[5].at("inputSchema").at("properties").at("model").at("enum"),
            json::array({"kling3.0_pro", "hailuo3", "wan3"}));
  EXPECT_EQ(defs[4].at("inputSchema").at("properties").at("model").at("enum").at(0), "gen4_turbo");
  EXPECT_EQ(defs[5].at("inputSchema").at("required"), json::array({"first", "last"}));
  EXPECT_EQ(
      defs[5].at("inputSchema").at("properties").at("first").at("properties").at("time").at("type"),
      "integer");
}

// The limit applies to the longer side, whichever it is: 1000x4000 is scaled by 0.48 to 480x1920.
// Pictures already within 1920 keep their size and are never enlarged.
TEST(GenerateSteps, LargePicturesGoOutAsJpegsAtMost1920Wide) {
  const fs::path dir = media_tools::scratch_dir();
  const struct {
    std::uint32_t width, height;
    int out_width, out_height;
  } cases[] = {{3840, 2160, 1920, 1080},
               {1920, 1080, 1920, 1080},
               {1000, 4000, 480, 1920},
               {64, 36, 64, 36}};
  for (const auto& c : cases) {
    qm_engine::sprite::Picture p;
    p.width = c.width;
    p.height = c.height;
    // Four bytes a pixel. The size is worked out in size_t so that the product isn't computed in
    // 32 bits.
    p.pixels.assign(std::size_t{c.width} * c.height * 4, 200);
    auto jpeg = generate::picture_to_jpeg(p);
    ASSERT_TRUE(jpeg) << jpeg.error();
    // Named by width alone, so the widths in the table have to differ for each case to keep its
    // own file.
    const fs::path file = dir / ("sized-" + std::to_string(c.width) + ".jpg");
    media_tools::write_bytes(file, *jpeg);
    const json info = media_tools::probe(file);
    const json* s = media_tools::stream_of(info, "video");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ((*s)["codec_name"], "mjpeg");
    EXPECT_EQ((*s)["width"], c.out_width) << c.width;
    EXPECT_EQ((*s)["height"], c.out_height) << c.width;
  }
}

// Checks the arithmetic that turns a clip's box into the picture to send and the margins to paint,
// with no project or service involved.
TEST(ExtendFrame, TheLayoutFollowsTheBoxTheFitAndTheFrame) {
  using qm_core::model::clip::ContentFit;
  using qm_core::model::clip::ImageFit;
  // The canvas size is left at the snapshot's default, and the numbers below assume 1920x1080. A
  // fit of nullopt leaves the clip without one, which the square case shows is treated as contain.
  const auto snapshot = [](float x, float y, float w, float h, std::optional<ImageFit> fit,
                           std::uint32_t mw, std::uint32_t mh) {
    generate::ClipSnapshot s;
    s.clip.transform.x = x;
    s.clip.transform.y = y;
    s.clip.transform.width = w;
    s.clip.transform.height = h;
    if (fit) s.clip.fit = ContentFit{*fit, 0, 0};
    s.media_width = mw;
    s.media_height = mh;
    return s;
  };
  // The centre half of a 16:9 canvas, a 16:9 picture inside it: sent at 768 x 432 with 384 and
  // 216 pixels to paint on each side (1536 / 1920 = 0.8).
  auto l =
      generate::extend_layout(snapshot(0.25f, 0.25f, 0.5f, 0.5f, ImageFit::contain, 1920, 1080));
  EXPECT_FALSE(l.fills_canvas);
  // 1920 * 0.5 * 0.8 = 768 and 1080 * 0.5 * 0.8 = 432. The margins come from the same scale: 1920
  // * 0.25 * 0.8 = 384 and 1080 * 0.25 * 0.8 = 216.
  EXPECT_EQ(l.sent_width, 768u);
  EXPECT_EQ(l.sent_height, 432u);
  EXPECT_EQ((std::array<std::uint32_t, 4>{l.left, l.right, l.top, l.bottom}),
            (std::array<std::uint32_t, 4>{384, 384, 216, 216}));
  // A square picture contained in the whole canvas: bars left and right only.
  l = generate::extend_layout(snapshot(0, 0, 1, 1, std::nullopt, 500, 500));
  // Contained in 1920x1080 the square is 1080 on a side, sent as 1080 * 0.8 = 864. The rest of the
  // 1536 width is split evenly: (1536 - 864) / 2 = 336 on each side.
  EXPECT_EQ(l.sent_width, 864u);
  EXPECT_EQ(l.sent_height, 864u);
  EXPECT_EQ((std::array<std::uint32_t, 4>{l.left, l.right, l.top, l.bottom}),
            (std::array<std::uint32_t, 4>{336, 336, 0, 0}));
  // Covering its box, a wide picture shows its middle.
  l = generate::extend_layout(snapshot(0.5f, 0, 0.5f, 1, ImageFit::cover, 1920, 1080));
  // The box is 960x1080 and the picture 16:9, so only 0.889 / 1.778 = half of its width shows,
  // starting a quarter of the way in. The box fills the right half of the canvas, which leaves 960
  // * 0.8 = 768 to paint on the left and nothing on the right.
  EXPECT_NEAR(l.crop_w, (960.0f / 1080.0f) / (16.0f / 9.0f), 1e-5);
  EXPECT_NEAR(l.crop_x, (1 - l.crop_w) / 2, 1e-6);
  EXPECT_EQ(l.left, 768u);
  EXPECT_EQ(l.right, 0u);
  // Nothing to paint: a full-canvas cover clip, a contained picture of the canvas's shape.
  EXPECT_TRUE(
      generate::extend_layout(snapshot(0, 0, 1, 1, ImageFit::cover, 640, 480)).fills_canvas);
  EXPECT_TRUE(
      generate::extend_layout(snapshot(0, 0, 1, 1, ImageFit::contain, 1280, 720)).fills_canvas);
  // A frame's padding moves the picture inward.
  auto framed = snapshot(0, 0, 1, 1, ImageFit::fill, 1920, 1080);
  framed.clip.frame = qm_core::model::clip::FrameStyle{};
  framed.clip.frame->padding = 0.1f;
  l = generate::extend_layout(framed);
  EXPECT_FALSE(l.fills_canvas);
  // Padding of 0.1 takes a tenth of the canvas width from each side: x becomes 192 and the width
  // 1920 - 2 * 192 = 1536. A clip that filled the canvas now has margins to paint.
  EXPECT_NEAR(l.x, 192.0f, 0.01f);
  EXPECT_NEAR(l.width, 1536.0f, 0.01f);
}

// Goes through the refusals first, then a paint with Stability whose request and placement are
// both checked, and last the switch to Gemini.
TEST_F(Generate, ExtendFramePaintsANewBackgroundLaneBehindTheClip) {
  // What the service answers: a picture of the whole canvas.
  const fs::path painted =
      make("painted.png", {"-f", "lavfi", "-i", "color=c=green:s=1536x864", "-frames:v", "1"});
  const std::string painted_bytes = media_tools::read_bytes(painted);
  // One handler plays both services, told apart by target: the outpaint call is answered with raw
  // PNG bytes, the Gemini call with the same picture as base64 inside JSON. Capturing by reference
  // works because painted_bytes lives until the end of the test body.
  service_.on([&](const std::string& target) {
    if (target == "/v2beta/stable-image/edit/outpaint")
      return qm_mcp_test::FakeResponse{200, painted_bytes, "image/png"};
    if (target.find(":generateContent") != std::string::npos)
      return qm_mcp_test::FakeResponse{
          200, json{{"candidates",
                     {{{"content",
                        {{"parts",
                          {{{"inlineData",
                             {{"data", qm_ai::cloud::encode_base64(painted_bytes)}}}}}}}}}}}}
                   .dump()};
    return qm_mcp_test::FakeResponse{404, "{}"};
  });
  const std::string id = added(red_then_blue("talk.mp4"));
  // The centre half of the canvas, the same box as the first layout case, so the same 768x432
  // picture and 384 and 216 margins are expected in the request.
  ASSERT_FALSE(is_error(call("clip_modify", {{"clip_ids", {id}},
                                             {"x", 0.25},
                                             {"y", 0.25},
                                             {"width", 0.5},
                                             {"height", 0.5},
                                             {"label", "Talking head"}})));
  const auto before = project();
  const Clip source = clip_of(before, id);

  // Refusals, in the order the tool checks.
  const struct {
    json args;
    bool key;
    std::string text;
  } refusals[] = {
      {json::object(), true, "give the clip_id"},
      {{{"clip_id", id}, {"provider", "dalle"}}, true, "unknown provider dalle"},
      {{{"clip_id", id}},
       false,
       "add a Stability AI or Gemini key in Settings › AI & Transcription › Providers"},
      {{{"clip_id", "nope"}}, true, "no clip nope"},
  };
  // The last row sets the key again, so the checks on turned clips that follow get past the key
  // check.
  for (const auto& c : refusals) {
    qm_mcp_test::EnvGuard::set("STABILITY_API_KEY",
                               c.key ? std::optional<std::string>("st-1") : std::nullopt);
    const json result = call("clip_extend_frame", c.args);
    ASSERT_TRUE(is_error(result)) << c.args;
    EXPECT_EQ(first_text(result), c.text) << c.args;
  }
  // Each kind of turn is tried alone, with a value as small as 0.02, to show that even a slight
  // tilt is refused. The undo after each one keeps it from masking the next.
  for (const char* turn : {"rotation", "rotate_x", "rotate_y"}) {
    ASSERT_FALSE(is_error(call("clip_modify", {{"clip_ids", {id}}, {turn, 0.02}}))) << turn;
    EXPECT_EQ(
        first_text(call("clip_extend_frame", {{"clip_id", id}})),
        "straighten the clip first (no turn or 3D tilt): the new picture has to line up with it")
        << turn;
    ASSERT_FALSE(is_error(call("history_undo")));
  }
  EXPECT_TRUE(service_.requests().empty());

  ::setenv("STABILITY_API_KEY", "st-FRAME-3", 1);
  json result = call("clip_extend_frame", {{"clip_id", id}, {"prompt", "an office"}});
  ASSERT_FALSE(is_error(result)) << first_text(result);
  EXPECT_EQ(first_json(result).at("provider"), "stability");
  EXPECT_EQ(fs::path(first_json(result).at("file").get<std::string>()),
            dir_ / "videos" / "Quillmont" / "Generated" / "extended-talking-head.png");
  const auto requests = service_.requests();
  // One request in all: the service answers with the picture itself, so there is no job to poll as
  // there is with Runway.
  ASSERT_EQ(requests.size(), 1u);
  const auto fields = qm_mcp_test::form_fields(requests[0].body);
  EXPECT_EQ(fields.at("left"), "384");
  EXPECT_EQ(fields.at("right"), "384");
  EXPECT_EQ(fields.at("up"), "216");
  EXPECT_EQ(fields.at("down"), "216");
  EXPECT_EQ(fields.at("prompt"), "an office");
  // The form field holds the raw bytes of the picture, so it is written out and probed to learn
  // what format and size really went out.
  media_tools::write_bytes(dir_ / "sent.png", fields.at("image"));
  const json sent_info = media_tools::probe(dir_ / "sent.png");
  const json* s = media_tools::stream_of(sent_info, "video");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ((*s)["codec_name"], "png");
  EXPECT_EQ((*s)["width"], 768);
  EXPECT_EQ((*s)["height"], 432);
  EXPECT_EQ(hue(mean_colour(dir_ / "sent.png")), 'r');  // the clip's first frame

  const auto after = project();
  const Clip& back =
      clip_of(after, first_json(result).at("added_clip_ids").at(0).get<std::string>());
  EXPECT_EQ(back.track, TrackKind::Images);
  // The background covers exactly the clip's own time span, so it neither shows before the clip
  // nor stays after it.
  EXPECT_EQ(back.start, source.start);
  EXPECT_EQ(back.duration, source.duration);
  EXPECT_EQ(back.label, "Extended background");
  const auto stack = after.timeline.lane_stack();
  const auto clip_at =
      std::find(stack.begin(), stack.end(), LaneKey{source.track, source.lane_index});
  // Must hold before clip_at - 1 is read: if the clip's lane came first in the stack, there would
  // be nothing behind it to look at.
  ASSERT_NE(clip_at, stack.begin());
  // Being somewhere behind isn't enough. The painted lane has to be the clip's direct neighbour,
  // or another lane could lie between the picture and its background.
  EXPECT_EQ(*(clip_at - 1), (LaneKey{TrackKind::Images, back.lane_index}));
  ASSERT_FALSE(is_error(call("history_undo")));
  EXPECT_EQ(project().timeline.clips, before.timeline.clips);

  // With only a Gemini key, Gemini paints it.
  ::unsetenv("STABILITY_API_KEY");
  ::setenv("GEMINI_API_KEY", "gm-FRAME-4", 1);
  // No provider is named, so the choice follows from the key that is set. No prompt is given
  // either, which shows that this tool can do without one.
  result = call("clip_extend_frame", {{"clip_id", id}});
  ASSERT_FALSE(is_error(result)) << first_text(result);
  EXPECT_EQ(first_json(result).at("provider"), "gemini");
  // The earlier Stability request is still on record, so only the newest one is looked at.
  EXPECT_NE(service_.requests().back().target.find(":generateContent"), std::string::npos);
}

}  // namespace
