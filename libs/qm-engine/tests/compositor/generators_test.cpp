// Procedural generator layers: every kind draws a non-empty picture on lavapipe that is the
// same for the same inputs and moves with time and seed; the three sound-reactive kinds follow
// the level of an ffmpeg-made tone (checked against ffmpeg's own per-window peak) and stand
// still in silence; a layer with numbers that aren't numbers is skipped.

#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <regex>
#include <set>

#include "compositor/references.hpp"
#include "generators/audio_levels.hpp"
#include "generators/generators.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/caches/caches.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/export/project_source.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::generators {
namespace {

namespace ref = compositor::testing;
namespace clip = qm_core::model::clip;
namespace media = qm_core::model::media;
using draw_list::Scene;
using qm_core::Time;
using qm_core::model::project::Project;
constexpr std::uint32_t W = 640, H = 360;

GeneratorInput input(std::uint8_t kind, float time, std::uint32_t seed) {
  GeneratorInput in;
  in.kind = kind;
  in.box = {40, 30, 560, 300};
  in.main = {0.95f, 0.8f, 0.2f};
  in.accent = {0.2f, 0.6f, 1.0f};
  in.time = time;
  in.seed = seed;
  in.progress = time / 2;
  return in;
}

std::vector<draw_list::Shape> quads(const GeneratorInput& in) {
  Scene s;
  render_generator(in, s);
  return s.quads;
}

class Generators : public gpu::testing::LavapipeTest, public ::testing::WithParamInterface<int> {};

TEST_P(Generators, DrawSomethingTheSameForTheSameInputsAndMoveWithTime) {
  const auto kind = std::uint8_t(GetParam());
  auto comp = compositor::Compositor::open(W, H);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  auto draw = [&](const GeneratorInput& in) {
    Scene s;
    render_generator(in, s);
    (*comp)->render(s);
    std::vector<std::uint8_t> out;
    EXPECT_TRUE((*comp)->read_rgba(out).has_value());
    return out;
  };
  auto changed = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); i += 4)
      n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    return n;
  };
  GeneratorInput nothing;
  nothing.kind = 255;
  const auto empty = draw(nothing);
  for (const std::uint32_t seed : {1u, 977u}) {
    SCOPED_TRACE(fmt::format("seed {}", seed));
    const auto a = draw(input(kind, 0.4f, seed));
    const auto b = draw(input(kind, 0.9f, seed));
    EXPECT_GT(changed(a, empty), 150u);
    EXPECT_GT(changed(b, empty), 150u);
    EXPECT_GT(changed(a, b), 20u);
    EXPECT_EQ(changed(a, draw(input(kind, 0.4f, seed))), 0u);
    EXPECT_EQ(quads(input(kind, 0.4f, seed)), quads(input(kind, 0.4f, seed)));
  }
}
INSTANTIATE_TEST_SUITE_P(EveryKind, Generators, ::testing::Range<int>(0, kGeneratorKinds));

// The kinds that draw random elements move them with the seed; the others ignore it.
TEST(GeneratorQuads, SeedsMoveRandomElementsOnly) {
  const std::set<int> seeded = {0, 4, 6, 10, 11, 14, 15, 16, 17, 20, 27, 28, 29, 30};
  for (std::uint8_t kind = 0; kind < kGeneratorKinds; ++kind) {
    SCOPED_TRACE(int(kind));
    const auto a = quads(input(kind, 0.7f, 1)), b = quads(input(kind, 0.7f, 2));
    if (seeded.contains(kind))
      EXPECT_NE(a, b);
    else
      EXPECT_EQ(a, b);
  }
}

