// The live preview through the bridge: attach, the long poll of JPEG frames, play, seek, an
// edit reaching the next frame, quality and scale, loop spans, the argument records' texts,
// and detach leaving no preview thread behind. Pictures are checked against the engine's own
// still render at the time each frame carries, decoded by libjpeg.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <thread>

#include "services/preview_slot.hpp"
#include "preview/preview_test_support.hpp"
#include "qm/core/commands/short_project.hpp"
#include "qm/core/model/clip/kinds.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/engine/audio/mixer.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/preview/jpeg.hpp"
#include "qm/engine/preview/stream.hpp"
#include "state/app_state.hpp"
#include "support/test_app.hpp"

namespace qm_desktop {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::TestApp;
using Clock = std::chrono::steady_clock;

struct Polled {
  std::uint64_t sequence = 0;
  std::vector<std::uint8_t> jpeg;
  std::int64_t time_us = -1;
};

// The body of a preview_frame answer; none for an empty body.
std::optional<Polled> unpack(const base::IpcReply& reply) {
  EXPECT_TRUE(reply.ok) << reply.value.dump();
  if (!reply.bytes || reply.bytes->bytes.empty()) return std::nullopt;
  const std::string& b = reply.bytes->bytes;
  EXPECT_GE(b.size(), 12u);
  Polled p;
  for (int i = 7; i >= 0; --i) p.sequence = (p.sequence << 8) | static_cast<std::uint8_t>(b[i]);
  std::uint32_t n = 0;
  for (int i = 11; i >= 8; --i) n = (n << 8) | static_cast<std::uint8_t>(b[i]);
  EXPECT_EQ(b.size(), 12u + n);
  p.jpeg.assign(b.begin() + 12, b.begin() + 12 + n);
  p.time_us = qm_engine::preview::jpeg_time_us(p.jpeg).value_or(-1);
  return p;
}

qm_engine::preview::testing::Rgb decode(const std::vector<std::uint8_t>& jpeg) {
  auto out = qm_engine::preview::testing::decode_jpeg(jpeg);
  EXPECT_GT(out.width, 0u) << "the frame is not a JPEG";
  return out;
}

double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  const double mse = sum / double(a.size());
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// For every test of this program (any command may start the preview, the command table's tests
// too): the GPU is Mesa's lavapipe, and its driver stays mapped to the end, so that the leak
// checker can still name the driver's one-time allocations (and their suppression applies).
// The compiled shaders go to one folder of the build for every process of the run (unless the
// run names one): each test's home is new, and compiling them all again costs most of a
// minute under the sanitizers.
const bool gpu_pinned = [] {
  setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
  setenv("QM_GPU_CACHE_DIR", QM_TEST_WORK_DIR "/gpu-cache", 0);
  return dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE) != nullptr;
}();

class Preview : public ::testing::Test {
 protected:
  void SetUp() override {
    // No sound device here: the clock runs on its own.
    setenv("HOME", t.dir.path().c_str(), 1);
  }

  TestApp t;

