#include <gtest/gtest.h>

#include <cmath>

#include "encode/audio_track.hpp"
#include "encode/ffmpeg_handles.hpp"
#include "encode/media_tools.hpp"
#include "encode/thread_names.hpp"
#include "encode/writer_fixture.hpp"

namespace qm_engine::encode {
namespace {

using namespace qm_engine::encode::testing;
namespace fs = std::filesystem;

struct Peaks {
  double sample_db = NAN;
  double true_db = NAN;
};

// Peaks of a file's sound as ffmpeg's own meter reads them.
Peaks measured_peaks(const fs::path& file) {
  const ChildResult r = run({"ffmpeg", "-hide_banner", "-nostats", "-i", file.native(), "-vn",
                             "-af", "ebur128=peak=sample+true", "-f", "null", "-"});
  Peaks p;
  const auto value_after = [&](const std::string& heading) -> double {
    const auto at = r.err.rfind(heading);
    if (at == std::string::npos) return NAN;
    const auto peak = r.err.find("Peak:", at);
    return peak == std::string::npos ? NAN : std::stod(r.err.substr(peak + 5));
  };
  p.sample_db = value_after("Sample peak:");
  p.true_db = value_after("True peak:");
  return p;
}

double seconds(const nlohmann::json& v) { return std::stod(v.get<std::string>()); }

VideoEncoderSettings with_sound(const fs::path& path) {
  VideoEncoderSettings s;
  s.path = path.native();
  s.width = 160;
  s.height = 120;
  s.fps = 30;
  s.quality = 50;
  s.codec = VideoCodec::Vp9;
  s.with_audio = true;
  return s;
}

TEST(AudioTrack, SoundGoesIntoWebmAsOpusAndMp4AsAac) {
  const fs::path dir = scratch_dir();
  struct Case {
    const char* file;
    const char* codec;
    double frame_seconds;  // one encoder frame
  };
  for (const Case& c :
       {Case{"sound.webm", "opus", 960.0 / 48000}, Case{"sound.mp4", "aac", 1024.0 / 48000}}) {
    const fs::path file = dir / c.file;
    WriteJob job = video_job(with_sound(file), 60);
    job.sound = stereo_sine(96000, 1000, 0.5f);  // two seconds at -6.02 dBFS
    fade_in(job.sound, 9600);
    auto done = write_file(job);
    ASSERT_TRUE(done) << c.file << ": " << to_text(done.error());
    ASSERT_TRUE(done->has_value());
    EXPECT_FALSE((*done)->measured);  // no guard passes

    const nlohmann::json info = probe(file);
    const nlohmann::json* a = stream_of(info, "audio");
    const nlohmann::json* v = stream_of(info, "video");
    ASSERT_TRUE(a && v) << info.dump();
    EXPECT_EQ((*v)["index"], 0);
    EXPECT_EQ((*a)["index"], 1);
    EXPECT_EQ((*a)["codec_name"], c.codec);
    EXPECT_EQ((*a)["sample_rate"], "48000");
    EXPECT_EQ((*a)["channels"], 2);
    if (std::string_view(c.codec) == "aac") {
      EXPECT_EQ((*a)["sample_fmt"], "fltp");
      EXPECT_NEAR(std::stod((*a)["bit_rate"].get<std::string>()), 192000, 192000 * 0.1);
      EXPECT_DOUBLE_EQ(seconds((*v)["duration"]), 2.0);
      EXPECT_NEAR(seconds((*a)["duration"]), seconds((*v)["duration"]), c.frame_seconds);
    }
    // WebM keeps durations for the whole file only: it ends with the longer track.
    EXPECT_NEAR(seconds(info["format"]["duration"]), 2.0, c.frame_seconds);

    const Peaks peaks = measured_peaks(file);
    EXPECT_NEAR(peaks.sample_db, -6.02, 0.3) << c.file;
  }
}

// Full-scale bursts overshoot after encoding; one guard pass keeps the decoded true peak under
// the ceiling, as ffmpeg's meter reads it.
TEST(AudioTrack, PeakGuardHoldsTheCeiling) {
  const fs::path dir = scratch_dir();
  std::vector<float> bursts = stereo_sine(3 * 48000, 997, 1.0f);
  // 0.3 s off, 0.3 s on. A full-scale start at the file's very first sample is left out: AAC's
  // first frame overshoots unlike any later one (about 1.3 dB more than its input), which the
  // guard's trial cannot predict.
  for (std::size_t i = 0; i < bursts.size() / 2; ++i)
    if ((i / 14400) % 2 == 0) bursts[2 * i] = bursts[2 * i + 1] = 0.0f;
  struct Case {
    std::uint32_t passes;
    bool under;
  };
  for (const Case c : {Case{1, true}, Case{0, false}}) {
    const fs::path file = dir / ("bursts-" + std::to_string(c.passes) + ".mp4");
    WriteJob job = video_job(with_sound(file), 90);
    job.sound = bursts;
    job.guard_passes = c.passes;
    job.ceiling_db = -1.0f;
    auto done = write_file(job);
    ASSERT_TRUE(done) << to_text(done.error());
    ASSERT_TRUE(done->has_value());
    const AudioTrackSummary& sum = **done;
    const Peaks peaks = measured_peaks(file);
    if (c.under) {
      EXPECT_LE(peaks.true_db, -1.0 + 0.3);
      EXPECT_TRUE(sum.measured);
      EXPECT_LE(sum.output_peak_db, -1.0 + 0.3);
      EXPECT_NEAR(sum.output_peak_db, peaks.sample_db, 0.3);
      EXPECT_GT(sum.probed_blocks, 0u);
      EXPECT_GT(sum.reduced_blocks, 0u);
      EXPECT_LT(sum.deepest_reduction_db, -1.6f);
    } else {
      EXPECT_GT(peaks.true_db, -1.0 + 0.3);
      EXPECT_FALSE(sum.measured);
      EXPECT_EQ(sum.probed_blocks, 0u);
    }
  }
}

// The track on its own in a Matroska sound file, whose stream counts milliseconds.
class BareTrack : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = scratch_dir() / "bare.mka";
    ASSERT_GE(avformat_alloc_output_context2(&out_, nullptr, nullptr, file_.c_str()), 0);
    ASSERT_GE(avio_open(&out_->pb, file_.c_str(), AVIO_FLAG_WRITE), 0);
  }
  void TearDown() override {
    if (out_) {
      avio_closep(&out_->pb);
      avformat_free_context(out_);
    }
  }
  AudioTrack open_track(std::uint32_t passes) {
    auto track = AudioTrack::add_stream(out_, true, SoundCodec::Aac);
    EXPECT_TRUE(track);
    if (!track) return AudioTrack();
    track->set_peak_guard(passes, -1.0f);
    EXPECT_GE(avformat_write_header(out_, nullptr), 0);
    track->header_written(out_);
    return std::move(*track);
  }
  nlohmann::json close_and_probe() {
    EXPECT_EQ(av_write_trailer(out_), 0);
    avio_closep(&out_->pb);
    return probe(file_, true);
  }
  fs::path file_;
  AVFormatContext* out_ = nullptr;
};