TEST(GeneratorQuads, NamedCasesHold) {
  // Burst: all at the centre with full alpha at time 0; nothing once the longest life is over.
  const auto start = quads(input(4, 0, 3));
  ASSERT_FALSE(start.empty());
  for (const auto& q : start) {
    EXPECT_NEAR(q.rect.x + q.rect.z / 2, 320, 1e-3);
    EXPECT_NEAR(q.rect.y + q.rect.w / 2, 180, 1e-3);
    EXPECT_FLOAT_EQ(q.fill.w, 1);
  }
  EXPECT_TRUE(quads(input(4, 2.3f, 3)).empty());
  // The light sweep rests for 1.3 s of every 2.4.
  EXPECT_EQ(quads(input(26, 0.5f, 0)).size(), 1u);
  EXPECT_TRUE(quads(input(26, 1.2f, 0)).empty());
  // Empty chart values: the built-in data; values outside 0..1 are clamped.
  auto at = [](std::uint8_t kind, std::vector<float> values) {
    auto in = input(kind, 5, 0);
    in.values = std::move(values);
    return quads(in);
  };
  EXPECT_EQ(at(21, {}).size(), 6u);
  const auto clamped = at(21, {-1, 2});
  ASSERT_EQ(clamped.size(), 1u);  // the bar at 0 is under half a pixel
  EXPECT_FLOAT_EQ(clamped[0].rect.w, 300);
  EXPECT_EQ(at(22, {0.5f}).size(), 3u);  // only the guides
  EXPECT_EQ(at(22, {}).size(), 3u + 7u + 2u);
  ASSERT_EQ(at(23, {}).size(), 2u);
  EXPECT_NEAR(at(23, {}).back().extra.z, 0.72f, 1e-3);
  // Reveal 0 draws nothing for the kinds that build up with it, the grain stays.
  for (const std::uint8_t kind : {0, 1, 2, 6, 10, 11, 13, 16, 17, 20}) {
    auto in = input(kind, 1, 0);
    in.reveal = 0;
    EXPECT_TRUE(quads(in).empty()) << int(kind);
  }
  auto grain = input(27, 1, 0);
  grain.reveal = 0;
  EXPECT_EQ(quads(grain).size(), 900u);
}

TEST(GeneratorQuads, HugeDensitiesAndSliversStayBounded) {
  for (std::uint8_t kind = 0; kind < kGeneratorKinds; ++kind) {
    SCOPED_TRACE(int(kind));
    auto in = input(kind, 1, 0);
    in.density = 1e9f;
    EXPECT_LE(quads(in).size(), compositor::kMaxQuads);
    in.density = NAN;
    quads(in);  // the kind's smallest count
    in.density = 1;
    in.box = {0, 0, 0.001f, 5000};
    EXPECT_LE(quads(in).size(), compositor::kMaxQuads);
    in.box = {0, 0, 0, 0};
    quads(in);
  }
}

// The audio kinds: a tone that grows over one second, then three seconds of silence.
class SoundLevels : public ::testing::Test {
 protected:
  void SetUp() override {
    audio_levels::cache_clear();
    dir = ref::work_dir();
    tone = (dir / "tone.wav").string();
    ASSERT_TRUE(
        ref::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                  "aevalsrc=(0.1+0.8*t)*sin(2*PI*440*t)*lt(t\\,1):s=48000:d=4", "-ac", "2", tone}));
  }
  void TearDown() override { audio_levels::cache_clear(); }

  // ffmpeg's peak of each 2400-sample window, 0-1.
  std::vector<double> ffmpeg_peaks() const {
    const auto out = dir / "peaks.txt";
    EXPECT_TRUE(ref::run({"ffmpeg", "-v", "error", "-i", tone, "-af",
                          "asetnsamples=n=2400:p=0,astats=metadata=1:reset=1,ametadata=print:key="
                          "lavfi.astats.Overall.Peak_level:file=" +
                              out.string(),
                          "-f", "null", "-"}));
    std::ifstream in(out);
    std::vector<double> peaks;
    const std::regex line("Peak_level=(-?[0-9.]+|-inf)");
    for (std::string s; std::getline(in, s);) {
      std::smatch m;
      if (std::regex_search(s, m, line))
        peaks.push_back(m[1] == "-inf" ? 0.0 : std::pow(10.0, std::stod(m[1]) / 20));
    }
    return peaks;
  }

  Project project(std::uint8_t kind) {
    Project p = qm_core::model::project::new_project("t");
    media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = tone;
    m.kind = media::MediaKind::audio;
    m.duration = Time::from_secs(4);
    m.has_audio = true;
    auto voice = clip::Clip::make(clip::ClipKind::MicrophoneAudio, clip::TrackKind::Microphone,
                                  Time{}, Time::from_secs(4));
    voice.media_id = m.id;
    p.media.push_back(std::move(m));
    p.timeline.clips.push_back(std::move(voice));
    auto gen = clip::Clip::make(clip::ClipKind::Effect, clip::TrackKind::Effects, Time{},
                                Time::from_secs(4));
    clip::GeneratorContent g;
    g.generator = clip::GeneratorKind(kind);
    g.color = "#FFFFFF";
    gen.content = clip::ClipContent{g};
    p.timeline.clips.push_back(std::move(gen));
    return p;
  }

  std::filesystem::path dir;
  std::string tone;
};