  std::optional<Polled> poll(std::uint64_t after) {
    return unpack(t.call("preview_frame", {{"after", after}}));
  }
  // The first frame of a stream: lavapipe builds its pipelines on the first draws, which takes
  // seconds in this build and far longer on a loaded machine. The wait ends with the frame.
  static constexpr auto kFirstFrameWait = 180s;
  std::optional<Polled> first_frame() {
    const auto until = Clock::now() + kFirstFrameWait;
    while (Clock::now() < until)
      if (auto p = poll(0)) return p;
    return std::nullopt;
  }
  // Polls until a frame at `time_us` comes (or `wait` passes).
  std::optional<Polled> frame_at(std::uint64_t after, std::int64_t time_us,
                                 std::chrono::seconds wait = 60s) {
    const auto until = Clock::now() + wait;
    while (Clock::now() < until) {
      auto p = poll(after);
      if (!p) continue;
      after = p->sequence;
      if (p->time_us == time_us) return p;
    }
    return std::nullopt;
  }
  // Three text clips, one a second, over a coloured background.
  void make_project() {
    t.ok("project_new", {{"title", "Preview"}});
    t.ok("command_execute",
         {{"call", {{"command", "project_set_background"}, {"args", {{"color", "#203040"}}}}}});
    const char* words[] = {"One", "Two", "Three", "Four"};
    for (int i = 0; i < 4; ++i)
      t.ok("command_execute", {{"call",
                                {{"command", "clip_add_text"},
                                 {"args", {{"text", words[i]}, {"start", i * 1000000}}}}}});
  }
  qm_core::model::project::Project open_project() {
    auto doc = t.app->state().lock_document();
    return doc->project();
  }
  // The still renderer of each frame size, made once: a new renderer builds its GPU pipelines
  // again, seconds on lavapipe under the sanitizers.
  using Still = std::unique_ptr<qm_engine::export_::FrameRenderer>;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::shared_future<std::shared_ptr<Still>>>
      stills;
  static std::shared_ptr<Still> make_still(std::uint32_t width, std::uint32_t height) {
    auto made = qm_engine::export_::FrameRenderer::create(width, height);
    return std::make_shared<Still>(
        made ? std::make_unique<qm_engine::export_::FrameRenderer>(std::move(*made)) : nullptr);
  }
  // Starts making the still renderer of a size on a thread of its own, while the preview makes
  // its first frame.
  void prepare_still(std::uint32_t width, std::uint32_t height) {
    auto& slot = stills[{width, height}];
    if (!slot.valid()) slot = std::async(std::launch::async, make_still, width, height).share();
  }
  qm_engine::export_::FrameRenderer* still_renderer(std::uint32_t width, std::uint32_t height) {
    prepare_still(width, height);
    return stills[{width, height}].get()->get();
  }
  // The still render of a project at 0 at the size of `frame`, as RGB.
  std::vector<std::uint8_t> still_rgb(const Polled& frame,
                                      const qm_core::model::project::Project& p) {
    const auto size = decode(frame.jpeg);
    std::vector<std::uint8_t> rgb;
    auto* still = still_renderer(size.width, size.height);
    if (!still) return rgb;
    auto ref = still->render_rgba(p, 0);
    if (!ref) return rgb;
    for (std::size_t i = 0; i + 3 < ref->size(); i += 4)
      rgb.insert(rgb.end(), {(*ref)[i], (*ref)[i + 1], (*ref)[i + 2]});
    return rgb;
  }
  // Polls frames after `after` until one looks like `want`, for at most a minute.
  bool shows(std::uint64_t& after, const std::vector<std::uint8_t>& want) {
    const auto until = Clock::now() + 60s;
    while (Clock::now() < until)
      if (auto p = poll(after)) {
        after = p->sequence;
        if (psnr(decode(p->jpeg).pixels, want) >= 30.0) return true;
      }
    return false;
  }
  void expect_matches_still(const Polled& frame, const char* what) {
    const auto ours = decode(frame.jpeg);
    auto* still = still_renderer(ours.width, ours.height);
    ASSERT_TRUE(still);
    auto ref = still->render_rgba(open_project(), frame.time_us);
    ASSERT_TRUE(ref);
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i + 3 < ref->size(); i += 4)
      rgb.insert(rgb.end(), {(*ref)[i], (*ref)[i + 1], (*ref)[i + 2]});
    EXPECT_GE(psnr(ours.pixels, rgb), 30.0) << what << " at " << frame.time_us;
  }
};

