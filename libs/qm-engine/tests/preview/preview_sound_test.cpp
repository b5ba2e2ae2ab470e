// The preview's sound through ALSA: the device is a file (ALSA's file plugin over its null one,
// set up by an .asoundrc of the test's own), so the recorded sound can be checked against the
// frames the stream showed at the same clock time, also when drawing is slowed on purpose.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "audio/audio_test_media.hpp"
#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "preview/preview_test_support.hpp"
#include "qm/engine/preview/stream.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::preview {
namespace {

using namespace std::chrono_literals;
using namespace qm_engine::scene::testing;
namespace fs = std::filesystem;
namespace tools = qm_engine::encode::testing;
namespace media_files = qm_engine::audio::test_media;

// The default device becomes a raw f32 file; alsa-lib reads ~/.asoundrc on its first open.
fs::path record_default_device(const fs::path& dir) {
  const fs::path raw = dir / "heard.raw";
  std::ofstream(dir / ".asoundrc") << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \""
                                   << raw.native() << "\"\n  format \"raw\"\n}\n";
  setenv("HOME", dir.c_str(), 1);
  return raw;
}

// Draws as the engine does, then waits.
struct SlowMaker final : FrameMaker {
  std::unique_ptr<FrameMaker> inner;
  int delay_ms = 0;
  std::expected<std::vector<std::uint8_t>, std::string> render_jpeg(const Project& p,
                                                                  std::int64_t t) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    return inner->render_jpeg(p, t);
  }
};

constexpr std::int64_t kFlash = 2000000;
constexpr double kFrame = 1.0 / 30;

class PreviewSound : public gpu::testing::LavapipeTest {};

TEST_F(PreviewSound, SoundOnsetAndFlashAgreeAndSlowFramesLeaveNoGap) {
  struct Row {
    int delay_ms;
    const char* what;
  };
  // One device for the whole test: alsa-lib reads its configuration once per process.
  const fs::path dir = tools::scratch_dir();
  const fs::path raw = record_default_device(dir);
  for (const Row row : {Row{0, "drawing at speed"}, Row{120, "drawing slowed"}}) {
    SCOPED_TRACE(row.what);
    const fs::path tone = dir / "tone.wav";
    std::string err;
    ASSERT_TRUE(media_files::ffmpeg({"-f", "lavfi", "-i", "sine=f=1000:r=48000:d=2", "-af", "volume=0.5",
                                     "-ac", "2", "-c:a", "pcm_f32le", tone.native()},
                                    &err))
        << err;

    // A white flash and a tone, both from 2.000 s, over the dark canvas.
    Project p = qm_core::model::project::new_project("sync");
    p.background = "#000000";
    auto& flash = add_shape(p, "#ffffff", 0, qm_core::Time{kFlash}, ms(2000));
    (void)flash;
    qm_core::model::media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = tone.native();
    m.kind = qm_core::model::media::MediaKind::audio;
    m.duration = ms(2000);
    m.has_audio = true;
    p.media.push_back(m);
    auto c = clip::Clip::make(clip::ClipKind::Music, clip::TrackKind::Music, qm_core::Time{kFlash}, ms(2000));
    c.media_id = m.id;
    p.timeline.clips.push_back(c);

    StreamOptions o;
    o.width = 160;
    o.height = 90;
    o.start_us = 1500000;
    o.make_frames = [delay = row.delay_ms](std::uint32_t w, std::uint32_t h)
        -> std::expected<std::unique_ptr<FrameMaker>, std::string> {
      auto inner = engine_frame_maker()(w, h);
      if (!inner) return std::unexpected(inner.error());
      auto slow = std::make_unique<SlowMaker>();
      slow->inner = std::move(*inner);
      slow->delay_ms = delay;
      return slow;
    };
    std::vector<Frame> frames;
    {
      PreviewStream stream(std::move(o));
      stream.send(SetProject{std::make_shared<const Project>(p)});
      // Both pictures drawn once first: lavapipe compiles its pipelines on the first draws.
      warm_up(stream, {2500000, 1500000});
      stream.send(Play{true});
      frames = testing::collect(*stream.latest(), 1300ms);
      stream.send(Play{false});
      const auto stats = stream.stats();
      if (row.delay_ms > 0) {
        EXPECT_LT(frames.size(), 15u) << "slow frames are dropped";
      }
      (void)stats;
    }

    const auto heard = media_files::read_f32(raw);
    ASSERT_GT(heard.size(), 48000u) << "the device got less than half a second";
    // The mix sets the tone's level; its onset is where it first reaches a quarter of its peak.
    float loudest = 0;
    for (float v : heard) loudest = std::max(loudest, std::abs(v));
    ASSERT_GT(loudest, 0.01f) << "the tone was not heard";
    std::size_t onset = heard.size();
    for (std::size_t i = 0; i < heard.size(); i += 2)
      if (std::abs(heard[i]) > loudest / 4) {
        onset = i / 2;
        break;
      }
    ASSERT_LT(onset, heard.size() / 2);
    const double onset_s = 1.5 + static_cast<double>(onset) / 48000.0;
    EXPECT_NEAR(onset_s, 2.0, kFrame);

    // No gap from the onset to the end of what was played: a 1 kHz tone is never near zero
    // for a millisecond.
    std::size_t quiet = 0, longest = 0;
    for (std::size_t i = onset * 2; i < heard.size(); i += 2) {
      quiet = std::abs(heard[i]) < loudest / 25 ? quiet + 1 : 0;
      longest = std::max(longest, quiet);
    }
    EXPECT_LT(longest, 24u);

    // The frame shown at each clock time agrees with the sound within one frame.
    ASSERT_GE(frames.size(), 3u);
    bool saw_flash = false, saw_dark = false;
    for (const auto& f : frames) {
      const double t = static_cast<double>(f.time_us) / 1e6;
      const bool white = testing::decode_jpeg(f.jpeg).mean() > 60;
      if (t >= onset_s + kFrame) {
        EXPECT_TRUE(white) << "at " << t;
      }
      if (t < onset_s - kFrame) {
        EXPECT_FALSE(white) << "at " << t;
      }
      saw_flash |= white;
      saw_dark |= !white;
    }
    EXPECT_TRUE(saw_flash);
    EXPECT_TRUE(saw_dark);
  }
}

}  // namespace
}  // namespace qm_engine::preview