TEST_F(SoundLevels, LevelTrackMatchesFfmpegPeaks) {
  const auto entry = audio_levels::levels_for(tone, 4.0);
  const auto* track = std::get_if<audio_levels::LevelTrack>(&entry);
  ASSERT_TRUE(track && *track);
  ASSERT_EQ((*track)->size(), 80u);
  const auto peaks = ffmpeg_peaks();
  ASSERT_GE(peaks.size(), 80u);
  EXPECT_GT(peaks[18], 2 * peaks[2]);  // the tone grows
  for (std::size_t i = 0; i < 80; ++i)
    EXPECT_NEAR((**track)[i], peaks[i] * 255, 2.0) << "window " << i;
  // 3.01 s asks for 61 buckets; a file without sound gives no track.
  EXPECT_EQ(std::get<audio_levels::LevelTrack>(audio_levels::levels_for(tone, 3.01))->size(), 61u);
  EXPECT_TRUE(std::holds_alternative<audio_levels::Failed>(
      audio_levels::levels_for((dir / "none.wav").string(), 1)));
}

TEST_F(SoundLevels, MeterMovesWithTheToneAndStandsStillInSilence) {
  const Project p = project(kAudioMeter);
  const clip::Clip& gen = p.timeline.clips.back();
  // Not analysed yet: nothing this frame, the thread fills the cache.
  EXPECT_TRUE(
      audio_levels::generator_values(layers::FrameProject(p), gen, Time::from_ms(300), kAudioMeter)
          .empty());
  audio_levels::wait_for_background();
  const auto early =
      audio_levels::generator_values(layers::FrameProject(p), gen, Time::from_ms(300), kAudioMeter);
  const auto late =
      audio_levels::generator_values(layers::FrameProject(p), gen, Time::from_ms(900), kAudioMeter);
  ASSERT_EQ(early.size(), 24u);
  const auto peaks = ffmpeg_peaks();
  ASSERT_GE(peaks.size(), 80u);
  // Newest first, 50 ms apart: the windows at 0.3 s and 0.9 s, then further back.
  EXPECT_NEAR(early[0], peaks[6], 2.5 / 255);
  EXPECT_NEAR(early[4], peaks[2], 2.5 / 255);
  EXPECT_NEAR(late[0], peaks[18], 2.5 / 255);
  EXPECT_GT(late[0], early[0] + 0.2);

  auto bars = [&](Time t) {
    auto in = input(kAudioMeter, float(t.secs()), 0);
    in.values = audio_levels::generator_values(layers::FrameProject(p), gen, t, kAudioMeter);
    return quads(in);
  };
  EXPECT_NE(bars(Time::from_ms(300)), bars(Time::from_ms(900)));
  EXPECT_EQ(bars(Time::from_ms(2500)), bars(Time::from_ms(3500)));
  // The wave samples the whole clip: 240 values 1/60 s apart.
  const auto wave =
      audio_levels::generator_values(layers::FrameProject(p), gen, Time::from_ms(100), kAudioWave);
  ASSERT_EQ(wave.size(), 240u);
  EXPECT_NEAR(wave[30], peaks[10], 2.5 / 255);
  EXPECT_EQ(wave[200], 0);
}