// Only a stream's frames are waited for: without one there is none to wait on, and the commands
// answer empty.
TEST_F(Preview, WithoutAStreamTheCommandsAnswerAtOnce) {
  auto reply = t.call("preview_frame", {{"after", 0}});
  ASSERT_TRUE(reply.ok);
  ASSERT_TRUE(reply.bytes);
  EXPECT_TRUE(reply.bytes->bytes.empty());
  EXPECT_EQ(t.ok("preview_detach"), json(nullptr));
  EXPECT_EQ(t.ok("preview_detach"), json(nullptr));
  EXPECT_EQ(t.ok("preview_scale"), json(1.0));
  EXPECT_EQ(t.ok("preview_stats"), json(nullptr));
  EXPECT_EQ(t.ok("preview_levels", {{"timeUs", 0}}), json(nullptr));
  for (const char* name :
       {"preview_play", "preview_seek", "preview_loop_span", "preview_layout", "preview_selection",
        "preview_ghosts", "preview_short", "preview_live"}) {
    json args = json::object();
    if (std::string_view(name) == "preview_play") args = {{"playing", false}};
    if (std::string_view(name) == "preview_seek") args = {{"timeUs", 5}};
    EXPECT_EQ(t.ok(name, args), json(nullptr)) << name;
  }
}

// The meter reading at a time: the latest reading not after it, for 200 ms; a lookup uses up
// the readings before the one it answers, so asking earlier again answers nothing.
TEST_F(Preview, LevelsAnswerTheReadingOfATimeAndUseUpTheOlderOnes) {
  // Far past any reading a sound earlier in this process left in the meter's history.
  constexpr std::int64_t T = 4'000'000'000'000;
  for (const std::int64_t at : {T, T + 100000}) {
    qm_engine::audio::LevelSnapshot s;
    s.time = at;
    s.peak_left = at == T ? 0.25f : 0.5f;
    s.peak_right = 0.125f;
    s.lane_levels.push_back(
        {0.5f, 1, static_cast<std::uint8_t>(qm_core::model::clip::TrackKind::Microphone)});
    qm_engine::audio::level_queue()->publish(std::move(s));
  }
  const auto peak_at = [&](std::int64_t at) -> json {
    const json r = t.ok("preview_levels", {{"timeUs", at}});
    return r.is_null() ? r : r.at("peak").at(0);
  };
  struct Ask {
    std::int64_t at;
    json peak;  // null: no reading
  };
  for (const Ask& ask :
       {Ask{T - 1, nullptr}, Ask{T, 0.25}, Ask{T + 99999, 0.25}, Ask{T + 100000, 0.5},
        Ask{T + 50000, nullptr}, Ask{T + 299999, 0.5}, Ask{T + 300000, nullptr}})
    EXPECT_EQ(peak_at(ask.at), ask.peak) << "at T + " << ask.at - T;
  const json r = t.ok("preview_levels", {{"timeUs", T + 150000}});
  ASSERT_TRUE(r.is_object());
  EXPECT_EQ(r.at("at_us"), T + 100000);
  EXPECT_EQ(r.at("peak"), json::array({0.5, 0.125}));
  EXPECT_EQ(r.at("lanes"), json::parse(R"([{"track":"microphone","lane_index":1,"peak":0.5}])"));
}

