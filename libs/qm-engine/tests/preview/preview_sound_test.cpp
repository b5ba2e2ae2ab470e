// The preview's sound through ALSA: the device is a file (ALSA's file plugin over its null one,
// set up by an .asoundrc of the test's own). Each buffer the device asks for is also kept, so
// what the program heard and what reached the device (read by ffmpeg) can be set side by side,
// also when drawing is slowed on purpose; the frames shown are checked against the flash's
// moment. (How sound and picture line up in time is checked on a hand-moved clock, in the
// output's own tests: on a real device it is a matter of how late the device is.)

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "audio/audio_test_media.hpp"
#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "preview/preview_test_support.hpp"
#include "preview/recording_device.hpp"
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

// The silences ffmpeg's silencedetect finds in a raw stereo f32 file: (start, end) in seconds.
std::vector<std::pair<double, double>> silences(const fs::path& raw) {
  const auto r =
      tools::run({"ffmpeg", "-hide_banner", "-nostats", "-f", "f32le", "-ar", "48000", "-ac", "2",
                  "-i", raw.native(), "-af", "silencedetect=n=-40dB:d=0.001", "-f", "null", "-"});
  std::vector<std::pair<double, double>> out;
  std::size_t at = 0;
  while ((at = r.err.find("silence_start: ", at)) != std::string::npos) {
    const double start = std::stod(r.err.substr(at + 15));
    double end = 1e9;
    if (const auto e = r.err.find("silence_end: ", at); e != std::string::npos)
      end = std::stod(r.err.substr(e + 13));
    out.emplace_back(start, end);
    ++at;
  }
  return out;
}

// ffmpeg's astats peak level of a raw stereo f32 file, in dBFS.
double ffmpeg_peak_db(const fs::path& raw) {
  const auto r =
      tools::run({"ffmpeg", "-hide_banner", "-nostats", "-f", "f32le", "-ar", "48000", "-ac", "2",
                  "-i", raw.native(), "-af", "astats=measure_perchannel=none", "-f", "null", "-"});
  const auto at = r.err.rfind("Peak level dB: ");
  return at == std::string::npos ? -1000 : std::stod(r.err.substr(at + 15));
}

constexpr std::int64_t kFlash = 2000000;
constexpr double kFrame = 1.0 / 30;

class PreviewSound : public gpu::testing::LavapipeTest {};

TEST_F(PreviewSound, TheToneReachesTheDeviceWholeAndFramesKeepToTheFlash) {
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
    ASSERT_TRUE(media_files::ffmpeg({"-f", "lavfi", "-i", "sine=f=1000:r=48000:d=2", "-af",
                                     "volume=0.5", "-ac", "2", "-c:a", "pcm_f32le", tone.native()},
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
    auto c = clip::Clip::make(clip::ClipKind::Music, clip::TrackKind::Music, qm_core::Time{kFlash},
                              ms(2000));
    c.media_id = m.id;
    p.timeline.clips.push_back(c);

    auto heard = std::make_shared<testing::Heard>();
    auto host = std::make_shared<testing::RecordingHost>(heard, &alsa_host());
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
    o.make_sound = [host] { return AudioOut::start([host] { return AudioDevice::open(*host); }); };
    std::vector<Frame> frames;
    {
      PreviewStream stream(std::move(o));
      stream.send(SetProject{std::make_shared<const Project>(p)});
      // Both pictures drawn once first: lavapipe compiles its pipelines on the first draws.
      warm_up(stream, {2500000, 1500000});
      stream.send(Play{true});
      frames = testing::collect_until(*stream.latest(),
                                      [](const Frame& f) { return f.time_us >= 2800000; });
      stream.send(Play{false});
    }  // the stream, its sound thread and the device are gone: the file is complete

    const auto samples = heard->copy();
    ASSERT_GT(samples.size(), 48000u) << "the device got less than half a second";
    // The mix sets the tone's level; its onset is where it first reaches a quarter of its peak.
    float loudest = 0;
    for (float v : samples) loudest = std::max(loudest, std::abs(v));
    ASSERT_GT(loudest, 0.01f) << "the tone was not heard";
    std::size_t onset = samples.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < samples.size(); i += 2) {
      if (std::abs(samples[i]) > loudest / 4) {
        onset = std::min(onset, i / 2);
        last = i / 2;
      }
    }
    ASSERT_LT(onset, samples.size() / 2);
    // No gap from the onset to the last of the tone: a 1 kHz tone is never near zero for half a
    // millisecond.
    std::size_t quiet = 0, longest = 0;
    for (std::size_t i = onset * 2; i < last * 2; i += 2) {
      quiet = std::abs(samples[i]) < loudest / 25 ? quiet + 1 : 0;
      longest = std::max(longest, quiet);
    }
    EXPECT_LT(longest, 24u);
    EXPECT_GT(last - onset, 48000u / 2) << "the tone played on for half a second at least";

    // What reached the device, read by ffmpeg: the same sound, with no silence inside the tone.
    // (The file plugin writes in whole buffers: the last one may not have reached the file when
    // the device was dropped.)
    const auto on_file = media_files::read_f32(raw);
    ASSERT_GE(on_file.size(), 2 * (onset + 24000));
    const std::size_t in_both = std::min(on_file.size() / 2, last);
    for (std::size_t i = 2 * onset; i < 2 * in_both; i += 997)
      ASSERT_EQ(on_file[i], samples[i]) << i;
    const double onset_in_file = static_cast<double>(onset) / 48000;
    const double last_in_file = static_cast<double>(in_both) / 48000;
    for (const auto& [from, to] : silences(raw))
      EXPECT_FALSE(from > onset_in_file + 0.002 && from < last_in_file - 0.002)
          << "silence from " << from << " to " << to << " s inside the tone";
    EXPECT_NEAR(ffmpeg_peak_db(raw), 20 * std::log10(loudest), 0.1);

    // The frame shown at each clock time shows the flash from its moment on, within one frame.
    ASSERT_GE(frames.size(), 3u);
    ASSERT_GE(frames.back().time_us, 2800000) << "the play reached 2.8 s";
    const double onset_s = static_cast<double>(kFlash) / 1e6;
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
    // Slow frames are dropped: the next frame shows the clock as it stands when the last one is
    // done, at least a drawing's time on, not the next frame of the rate.
    if (row.delay_ms > 0) {
      for (std::size_t i = 1; i < frames.size(); ++i)
        if (frames[i - 1].time_us > 1500000) {
          EXPECT_GE(frames[i].time_us - frames[i - 1].time_us, 1000 * row.delay_ms)
              << "frame " << i << " at " << frames[i].time_us;
        }
    }
  }
}

}  // namespace
}  // namespace qm_engine::preview
