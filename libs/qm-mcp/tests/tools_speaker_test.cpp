// The speaker tools (reframe_follow, faces_find, punch_ins) and person_prepare: their steps on
// given face samples, and the tools end to end on videos ffmpeg draws, through the real ONNX
// Runtime with a tiny detector the test writes (a pure blue 32 × 32 cell of the 640-wide frame
// is its face; see libs/qm-ai/tests/make-face-test-model.py).
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/media_tools.hpp"
#include "qm/ai/vision/matte.hpp"
#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "qm/mcp/tools/memory_host.hpp"
#include "tools/speaker/speaker_steps.hpp"
#include "tools_project_copy.hpp"
#include "tools_support.hpp"

namespace tools_speaker_test {

namespace fs = std::filesystem;
namespace sp = qm_mcp::speaker;
using nlohmann::json;
using qm_core::Time;
using qm_core::model::clip::Clip;
using qm_core::model::media::MediaKind;
using qm_core::model::project::Aspect;
using qm_core::model::project::Project;
using tools_support::first_json;
using tools_support::first_text;
using tools_support::is_error;

constexpr std::int64_t s = 1'000'000;

// A project of `aspect` with one video clip of a 1280 × 720 file (size known unless `sized` is
// off), from `start` for `length`, showing the file from `source_in`.
struct Footage {
  Project project = tools_support::project_with();
  std::string clip_id, media_id;
  Footage(Aspect aspect, const fs::path& file, std::int64_t length, bool sized = true,
          std::int64_t start = 0, std::int64_t source_in = 0) {
    project.aspect = aspect;
    qm_core::model::media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = file.string();
    m.kind = MediaKind::video;
    m.duration = Time{length + source_in};
    if (sized) {
      m.width = 1280;
      m.height = 720;
    }
    project.media.push_back(m);
    Clip c = tools_support::clip_at(start, length, qm_core::model::clip::TrackKind::Camera);
    c.kind = qm_core::model::clip::ClipKind::CameraVideo;
    c.media_id = m.id;
    c.source_in = Time{source_in};
    project.timeline.clips.push_back(c);
    clip_id = c.id.to_string();
    media_id = m.id.to_string();
  }
};

TEST(SpeakerSteps, VisibleSharesOfACoveringVideo) {
  Footage tall(Aspect::tall(), "/x.mp4", s), wide(Aspect::wide(), "/x.mp4", s),
      unsized(Aspect::tall(), "/x.mp4", s, false);
  const Clip& clip = tall.project.timeline.clips[0];
  auto whole = sp::cover_fractions(tall.project, clip, 1, 1);
  ASSERT_TRUE(whole);
  EXPECT_FLOAT_EQ(whole->vw, 0.31640625f);
  EXPECT_FLOAT_EQ(whole->vh, 1.0f);
  EXPECT_EQ(sp::cover_fractions(wide.project, wide.project.timeline.clips[0], 1, 1),
            (sp::Visible{1, 1}));
  // Half the width of a wide canvas: a box of 8:9, so the 16:9 video shows half its width.
  EXPECT_EQ(sp::cover_fractions(wide.project, wide.project.timeline.clips[0], 0.5f, 1),
            (sp::Visible{0.5f, 1}));
  EXPECT_FALSE(sp::cover_fractions(unsized.project, unsized.project.timeline.clips[0], 1, 1));
}

TEST(SpeakerSteps, TheFollowPathHoldsAndGlides) {
  const sp::Visible tall{0.31640625f, 1};
  struct Case {
    const char* what;
    std::vector<sp::FacePoint> points;
    std::vector<sp::FollowKey> keys;
  };
  auto steady = [](float x) {
    std::vector<sp::FacePoint> out;
    for (int i = 0; i < 8; ++i) out.push_back({i * 0.25, x, 0.5f});
    return out;
  };
  // From the middle: the dead zone reaches 0.056953125 to each side.
  auto jump_to = [](float x) {
    std::vector<sp::FacePoint> out;
    for (int i = 0; i < 4; ++i) out.push_back({i * 0.25, 0.5f, 0.5f});
    for (int i = 4; i < 12; ++i) out.push_back({i * 0.25, x, 0.5f});
    return out;
  };
  const Case cases[] = {
      {"no face", {}, {}},
      {"a steady face in the middle", steady(0.5f), {{0, 0, 0}}},
      {"a face 0.05 off the middle holds", jump_to(0.55f), {{0, 0, 0}}},
      // The median over ±0.5 s turns at 1 s (three of its five points moved).
      {"0.06 off moves", jump_to(0.56f), {{0, 0, 0}, {1.0, 0, 0}, {1.6, 0.1755f, 0}}},
      {"far right stops at the edge", jump_to(0.85f), {{0, 0, 0}, {1.0, 0, 0}, {1.6, 1, 0}}},
      {"far left stops at the edge", jump_to(0.15f), {{0, 0, 0}, {1.0, 0, 0}, {1.6, -1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto keys = sp::follow_path(c.points, tall);
    ASSERT_EQ(keys.size(), c.keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_NEAR(keys[i].t, c.keys[i].t, 1e-9);
      EXPECT_NEAR(keys[i].pan_x, c.keys[i].pan_x, 1e-4);
      EXPECT_EQ(keys[i].pan_y, 0.0f);  // the whole height shows
    }
  }
  // Back and forth within 0.6 s of a move: the points in between never start one.
  std::vector<sp::FacePoint> zigzag;
  for (int i = 0; i < 40; ++i) zigzag.push_back({i * 0.1, i < 10 ? 0.2f : 0.8f, 0.5f});
  const auto keys = sp::follow_path(zigzag, tall);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_NEAR(keys[1].t, 1.0, 1e-9);
  EXPECT_NEAR(keys[2].t, 1.6, 1e-9);
  // Both axes shown whole: the first key only.
  EXPECT_EQ(sp::follow_path(jump_to(0.9f), sp::Visible{1, 1}).size(), 1u);
}

TEST(SpeakerSteps, FollowKeysInClipTime) {
  // The clip shows 10 s to 14 s of the file, from 3 s on the timeline.
  Footage f(Aspect::tall(), "/x.mp4", 4 * s, true, 3 * s, 10 * s);
  const std::vector<sp::FollowKey> keys{
      {9.5, -1, 0}, {9.9995, -0.5f, 0}, {12.25, 0.5f, 0}, {14.0, 1, 0}, {14.5, 1, 0}};
  const auto kept = sp::follow_keys_for_clip(keys, f.project.timeline.clips[0]);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0], (sp::ClipKey{0, -0.5f, 0}));  // within 1 ms of the in-point, held at 0
  EXPECT_EQ(kept[1], (sp::ClipKey{2'250'000, 0.5f, 0}));
  EXPECT_EQ(kept[2], (sp::ClipKey{4'000'000, 1, 0}));
}

qm_core::model::media::Word word(std::string text, double from, double to, bool filler = false) {
  return {std::move(text), Time{std::llround(from * s)}, Time{std::llround(to * s)}, filler};
}

TEST(SpeakerSteps, SentencesAsTheClipPlaysThem) {
  // The clip plays 1 s to 9 s of the file from 20 s on the timeline.
  Footage f(Aspect::wide(), "/x.mp4", 8 * s, true, 20 * s, 1 * s);
  const Clip& clip = f.project.timeline.clips[0];
  const std::vector<qm_core::model::media::Word> words{
      word("Before", 0.2, 0.5),          // before the played part
      word("Hello", 1.0, 1.3),       word("um", 1.3, 1.6, true),  // a filler: skipped
      word("there.  ", 1.6, 2.0),        // ends its sentence, trailing white space and all
      word("One", 2.1, 2.4),         word("pause", 2.4, 2.6),
      word("exactly", 3.3, 3.5),         // 0.7 s after "pause": a new sentence
      word("almost", 4.199999, 4.4),     // 0.699999 s: the same one
      word("end", 8.9, 9.1),             // past the played part
  };
  const auto sentences = sp::clip_sentences(words, clip);
  ASSERT_EQ(sentences.size(), 3u);
  EXPECT_EQ(sentences[0], (sp::Sentence{20 * s, 21 * s, 2}));
  EXPECT_EQ(sentences[1], (sp::Sentence{21'100'000, 21'600'000, 2}));
  EXPECT_EQ(sentences[2], (sp::Sentence{22'300'000, 23'400'000, 2}));
}

TEST(SpeakerSteps, ThePunchInPlan) {
  auto long_ones = [](int n, std::size_t words) {
    std::vector<sp::Sentence> out;
    for (int i = 0; i < n; ++i) out.push_back({i * 3 * s, i * 3 * s + 2 * s, words});
    return out;
  };
  struct Case {
    const char* what;
    std::vector<sp::Sentence> sentences;
    float strength;
    std::vector<float> zooms;  // of the punch-ins, in order
  };
  std::vector<sp::Sentence> mixed = long_ones(4, 8);
  mixed[2] = {6 * s, 6'800'000, 3};  // short and punchy
  mixed[1] = {3 * s, 3'590'000, 8};  // under 0.6 s: never punched, still counted
  std::vector<sp::Sentence> short_first = {{0, 800'000, 3}, {s, 3 * s, 8}};
  const Case cases[] = {
      {"one long sentence", long_ones(1, 20), 1.2f, {}},
      {"eight long ones", long_ones(8, 8), 1.2f, {1.2f, 1.32f, 1.2f, 1.32f}},
      {"a short line at index 2, one too short", mixed, 1.2f, {1.38f, 1.32f}},
      {"a short first line is not punched", short_first, 1.2f, {1.2f}},
      {"zooms stop at 1.6", mixed, 1.5f, {1.6f, 1.6f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto plan = sp::punch_in_plan(c.sentences, c.strength);
    ASSERT_EQ(plan.size(), c.zooms.size());
    for (std::size_t i = 0; i < plan.size(); ++i) EXPECT_NEAR(plan[i].zoom, c.zooms[i], 1e-5);
  }
}

TEST(SpeakerSteps, PunchInChoicesCountFromTheFirstIndex) {
  namespace sp = qm_mcp::speaker;
  const auto sentence = [](std::int64_t start, std::int64_t length, std::size_t words) {
    return sp::Sentence{start, start + length, words};
  };
  std::vector<sp::Sentence> six;
  const std::size_t words[] = {10, 4, 8, 12, 9, 7};
  for (std::size_t i = 0; i < 6; ++i)
    six.push_back(sentence(static_cast<std::int64_t>(i) * s, s, words[i]));
  const auto chosen = sp::punch_in_choices(six, 0, 1.5f);
  ASSERT_EQ(chosen.size(), 3u);
  EXPECT_EQ(chosen[0], (sp::PunchIn{1 * s, 2 * s, 1.6f}));  // 1.725 capped
  EXPECT_EQ(chosen[1], (sp::PunchIn{3 * s, 4 * s, 1.6f}));  // 1.65 capped
  EXPECT_EQ(chosen[2], (sp::PunchIn{5 * s, 6 * s, 1.5f}));
  const std::vector<sp::Sentence> short_one{sentence(0, s, 3)};
  EXPECT_TRUE(sp::punch_in_choices(short_one, 0, 1.2f).empty());
  EXPECT_EQ(sp::punch_in_choices(short_one, 2, 1.2f).at(0).zoom, 1.2f * 1.15f);
  const std::vector<sp::Sentence> exactly{sentence(0, 600'000, 3)}, under{sentence(0, 599'999, 3)},
      long_one{sentence(0, s, 9)};
  EXPECT_EQ(sp::punch_in_choices(exactly, 1, 1.2f).size(), 1u);
  EXPECT_TRUE(sp::punch_in_choices(under, 1, 1.2f).empty());
  EXPECT_EQ(sp::punch_in_choices(long_one, 1, std::nanf("")).at(0).zoom, 1.6f);
}

TEST(SpeakerSteps, TheClipSnapshotAndTheKeepOutRectangle) {
  auto video_clip = tools_support::clip_at(0, s);
  auto sound_clip = tools_support::clip_at(0, s);
  qm_core::model::media::MediaRef video, sound;
  video.id = qm_core::MediaId::random(), video.kind = MediaKind::video, video.path = "/x/talk.mp4";
  sound.id = qm_core::MediaId::random(), sound.kind = MediaKind::audio, sound.path = "/x/talk.wav";
  video_clip.media_id = video.id;
  sound_clip.media_id = sound.id;
  Project p = tools_support::project_with({video_clip, sound_clip, tools_support::clip_at(0, s)});
  p.media = {video, sound};
  const qm_core::edit::Document doc(p);
  std::optional<qm_mcp::speaker::VideoClipSnapshot> slot;
  ASSERT_TRUE(qm_mcp::speaker::video_clip_snapshot(doc, video_clip.id.to_string(), slot));
  EXPECT_EQ(slot->path, "/x/talk.mp4");
  EXPECT_EQ(slot->clip.id, video_clip.id);
  EXPECT_EQ(slot->project.timeline.clips.size(), 3u);
  std::string upper = video_clip.id.to_string();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(qm_mcp::speaker::video_clip_snapshot(doc, upper, slot).error(),
            "no clip with that id");  // exact text only
  EXPECT_EQ(qm_mcp::speaker::video_clip_snapshot(doc, "{" + video_clip.id.to_string() + "}", slot)
                .error(),
            "no clip with that id");
  EXPECT_EQ(qm_mcp::speaker::video_clip_snapshot(doc, sound_clip.id.to_string(), slot).error(),
            "that clip isn't a video");
  EXPECT_EQ(
      qm_mcp::speaker::video_clip_snapshot(doc, p.timeline.clips[2].id.to_string(), slot).error(),
      "that clip isn't a video");  // no media at all
  EXPECT_EQ(qm_mcp::speaker::rect_json({0.12345f, 0.5f, 0.0004f, 1.0f}),
            json({{"x", 0.123}, {"y", 0.5}, {"w", 0.0}, {"h", 1.0}}));
  const qm_mcp::speaker::CanvasFace faces[] = {{1.125, 0.12345f, 0.5f, 0.25f, std::nanf("")}};
  EXPECT_EQ(qm_mcp::speaker::face_boxes_on_canvas_json(faces),
            json::array({{{"t", 1.13},
                          {"x", static_cast<double>(0.123f)},
                          {"y", 0.5},
                          {"w", 0.25},
                          {"h", nullptr}}}));
  EXPECT_EQ(qm_mcp::speaker::face_boxes_on_canvas_json({}), json::array());
  EXPECT_EQ(qm_mcp::speaker::eased_key(5, 0.1f).dump(),
            R"({"easing":"ease_in_out","time":5,"value":0.10000000149011612})");
  EXPECT_EQ(qm_mcp::speaker::eased_key(5, std::nanf(""))["value"], nullptr);
  const qm_mcp::speaker::ClipKey keys[] = {{0, 0.5f, -0.25f}, {600'000, 1.0f, 0.0f}};
  EXPECT_EQ(qm_mcp::speaker::pan_keys_x(keys),
            json::array(
                {qm_mcp::speaker::eased_key(0, 0.5f), qm_mcp::speaker::eased_key(600'000, 1.0f)}));
  EXPECT_EQ(qm_mcp::speaker::pan_keys_y(keys)[0]["value"], -0.25);
  EXPECT_TRUE(qm_mcp::speaker::punch_in_zoom_commands({}, video_clip, {}, {}).empty());
}

TEST(SpeakerSteps, PunchInsAimAtTheFace) {
  Footage f(Aspect::tall(), "/x.mp4", 10 * s);
  Clip clip = f.project.timeline.clips[0];
  clip.fit = qm_core::model::clip::ContentFit{qm_core::model::clip::ImageFit::cover, 0, 0};
  const sp::Visible visible{0.31640625f, 1};
  const std::vector<qm_ai::vision::FaceSample> faces{{1.0, 0.5f, 0.3f, 0.1f, 0.1f},
                                                     {5.0, 0.98f, 0.5f, 0.1f, 0.1f}};
  struct Case {
    const char* what;
    sp::PunchIn punch;
    bool with_faces;
    double x, y;
  };
  const Case cases[] = {
      {"no face: the usual spot", {0, 2 * s, 1.2f}, false, 0.5, 0.4},
      {"the face in the middle of the window", {0, 2 * s, 1.2f}, true, 0.5, 0.3},
      {"a face at the edge stops at 0.85", {4 * s, 6 * s, 1.2f}, true, 0.85, 0.5},
      {"no sample within 1 s", {7 * s, 9 * s, 1.2f}, true, 0.5, 0.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const json call = sp::punch_in_call(
        c.punch, c.with_faces ? faces : std::vector<qm_ai::vision::FaceSample>{}, clip, visible);
    EXPECT_EQ(call["command"], "zoom_add");
    EXPECT_NEAR(call["args"]["target_x"].get<double>(), c.x, 1e-5);
    EXPECT_NEAR(call["args"]["target_y"].get<double>(), c.y, 1e-5);
    EXPECT_EQ(call["args"]["range"], (json{{"start", c.punch.start}, {"end", c.punch.end}}));
    EXPECT_EQ(call["args"]["motion"], "basic");
  }
}

// The tools end to end, with the detector the test writes.
class SpeakerTools : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(std::system(("sh " QM_AI_FETCH_MODELS " " QM_AI_TEST_MODELS)), 0);
    setenv("QM_MODELS", QM_AI_TEST_MODELS, 1);
  }
  void SetUp() override {
    setenv("HOME", dir_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    const fs::path model = dir_ / "faces.onnx";
    ASSERT_EQ(
        std::system(
            ("python3 " QM_AI_TEST_SOURCE "/make-face-test-model.py " + model.string()).c_str()),
        0);
    sp::set_face_model_for_tests(model);
    // 3 s of 1280 × 720: the face (a blue square) at 0.5 of the width until 1.45 s, at 0.8 from
    // 1.7 s, 0.444 of the height throughout; nobody at 1.5 s.
    talk_ = video("talk.mkv", 3,
                  {"x=640:y=320:w=64:h=64:c=0x0000FF:enable='lt(t,1.45)'",
                   "x=1024:y=320:w=64:h=64:c=0x0000FF:enable='gte(t,1.7)'"});
    empty_ = video("empty.mkv", 1, {});
  }
  void TearDown() override { sp::set_face_model_for_tests(std::nullopt); }
  // The talk's matte as if made before (the cut-out model is slow), where person_prepare looks
  // for it by its name.
  fs::path made_matte() {
    const fs::path mattes = dir_ / "Videos" / "Quillmont" / "Mattes";
    const fs::path matte = qm_ai::vision::matte_cache_path(mattes, talk_, false, std::nullopt);
    fs::create_directories(mattes);
    EXPECT_EQ(std::system(("cp " + talk_.string() + " '" + matte.string() + "'").c_str()), 0);
    return matte;
  }
  fs::path video(const std::string& name, int seconds, const std::vector<std::string>& boxes) {
    std::string filter = "format=bgr0";
    for (const auto& box : boxes) filter += ",drawbox=" + box + ":t=fill";
    const fs::path out = dir_ / name;
    EXPECT_EQ(
        std::system(("ffmpeg -v error -y -f lavfi -i color=c=black:s=1280x720:r=20:d=" +
                     std::to_string(seconds) + " -vf \"" + filter + "\" -c:v ffv1 " + out.string())
                        .c_str()),
        0);
    return out;
  }
  fs::path dir_ = qm_engine::encode::testing::scratch_dir();
  fs::path talk_, empty_;
};

TEST_F(SpeakerTools, ReframeFollowPansToTheFaceAsOneStep) {
  Footage f(Aspect::tall(), talk_, 3 * s);
  qm_mcp::MemoryHost host(f.project);
  const json answer = qm_mcp::dispatch::call_tool(host, "reframe_follow", {{"clip_id", f.clip_id}});
  ASSERT_FALSE(is_error(answer)) << first_text(answer);
  const json body = first_json(answer);
  EXPECT_EQ(body["moves"], 1);
  EXPECT_GE(body["faces"].get<int>(), 11);  // every 0.25 s but 1.5 s
  std::vector<std::string> labels;
  const Project after = tools_support::open_project_copy(host, &labels);
  EXPECT_EQ(labels.back(), "Follow the speaker");
  const Clip& clip = after.timeline.clips[0];
  EXPECT_EQ(clip.transform.width, 1.0f);
  EXPECT_EQ(clip.transform.height, 1.0f);
  ASSERT_TRUE(clip.fit);
  EXPECT_EQ(clip.fit->mode, qm_core::model::clip::ImageFit::cover);
  // The hold at the first sample showing the move (1.75 s: the median turns there), the glide
  // 0.6 s later to the pan that centres 0.8; no pan_y keys (the whole height shows).
  std::vector<std::pair<std::int64_t, float>> pans;
  for (const auto& k : clip.keyframes) {
    EXPECT_NE(k.property, qm_core::model::animation::AnimProp::PanY);
    if (k.property == qm_core::model::animation::AnimProp::PanX)
      pans.emplace_back(k.time.us, k.value);
  }
  ASSERT_EQ(pans.size(), 3u);
  EXPECT_EQ(pans[0], (std::pair<std::int64_t, float>{0, 0.0f}));
  EXPECT_EQ(pans[1].first, 1'750'000);
  EXPECT_NEAR(pans[1].second, 0.0f, 1e-6);
  EXPECT_EQ(pans[2].first, 2'350'000);
  EXPECT_NEAR(pans[2].second, sp::centring_pan(0.8f, 0.31640625f), 1e-5);
}

TEST_F(SpeakerTools, Refusals) {
  Footage wide(Aspect::wide(), talk_, 3 * s), unsized(Aspect::tall(), talk_, 3 * s, false),
      nobody(Aspect::tall(), empty_, s);
  struct Case {
    const char* tool;
    Footage* footage;
    json args;  // clip_id added unless given
    std::string error;
  };
  const Case cases[] = {
      {"reframe_follow",
       &wide,
       {{"clip_id", 5}},
       "reframe_follow: clip_id: invalid type: integer `5`, expected a string"},
      {"faces_find", &wide, {{"clip_id", "nope"}}, "no clip with that id"},
      {"reframe_follow",
       &wide,
       {},
       "the video already has the canvas's shape: there's nothing to follow (reformat to 9:16 "
       "first)"},
      {"reframe_follow", &unsized, {}, "the video's size isn't known"},
      {"reframe_follow", &nobody, {}, "no face found in that video"},
      {"faces_find", &nobody, {}, "no face found in that video"},
      {"punch_ins", &wide, {}, "that clip has no transcript yet: transcribe it first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.error);
    qm_mcp::MemoryHost host(c.footage->project);
    json args = c.args;
    if (!args.contains("clip_id")) args["clip_id"] = c.footage->clip_id;
    const json answer = qm_mcp::dispatch::call_tool(host, c.tool, args);
    ASSERT_TRUE(is_error(answer)) << answer.dump();
    EXPECT_EQ(first_text(answer), c.error);
    std::vector<std::string> labels;
    (void)tools_support::open_project_copy(host, &labels);
    EXPECT_TRUE(labels.empty());  // nothing was changed
  }
}

TEST_F(SpeakerTools, FacesFindKeepsTheTrackAndAnswersTheCanvasBoxes) {
  Footage f(Aspect::wide(), talk_, 3 * s);
  qm_mcp::MemoryHost host(f.project);
  const json first = qm_mcp::dispatch::call_tool(host, "faces_find", {{"clip_id", f.clip_id}});
  ASSERT_FALSE(is_error(first)) << first_text(first);
  const json body = first_json(first);
  EXPECT_EQ(body["found_before"], false);
  std::vector<std::string> labels;
  Project after = tools_support::open_project_copy(host, &labels);
  EXPECT_EQ(labels, std::vector<std::string>{"Find the face"});
  const auto& track = after.media[0].faces;
  ASSERT_EQ(body["faces"], track.size());
  ASSERT_GE(track.size(), 11u);
  EXPECT_EQ(track[0].t, 0.0f);
  EXPECT_NEAR(track[0].x, 0.5, 1e-5);
  EXPECT_NEAR(track[0].y, 160.0 / 360, 1e-5);
  EXPECT_NEAR(track[0].w, 0.05, 1e-6);
  // Every half second of the clip; at 1.5 s the nearest samples (1.25 s and 1.75 s) are equally
  // near and the earlier one counts. The video fills the wide canvas: boxes are frame fractions.
  const json& boxes = body["on_canvas"];
  ASSERT_EQ(boxes.size(), 6u);
  const double face_h = 32.0 / 360;
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(boxes[i]["t"].get<double>(), 0.5 * static_cast<double>(i));
    // Rounded to thousandths in 32-bit floats, written as those floats' exact values.
    EXPECT_EQ(boxes[i]["x"].get<double>(), static_cast<double>(i < 4 ? 0.475f : 0.775f));
    EXPECT_EQ(boxes[i]["y"].get<double>(), static_cast<double>(0.4f));
    EXPECT_EQ(boxes[i]["w"].get<double>(), static_cast<double>(0.05f));
    EXPECT_EQ(boxes[i]["h"].get<double>(),
              static_cast<double>(std::round(static_cast<float>(face_h) * 1000.0f) / 1000.0f));
  }
  // Every place the face goes, 15 % of its width wider on each side, 15 % of a face above and
  // one and a half faces below.
  const double l = 0.475, r = 0.825, t = 0.4, b = 0.4 + face_h;
  auto at3 = [](double v) { return std::round(v * 1000) / 1000; };
  EXPECT_NEAR(body["keep_out"]["x"].get<double>(), at3(l - 0.15 * (r - l)), 0.0011);
  EXPECT_NEAR(body["keep_out"]["y"].get<double>(), at3(t - 0.15 * face_h), 0.0011);
  EXPECT_NEAR(body["keep_out"]["w"].get<double>(), at3((r - l) * 1.3), 0.0011);
  EXPECT_NEAR(body["keep_out"]["h"].get<double>(), at3(b + 1.5 * face_h - (t - 0.15 * face_h)),
              0.0011);

  // Found once: the stored track answers the next call, with no new step.
  const json again = qm_mcp::dispatch::call_tool(host, "faces_find", {{"clip_id", f.clip_id}});
  ASSERT_FALSE(is_error(again)) << first_text(again);
  EXPECT_EQ(first_json(again)["found_before"], true);
  EXPECT_EQ(first_json(again)["on_canvas"], boxes);
  labels.clear();
  (void)tools_support::open_project_copy(host, &labels);
  EXPECT_EQ(labels.size(), 1u);
}

TEST_F(SpeakerTools, FacesFindOnAClipShowingNobody) {
  // A track stored already whose only sample lies 4 s past the clip's part of the file.
  Footage f(Aspect::wide(), talk_, s);
  f.project.media[0].faces = {{5.0f, 0.5f, 0.5f, 0.1f, 0.1f}};
  qm_mcp::MemoryHost host(f.project);
  const json answer = qm_mcp::dispatch::call_tool(host, "faces_find", {{"clip_id", f.clip_id}});
  ASSERT_FALSE(is_error(answer)) << first_text(answer);
  const json body = first_json(answer);
  EXPECT_EQ(body["found_before"], true);
  EXPECT_EQ(body["faces"], 1);
  EXPECT_EQ(body["on_canvas"], json::array());
  EXPECT_TRUE(body["keep_out"].is_null());
}

TEST_F(SpeakerTools, PunchInsOnEveryOtherSentenceAimedAtTheFace) {
  Footage f(Aspect::wide(), talk_, 3 * s);
  qm_core::model::media::Transcript transcript;
  transcript.words = {
      word("Hello", 0.0, 0.3), word("there", 0.3, 0.5),  word("everyone.", 0.5, 0.8),
      word("This", 0.9, 1.1),  word("one", 1.1, 1.3),    word("is", 1.3, 1.4),
      word("a", 1.4, 1.5),     word("longer", 1.5, 1.7), word("line.", 1.7, 1.9),
      word("Short", 2.0, 2.3), word("one!", 2.3, 2.7)};
  f.project.media[0].transcript = transcript;
  qm_mcp::MemoryHost host(f.project);
  const json answer =
      qm_mcp::dispatch::call_tool(host, "punch_ins", {{"clip_id", f.clip_id}, {"strength", 2}});
  ASSERT_FALSE(is_error(answer)) << first_text(answer);
  EXPECT_EQ(first_json(answer), (json{{"ok", true}, {"punch_ins", 2}}));
  std::vector<std::string> labels;
  const Project after = tools_support::open_project_copy(host, &labels);
  EXPECT_EQ(labels, std::vector<std::string>{"Punch-ins"});
  const auto& zooms = after.timeline.zooms;
  ASSERT_EQ(zooms.size(), 2u);
  // Strength 2 is held to 1.5; the short line (1.725) to 1.6. Each aims at the face nearest its
  // middle: at 0.5 of the width for 1.4 s, at 0.8 for 2.35 s.
  EXPECT_EQ(zooms[0].range.start.us, 900'000);
  EXPECT_EQ(zooms[0].range.end.us, 1'900'000);
  EXPECT_FLOAT_EQ(zooms[0].strength, 1.5f);
  EXPECT_NEAR(zooms[0].target_x, 0.5, 1e-5);
  EXPECT_NEAR(zooms[0].target_y, 160.0 / 360, 1e-5);
  EXPECT_FLOAT_EQ(zooms[1].strength, 1.6f);
  EXPECT_NEAR(zooms[1].target_x, 0.8, 1e-5);
  EXPECT_EQ(zooms[1].motion, qm_core::model::zoom::ZoomMotion::basic);

  // One sentence only: nothing to punch in on.
  transcript.words.resize(3);
  f.project.media[0].transcript = transcript;
  qm_mcp::MemoryHost one(f.project);
  const json refused = qm_mcp::dispatch::call_tool(one, "punch_ins", {{"clip_id", f.clip_id}});
  ASSERT_TRUE(is_error(refused));
  EXPECT_EQ(first_text(refused), "no sentences long enough to punch in on");
}

TEST_F(SpeakerTools, PersonPrepareReadsTheFaceAndTakesStills) {
  Footage f(Aspect::wide(), talk_, 3 * s);
  f.project.media[0].duration = Time{3 * s};
  const fs::path matte = made_matte();
  const fs::path mattes = matte.parent_path();
  qm_mcp::MemoryHost host(f.project);
  const json answer = qm_mcp::dispatch::call_tool(host, "person_prepare", {{"clip_id", f.clip_id}});
  ASSERT_FALSE(is_error(answer)) << first_text(answer);
  EXPECT_EQ(first_json(answer)["ready"], true);
  std::vector<std::string> labels;
  const Project after = tools_support::open_project_copy(host, &labels);
  EXPECT_EQ(labels, std::vector<std::string>{"Get person ready"});
  const qm_core::model::media::MediaRef* media = nullptr;
  for (const auto& m : after.media)
    if (m.id.to_string() == f.media_id) media = &m;
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->matte, matte.string());
  ASSERT_GE(media->faces.size(), 11u);
  EXPECT_NEAR(media->faces.back().x, 0.8, 1e-5);
  // Twelve stills 432 wide (243 high for 16:9), in the matte folder, added as media.
  ASSERT_EQ(media->stills.size(), 12u);
  for (int k = 0; k < 12; ++k) {
    const fs::path still = mattes / (f.media_id + " still " + std::to_string(k) + ".jpg");
    EXPECT_TRUE(fs::exists(still)) << still;
  }
  const auto* first_still = qm_core::model::project::find_media(after, media->stills[0]);
  ASSERT_NE(first_still, nullptr);
  EXPECT_EQ(first_still->width, 432u);
  EXPECT_EQ(first_still->height, 243u);
  const json probed = qm_engine::encode::testing::probe(first_still->path);
  const json* picture = qm_engine::encode::testing::stream_of(probed, "video");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->at("width"), 432);

  // Ready: nothing more to do, no step.
  const json again = qm_mcp::dispatch::call_tool(host, "person_prepare", {{"clip_id", f.clip_id}});
  ASSERT_FALSE(is_error(again)) << first_text(again);
  EXPECT_EQ(first_json(again), (json{{"ok", true}, {"ready", true}}));
  labels.clear();
  (void)tools_support::open_project_copy(host, &labels);
  EXPECT_EQ(labels.size(), 1u);
}

// Once the person is ready, every recipe and preset that needs the person cut out builds
// through the tool server, each on its own copy of the prepared project.
TEST_F(SpeakerTools, WithThePersonReadyEveryCutOutRecipeAndPresetBuilds) {
  Footage f(Aspect::wide(), talk_, 3 * s);
  f.project.media[0].duration = Time{3 * s};
  made_matte();
  qm_mcp::MemoryHost host(f.project);
  ASSERT_FALSE(
      is_error(qm_mcp::dispatch::call_tool(host, "person_prepare", {{"clip_id", f.clip_id}})));
  const Project ready = tools_support::open_project_copy(host);
  const auto builds = [&](const char* tool, const json& args) {
    qm_mcp::MemoryHost copy(ready);
    const json answer = qm_mcp::dispatch::call_tool(copy, tool, args);
    EXPECT_FALSE(is_error(answer)) << tool << " " << args.dump() << ": " << first_text(answer);
    std::vector<std::string> labels;
    (void)tools_support::open_project_copy(copy, &labels);
    // A recipe is one step, and so is a preset with the layout fixes its new layers got.
    ASSERT_EQ(labels.size(), 1u) << args.dump();
    if (std::string_view(tool) == "preset_apply") {
      EXPECT_EQ(labels.front(), "Add preset") << args.dump();
    }
  };
  const char* recipes[] = {"word_behind",   "head_orbit",     "reel_pile",     "lights_down",
                           "versus",        "reel_carousel",  "phone_fan",     "tile_arc",
                           "led_sign",      "key_rain",       "tunnel_behind", "headline_wall",
                           "reel_wall",     "marker_doodles", "cover_star",    "melt_push",
                           "receipt",       "red_collage",    "pastel_room",   "pinned_pills",
                           "page_match_cut"};
  // Two seconds each: the footage is three long.
  for (const char* recipe : recipes)
    builds("recipe_add",
           {{"recipe", recipe}, {"start", 0}, {"duration", 2 * s}, {"target", f.clip_id}});
  std::size_t presets = 0;
  for (const auto& entry : qm_core::catalog::presets::all()) {
    if (!entry.needs || *entry.needs != "person") continue;
    ++presets;
    builds("preset_apply",
           {{"preset_id", entry.id}, {"start", 0}, {"duration", 2 * s}, {"target", f.clip_id}});
  }
  EXPECT_EQ(presets, 19u);
}

TEST_F(SpeakerTools, PersonPrepareWithoutTheCutOutStillReadsTheFace) {
  // A models folder with the runtime but no cut-out model.
  const fs::path models = dir_ / "models";
  fs::create_directories(models);
  fs::create_directory_symlink(fs::path(QM_AI_TEST_MODELS) / "linux-runtime",
                               models / "linux-runtime");
  setenv("QM_MODELS", models.c_str(), 1);
  Footage f(Aspect::wide(), talk_, 3 * s);
  qm_mcp::MemoryHost host(f.project);
  const json answer = qm_mcp::dispatch::call_tool(host, "person_prepare", {{"clip_id", f.clip_id}});
  setenv("QM_MODELS", QM_AI_TEST_MODELS, 1);
  ASSERT_FALSE(is_error(answer)) << first_text(answer);
  const json body = first_json(answer);
  EXPECT_EQ(body["ready"], false);
  EXPECT_EQ(body["faces_ready"], true);
  EXPECT_NE(body["cut_out_failed"].get<std::string>().find(
                "The face is read, so captions_clear_face works"),
            std::string::npos);
  const Project after = tools_support::open_project_copy(host);
  EXPECT_FALSE(after.media[0].matte);
  EXPECT_FALSE(after.media[0].faces.empty());
  // With the face read already, the cut-out failure alone is the answer.
  qm_mcp::MemoryHost read(after);
  setenv("QM_MODELS", models.c_str(), 1);
  const json failed = qm_mcp::dispatch::call_tool(read, "person_prepare", {{"clip_id", f.clip_id}});
  setenv("QM_MODELS", QM_AI_TEST_MODELS, 1);
  ASSERT_TRUE(is_error(failed));
  EXPECT_TRUE(first_text(failed).starts_with("the cut-out failed: ")) << first_text(failed);
}

}  // namespace tools_speaker_test