// A caption sample shows on the next frame (a caption of the sample's text where none covers the
// moment) and a null sample takes it away again; the open project never gets the caption.
TEST_F(Preview, ACaptionSampleShowsOnTheNextFrameAndLeavesTheProjectAlone) {
  t.ok("project_new", {{"title", "Caption sample"}});
  t.ok("command_execute",
       {{"call", {{"command", "project_set_background"}, {"args", {{"color", "#203040"}}}}}});
  t.ok("preview_attach", {{"rect", {{"x", 0}, {"y", 0}, {"width", 320}, {"height", 180}}},
                          {"maxSize", {1280, 720}},
                          {"timeUs", 1000000}});
  const auto plain = first_frame();
  ASSERT_TRUE(plain) << "no first frame";
  const auto plain_rgb = decode(plain->jpeg).pixels;
  // Pixels far from the background's colour: the caption's letters.
  const auto bright = [](const std::vector<std::uint8_t>& rgb) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
      n +=
          std::abs(rgb[i] - 0x20) + std::abs(rgb[i + 1] - 0x30) + std::abs(rgb[i + 2] - 0x40) > 120;
    return n;
  };
  EXPECT_EQ(bright(plain_rgb), 0u);
  // Polls until a frame that `wanted` accepts comes.
  std::uint64_t after = plain->sequence;
  const auto next_frame_that = [&](auto wanted) -> std::optional<std::vector<std::uint8_t>> {
    const auto until = Clock::now() + 60s;
    while (Clock::now() < until)
      if (auto p = poll(after)) {
        after = p->sequence;
        auto rgb = decode(p->jpeg).pixels;
        if (wanted(rgb)) return rgb;
      }
    return std::nullopt;
  };

  EXPECT_EQ(t.ok("preview_caption_sample",
                 {{"sample",
                   {{"clip_ids", json::array()}, {"text", "SAMPLE WORDS"}, {"time_us", 1000000}}}}),
            json(nullptr));
  const auto sampled = next_frame_that([&](const auto& rgb) { return bright(rgb) > 20; });
  ASSERT_TRUE(sampled) << "the sample caption never showed";
  for (const auto& c : open_project().timeline.clips)
    EXPECT_NE(c.kind, qm_core::model::clip::ClipKind::Caption)
        << "the sample went into the project";

  EXPECT_EQ(t.ok("preview_caption_sample", {{"sample", nullptr}}), json(nullptr));
  const auto back = next_frame_that([&](const auto& rgb) { return bright(rgb) == 0; });
  ASSERT_TRUE(back) << "the plain picture never came back";
  EXPECT_GE(psnr(*back, plain_rgb), 35.0);
  t.ok("preview_detach");
}

// A chosen short shows as its own project: its one piece (the third word, 2-3 s) from 0, in
// its own shape; choosing none shows the whole project again.
TEST_F(Preview, AChosenShortShowsItsOwnProject) {
  make_project();
  t.ok("command_execute",
       {{"call",
         {{"command", "short_add"},
          {"args", {{"pieces", {{{"start", 2000000}, {"end", 3000000}}}}, {"title", "Third"}}}}}});
  const auto whole = open_project();
  ASSERT_EQ(whole.timeline.shorts.size(), 1u);
  const auto made =
      qm_core::commands::shorts::short_to_project(whole, whole.timeline.shorts.front().id);
  ASSERT_TRUE(made.has_value());
  t.ok("preview_attach", {{"rect", {{"x", 0}, {"y", 0}, {"width", 320}, {"height", 180}}},
                          {"maxSize", {1280, 720}},
                          {"timeUs", 0}});
  const auto plain = first_frame();
  ASSERT_TRUE(plain) << "no first frame";
  const auto short_rgb = still_rgb(*plain, *made), whole_rgb = still_rgb(*plain, whole);
  ASSERT_FALSE(whole_rgb.empty());
  ASSERT_LT(psnr(short_rgb, whole_rgb), 30.0) << "the short's first frame is the project's";
  std::uint64_t after = plain->sequence;
  t.ok("preview_short", {{"shortId", whole.timeline.shorts.front().id.to_string()}});
  EXPECT_TRUE(shows(after, short_rgb)) << "the short never showed";
  t.ok("preview_short");
  EXPECT_TRUE(shows(after, whole_rgb)) << "the whole project never came back";
  t.ok("preview_detach");
}