// Opening a project's frames for export fills the level tracks before the first frame, in the
// export's own caches: its first frame is the frame of a renderer holding the track, not the
// fallback a renderer draws while its level thread works.
TEST_F(SoundLevels, ExportFramesOpenWithLevelsReady) {
  // Opening the frames makes a device: on lavapipe, pinned so its one-time allocations stay named.
  gpu::testing::pin_lavapipe();
  Project p = project(kAudioWave);
  qm_engine::export_::ProjectFrames frames(p);
  ASSERT_TRUE(frames.open({64, 64}));
  EXPECT_FALSE(audio_levels::cache_lookup(tone)) << "the process's own caches are not the export's";
  qm_engine::export_::FramePicture exported;
  ASSERT_TRUE(frames.render(300'000, qm_engine::export_::FrameForm::rgba, exported));

  auto ready = qm_engine::export_::FrameRenderer::create(64, 64);
  auto early = qm_engine::export_::FrameRenderer::create(64, 64);
  ASSERT_TRUE(ready && early);
  {
    const caches::Bound bound(ready->caches());
    audio_levels::prewarm(p);
  }
  ready->set_background_left_out(true);
  early->set_background_left_out(true);
  const auto with_track = ready->render_rgba(p, 300'000);
  const auto fallback = early->render_rgba(p, 300'000);
  ASSERT_TRUE(with_track && fallback);
  EXPECT_EQ(exported.rgba, *with_track);
  EXPECT_NE(exported.rgba, *fallback);
}

// A level thread writes to the caches that started it, whatever its own thread has bound: the
// owner sees the track, the process and another owner don't; an owner ending while its thread
// works stops it.
TEST_F(SoundLevels, ALevelThreadFillsTheCachesThatStartedIt) {
  const Project p = project(kAudioMeter);
  const clip::Clip& gen = p.timeline.clips.back();
  caches::Caches mine, other;
  {
    const caches::Bound bound(mine);
    EXPECT_TRUE(audio_levels::generator_values(layers::FrameProject(p), gen, Time::from_ms(300),
                                               kAudioMeter)
                    .empty());
    audio_levels::wait_for_background();
    const auto entry = audio_levels::cache_lookup(tone);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(std::holds_alternative<audio_levels::LevelTrack>(*entry));
    EXPECT_EQ(audio_levels::generator_values(layers::FrameProject(p), gen, Time::from_ms(300),
                                             kAudioMeter)
                  .size(),
              24u);
  }
  EXPECT_FALSE(audio_levels::cache_lookup(tone));
  {
    const caches::Bound bound(other);
    EXPECT_FALSE(audio_levels::cache_lookup(tone));
  }
  {
    caches::Caches short_lived;
    const caches::Bound bound(short_lived);
    EXPECT_TRUE(audio_levels::generator_values(layers::FrameProject(p), gen, Time::from_ms(300),
                                               kAudioMeter)
                    .empty());
  }  // stopped and joined here
  EXPECT_FALSE(audio_levels::cache_lookup(tone));
}

TEST_F(SoundLevels, ExportPrewarmAndVoicePriority) {
  Project p = project(kAudioRing);
  audio_levels::prewarm(p);
  EXPECT_TRUE(audio_levels::cache_lookup(tone));
  // A camera clip with sound under the microphone loses to it; alone it is the voice.
  media::MediaRef cam;
  cam.id = qm_core::MediaId::random();
  cam.path = "/cam.mp4";
  cam.has_audio = true;
  auto c = clip::Clip::make(clip::ClipKind::CameraVideo, clip::TrackKind::Camera, Time{},
                            Time::from_secs(6));
  c.media_id = cam.id;
  p.media.push_back(cam);
  p.timeline.clips.insert(p.timeline.clips.begin(), c);
  EXPECT_EQ(audio_levels::voice_source_at(layers::FrameProject(p), Time::from_ms(500))->path, tone);
  EXPECT_EQ(audio_levels::voice_source_at(layers::FrameProject(p), Time::from_ms(4500))->path,
            "/cam.mp4");
  EXPECT_FALSE(audio_levels::voice_source_at(layers::FrameProject(p), Time::from_secs(6)));
}

TEST(LevelsCache, SeventeenthPathForgetsTheFirst) {
  audio_levels::cache_clear();
  for (int i = 0; i < 17; ++i)
    audio_levels::cache_insert(fmt::format("/m{}.wav", i), audio_levels::Failed{});
  EXPECT_FALSE(audio_levels::cache_lookup("/m0.wav"));
  EXPECT_TRUE(audio_levels::cache_lookup("/m1.wav"));
  EXPECT_TRUE(audio_levels::cache_lookup("/m16.wav"));
  audio_levels::cache_clear();
}

// Through the frame scene: a generator clip draws quads; one with a value that isn't a number,
// or a speed that isn't, is left out of the frame.
TEST(GeneratorScene, GeneratorClipsDrawAndBadNumbersSkipTheLayer) {
  auto frame = [](std::vector<float> values, float speed) {
    Project p = qm_core::model::project::new_project("t");
    auto gen = clip::Clip::make(clip::ClipKind::Effect, clip::TrackKind::Effects, Time{},
                                Time::from_secs(2));
    clip::GeneratorContent g;
    g.generator = clip::GeneratorKind::bar_chart;
    g.color = "#FF0000";
    g.values = std::move(values);
    g.speed = speed;
    gen.content = clip::ClipContent{g};
    p.timeline.clips.push_back(std::move(gen));
    return scene::build_frame_scene(p, Time::from_ms(1500), W, H);
  };
  const auto drawn = frame({0.5f, 0.8f}, 1);
  ASSERT_EQ(drawn.scene.quads.size(), 2u);
  EXPECT_FLOAT_EQ(drawn.scene.quads[0].fill.x, 1);
  EXPECT_TRUE(frame({0.5f, NAN}, 1).scene.quads.empty());
  EXPECT_TRUE(frame({0.5f}, NAN).scene.quads.empty());
}

}  // namespace
}  // namespace qm_engine::generators