TEST_F(BareTrack, PacketsAreRescaledToTheStreamAndPaddedToWholeBlocks) {
  AudioTrack track = open_track(0);
  EXPECT_EQ(out_->streams[0]->time_base.den, 1000);
  const std::vector<float> sine = stereo_sine(10'000, 440, 0.25f);  // 9.77 blocks
  for (std::size_t at = 0; at < sine.size(); at += 2 * 777)
    ASSERT_TRUE(track.push_samples(
        std::span(sine).subspan(at, std::min<std::size_t>(2 * 777, sine.size() - at)), out_));
  auto sum = track.finish(out_);
  ASSERT_TRUE(sum) << to_text(sum.error());
  EXPECT_EQ(*sum, AudioTrackSummary{});
  EXPECT_EQ(track.thread_names(),
            (std::vector<std::string>{"qm-export-aac-blocks", "qm-export-aac"}));
  // Pushing after the end does nothing.
  EXPECT_TRUE(track.push_samples(sine, out_));

  const nlohmann::json info = close_and_probe();
  std::vector<std::int64_t> pts;
  for (const auto& p : info["packets"]) pts.push_back(p["pts"].get<std::int64_t>());
  ASSERT_EQ(pts.size(), 11u);  // ten blocks (the last padded) and the priming frame
  // Each packet of 1024 frames moves 21.333 ms on; every one rounds to the nearest millisecond.
  for (std::size_t i = 0; i < pts.size(); ++i)
    EXPECT_NEAR(double(pts[i] - pts[0]), double(i) * 1024 * 1000 / 48000, 1.0) << i;
}

TEST_F(BareTrack, GuardPassesRunTwoStagesEachAndAnEmptyTrackStillCloses) {
  AudioTrack track = open_track(1);
  // The stages start with the first samples (none here) and wait for more, each under its name
  // as the system shows it (15 bytes).
  ASSERT_TRUE(track.push_samples({}, out_));
  qm_engine::testing::until_named("qm-export-aac-b", 1);
  qm_engine::testing::until_named("qm-export-aac-p", 2);
  qm_engine::testing::until_named("qm-export-aac", 1);
  auto sum = track.finish(out_);  // nothing pushed
  ASSERT_TRUE(sum) << to_text(sum.error());
  EXPECT_TRUE(sum->measured);
  EXPECT_EQ(sum->output_peak_db, -120.0f);
  EXPECT_EQ(track.thread_names(),
            (std::vector<std::string>{"qm-export-aac-blocks", "qm-export-aac-probe",
                                      "qm-export-aac-probe", "qm-export-aac"}));
  const nlohmann::json info = close_and_probe();
  EXPECT_LE(info.value("packets", nlohmann::json::array()).size(),
            1u);  // only what the encoder gives at the end
}

}  // namespace
}  // namespace qm_engine::encode