// A selected colour layer shows its selection view (what it grades in colour, the rest grey);
// a selected clip of any other kind, or none, shows the project as it is.
TEST_F(Preview, ASelectedColourLayerShowsWhatItGrades) {
  make_project();
  t.ok("command_execute",
       {{"call",
         {{"command", "color_layer_add"},
          {"args", {{"start", 0}, {"duration", 4000000}, {"grade", {{"brightness", -100}}}}}}}});
  const auto whole = open_project();
  const auto layer = std::ranges::find_if(whole.timeline.clips, [](const auto& c) {
    return c.content && std::holds_alternative<qm_core::model::clip::ColorLayerContent>(*c.content);
  });
  ASSERT_NE(layer, whole.timeline.clips.end());
  const auto text = std::ranges::find_if(
      whole.timeline.clips, [&](const auto& c) { return c.id != layer->id && c.start.us == 0; });
  ASSERT_NE(text, whole.timeline.clips.end());
  auto viewed = whole;
  ASSERT_TRUE(qm_core::model::project::show_key_selection(viewed, layer->id));
  t.ok("preview_attach", {{"rect", {{"x", 0}, {"y", 0}, {"width", 320}, {"height", 180}}},
                          {"maxSize", {1280, 720}},
                          {"timeUs", 0}});
  const auto plain = first_frame();
  ASSERT_TRUE(plain) << "no first frame";
  const auto whole_rgb = still_rgb(*plain, whole), viewed_rgb = still_rgb(*plain, viewed);
  ASSERT_FALSE(whole_rgb.empty());
  ASSERT_LT(psnr(viewed_rgb, whole_rgb), 30.0) << "the selection view looks like the grade";
  std::uint64_t after = plain->sequence;
  const struct {
    const char* what;
    std::optional<qm_core::ClipId> clip;
    const std::vector<std::uint8_t>* want;
  } cases[] = {
      {"the colour layer", layer->id, &viewed_rgb},
      {"a text clip", text->id, &whole_rgb},
      {"the layer again", layer->id, &viewed_rgb},
      {"no clip", std::nullopt, &whole_rgb},
  };
  for (const auto& c : cases) {
    if (c.clip)
      t.ok("preview_selection", {{"clipId", c.clip->to_string()}});
    else
      t.ok("preview_selection");
    EXPECT_TRUE(shows(after, *c.want)) << "selecting " << c.what;
  }
  // The view goes on the preview's copy only.
  EXPECT_EQ(open_project(), whole);
  t.ok("preview_detach");
}

TEST_F(Preview, ArgumentRecordsAreReadAsTheBridgeReadsArguments) {
  struct Row {
    const char* command;
    json args;
    const char* text;
  };
  const Row rows[] = {
      {"preview_attach",
       {{"timeUs", 0}},
       "invalid args `rect` for command `preview_attach`: command preview_attach missing required "
       "key rect"},
      {"preview_attach",
       {{"rect", {{"x", 0}, {"y", 0}, {"width", 10}}}, {"timeUs", 0}},
       "invalid args `rect` for command `preview_attach`: missing field `height`"},
      {"preview_attach",
       {{"rect", {{"x", 0}, {"y", 0}, {"width", "wide"}, {"height", 1}}}, {"timeUs", 0}},
       "invalid args `rect` for command `preview_attach`: invalid type: string \"wide\", expected "
       "f64"},
      {"preview_attach",
       {{"rect", {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}}},
        {"maxSize", {1, 2, 3}},
        {"timeUs", 0}},
       "invalid args `maxSize` for command `preview_attach`: invalid length 3, expected fewer "
       "elements in array"},
      {"preview_loop_span",
       {{"span", {{"start", 0}, {"end", 1.5}, {"last", 0}}}},
       "invalid args `span` for command `preview_loop_span`: invalid type: floating point `1.5`, "
       "expected i64"},
      {"preview_set_quality",
       {{"quality", "tiny"}},
       "invalid args `quality` for command `preview_set_quality`: unknown variant `tiny`, expected "
       "one of `auto`, `full`, `half`, `quarter`"},
      {"preview_ghosts",
       {{"ghosts", {{"clip", "00000000-0000-4000-8000-000000000001"}}}},
       "invalid args `ghosts` for command `preview_ghosts`: missing field `keys`"},
      {"preview_caption_sample",
       {{"sample", {{"text", "hi"}}}},
       "invalid args `sample` for command `preview_caption_sample`: missing field `time_us`"},
  };
  for (const Row& r : rows) {
    const auto reply = t.call(r.command, r.args);
    EXPECT_FALSE(reply.ok) << r.command << " " << r.args.dump();
    EXPECT_EQ(reply.value, json(r.text)) << r.args.dump();
  }
  // Negative times, an end before the start and extra keys all read.
  EXPECT_EQ(
      t.ok("preview_loop_span", {{"span", {{"start", -5}, {"end", -9}, {"last", 0}, {"x", 1}}}}),
      json(nullptr));
  EXPECT_EQ(t.ok("preview_ghosts",
                 {{"ghosts",
                   {{"clip", "00000000-0000-4000-8000-000000000001"}, {"keys", json::array()}}}}),
            json(nullptr));
}

TEST(PreviewSize, RenderSizeFollowsTheWindowAndSnapsToFractions) {
  struct Row {
    records::StageRect rect;
    double scale;
    std::optional<std::array<std::uint32_t, 2>> max;
    std::uint32_t w, h;
  };
  const Row rows[] = {
      {{0, 0, 900, 500}, 2.0, std::array<std::uint32_t, 2>{1280, 720}, 1280, 711},
      {{0, 0, 640, 360}, 1.5, std::array<std::uint32_t, 2>{1920, 1080}, 960, 540},
      {{0, 0, 400, 300}, 1.0, std::array<std::uint32_t, 2>{1920, 1080}, 480, 360},
      {{0, 0, 0, 300}, 1.0, std::array<std::uint32_t, 2>{1920, 1080}, 1, 1080},
      {{0, 0, 0, 300}, 1.0, std::nullopt, 1, 300},
      {{0, 0, 801.4, 450.5}, 1.0, std::nullopt, 801, 451},
  };
  for (const Row& r : rows)
    EXPECT_EQ(preview::preview_render_size(r.rect, r.scale, r.max), std::make_pair(r.w, r.h))
        << r.rect.width << "x" << r.rect.height << " at " << r.scale;
}

TEST_F(Preview, PlaysSeeksFollowsEditsAndDetachesCleanly) {
  make_project();
  // The smallest frames the stream makes of a 1280x720 limit; every picture is checked against
  // one still renderer of that size.
  prepare_still(320, 180);
  t.ok("preview_attach", {{"rect", {{"x", 0}, {"y", 0}, {"width", 320}, {"height", 180}}},
                          {"maxSize", {1280, 720}},
                          {"timeUs", 0}});
  auto first = first_frame();
  ASSERT_TRUE(first) << "no first frame";
  EXPECT_GE(first->sequence, 1u);
  EXPECT_EQ(first->time_us, 0);
  EXPECT_EQ(decode(first->jpeg).width, 320u);
  expect_matches_still(*first, "the first frame");

  // Play until the frames pass 2 s: the sequence and the frame times rise, "preview:time"
  // events come. A loaded machine drops frames, so only a few are asked for.
  t.ok("preview_play", {{"playing", true}});
  std::vector<Polled> frames;
  std::uint64_t after = first->sequence;
  const auto until = Clock::now() + 60s;
  while (Clock::now() < until && (frames.empty() || frames.back().time_us <= 2000000))
    if (auto p = poll(after)) {
      after = p->sequence;
      frames.push_back(std::move(*p));
    }
  t.ok("preview_play", {{"playing", false}});
  ASSERT_GE(frames.size(), 4u);
  for (std::size_t i = 1; i < frames.size(); ++i) {
    EXPECT_GT(frames[i].sequence, frames[i - 1].sequence);
    EXPECT_GT(frames[i].time_us, frames[i - 1].time_us);
  }
  EXPECT_GT(frames.back().time_us, 2000000);
  for (std::size_t i = 0; i < frames.size(); i += std::max<std::size_t>(1, frames.size() / 3))
    expect_matches_still(frames[i], "playing");
  std::size_t times = 0;
  for (const auto& e : t.shell.events())
    if (e.name == "preview:time") ++times;
  EXPECT_GE(times, frames.size() / 2);

  // Paused, a seek brings that moment.
  t.ok("preview_seek", {{"timeUs", 2500000}});
  auto sought = frame_at(after, 2500000);
  ASSERT_TRUE(sought);
  expect_matches_still(*sought, "after the seek");

  // An edit in the page changes the next frame.
  ASSERT_FALSE(poll(sought->sequence)) << "the stream still draws without a change";
  t.ok("command_execute",
       {{"call", {{"command", "project_set_background"}, {"args", {{"color", "#e0c020"}}}}}});
  auto edited = frame_at(sought->sequence, 2500000);
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->time_us, 2500000);
  EXPECT_LT(psnr(decode(edited->jpeg).pixels, decode(sought->jpeg).pixels), 25.0);
  expect_matches_still(*edited, "after the edit");

  // Half quality: the scale says so and the next frames are half as wide.
  t.ok("preview_attach", {{"rect", {{"x", 0}, {"y", 0}, {"width", 640}, {"height", 360}}},
                          {"maxSize", {1280, 720}},
                          {"timeUs", 0}});
  t.ok("preview_set_quality", {{"quality", "half"}});
  EXPECT_EQ(t.ok("preview_scale"), json(0.5));
  t.ok("preview_seek", {{"timeUs", 1000000}});
  // A new size may make a new renderer, whose first frame waits for its pipelines as the very
  // first frame does.
  auto half = frame_at(edited->sequence, 1000000, kFirstFrameWait);
  ASSERT_TRUE(half);
  const auto half_picture = decode(half->jpeg);
  EXPECT_EQ(half_picture.width, 320u);
  EXPECT_EQ(half_picture.height, 180u);
  expect_matches_still(*half, "at half quality");
  const json stats = t.ok("preview_stats");
  EXPECT_GE(stats["frames"].get<std::uint64_t>(), frames.size());

  EXPECT_EQ(t.ok("preview_detach"), json(nullptr));
  // (The GPU's own workers take the name of the thread that first used the device, so the
  // preview's threads are counted by the preview itself.)
  EXPECT_EQ(qm_engine::preview::preview_threads_running(), 0);
  auto after_detach = t.call("preview_frame", {{"after", 0}});
  ASSERT_TRUE(after_detach.bytes);
  EXPECT_TRUE(after_detach.bytes->bytes.empty());

  // A new attach starts a new stream from sequence 1.
  t.ok("preview_attach",
       {{"rect", {{"x", 0}, {"y", 0}, {"width", 320}, {"height", 180}}}, {"timeUs", 0}});
  auto again = first_frame();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->sequence, 1u);
}

TEST_F(Preview, LoopSpanKeepsPlaybackInside) {
  make_project();
  t.ok("preview_attach",
       {{"rect", {{"x", 0}, {"y", 0}, {"width", 160}, {"height", 90}}}, {"timeUs", 0}});
  ASSERT_TRUE(first_frame());
  t.ok("preview_loop_span", {{"span", {{"start", 1000000}, {"end", 1400000}, {"last", 0}}}});
  t.ok("preview_seek", {{"timeUs", 1000000}});
  t.ok("preview_play", {{"playing", true}});
  // Played until the times wrap back twice (a loaded machine shows fewer frames a pass).
  std::vector<std::int64_t> times;
  std::uint64_t after = 0;
  int wraps = 0;
  const auto until = Clock::now() + 60s;
  while (Clock::now() < until && wraps < 2)
    if (auto p = poll(after)) {
      after = p->sequence;
      if (!times.empty() && p->time_us < times.back()) ++wraps;
      times.push_back(p->time_us);
    }
  t.ok("preview_play", {{"playing", false}});
  EXPECT_EQ(wraps, 2);
  // The first frame may still be the one drawn before the seek.
  for (std::size_t i = 1; i < times.size(); ++i) {
    EXPECT_GE(times[i], 1000000);
    EXPECT_LT(times[i], 1400000);
  }
}

}  // namespace
}  // namespace qm_desktop
