// Speech samples, waveforms and 16-bit WAV files, checked against ffmpeg's own decode, its astats
// peaks and ffprobe's reading of the files written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "encode/media_tools.hpp"
#include "qm/engine/audio/speech.hpp"
#include "audio/sample_steps.hpp"

namespace qm_engine::audio {
namespace {

namespace fs = std::filesystem;
using encode::testing::probe;
using encode::testing::read_bytes;
using encode::testing::run;
using encode::testing::scratch_dir;
using encode::testing::stream_of;

bool ffmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"});
  return run(args).exit_code == 0;
}

std::vector<std::int16_t> read_s16(const fs::path& raw) {
  const std::string bytes = read_bytes(raw);
  std::vector<std::int16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

TEST(SpeechSamples, FollowFfmpegsSixteenKilohertzDecodeAndLoseTrailingSilence) {
  const fs::path dir = scratch_dir();
  // One second of a 100 Hz tone at half scale, then half a second of digital silence, stereo.
  const fs::path file = dir / "tone.wav";
  ASSERT_TRUE(
      ffmpeg({"-f", "lavfi", "-i", "sine=frequency=100:sample_rate=48000:duration=1", "-af",
              "volume=0.5,apad=pad_dur=0.5", "-ac", "2", "-c:a", "pcm_s16le", file.string()}));
  std::vector<double> reported;
  const auto samples = speech_samples(file, [&](double f) { reported.push_back(f); });
  ASSERT_TRUE(samples);
  // 48,000 stereo frames make 16,000 samples; the silence after them is gone. The last few
  // samples of the tone may round to 0 themselves, so the count may fall short by a handful.
  EXPECT_LE(samples->size(), 16000u);
  EXPECT_GE(samples->size(), 15990u);
  ASSERT_FALSE(reported.empty());
  for (std::size_t i = 1; i < reported.size(); ++i) EXPECT_GE(reported[i], reported[i - 1]);
  EXPECT_LE(reported.back(), 0.99);
  EXPECT_GT(reported.back(), 0.6);

  // ffmpeg's own 16 kHz mono decode of the same file: the same sound within a small difference
  // (the three-frame mean lags its resampler by a third of a sample).
  const fs::path raw = dir / "ref.s16";
  ASSERT_TRUE(
      ffmpeg({"-i", file.string(), "-ac", "1", "-ar", "16000", "-f", "s16le", raw.string()}));
  const auto ref = read_s16(raw);
  ASSERT_GE(ref.size(), samples->size());
  double sum = 0;
  for (std::size_t i = 0; i < samples->size(); ++i) {
    const double d = (static_cast<double>((*samples)[i]) - ref[i]) / 32768.0;
    sum += d * d;
  }
  EXPECT_LT(std::sqrt(sum / static_cast<double>(samples->size())), 0.015);
}

TEST(SpeechSamples, NoneForWhatCannotBeOpened) {
  const fs::path dir = scratch_dir();
  const fs::path text = dir / "not-sound.wav";
  std::ofstream(text) << "this is no sound file";
  EXPECT_FALSE(speech_samples(dir / "missing.wav"));
  EXPECT_FALSE(speech_samples(text));
  EXPECT_FALSE(waveform((dir / "missing.wav").string(), 8));
  EXPECT_FALSE(waveform("qm:no-such-sound", 8));
}

// ffmpeg's astats peak (dB, both channels together) of the stretch [from, to) seconds.
double astats_peak(const fs::path& file, double from, double to) {
  const auto r = run({"ffmpeg", "-hide_banner", "-nostats", "-i", file.string(), "-af",
                      "atrim=" + std::to_string(from) + ":" + std::to_string(to) +
                          ",astats=measure_perchannel=none",
                      "-f", "null", "-"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const auto at = r.err.rfind("Peak level dB: ");
  EXPECT_NE(at, std::string::npos) << r.err;
  return at == std::string::npos ? -200 : std::stod(r.err.substr(at + 15));
}

TEST(Waveform, EachBucketIsTheRootOfAstatsPeakForItsStretch) {
  const fs::path dir = scratch_dir();
  // Four half-second stretches of a 100 Hz tone at different levels, stereo at 48 kHz.
  const fs::path file = dir / "steps.wav";
  ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i",
                      "aevalsrc='if(lt(t,0.5),0.9,if(lt(t,1),0.25,if(lt(t,1.5),0.5,0.06)))*sin(2*"
                      "PI*100*t)':s=48000:d=2",
                      "-ac", "2", "-c:a", "pcm_s16le", file.string()}));
  std::vector<double> peaks;
  for (int i = 0; i < 4; ++i) peaks.push_back(astats_peak(file, 0.5 * i, 0.5 * (i + 1)));
  const auto levels = waveform(file.string(), 4);
  ASSERT_TRUE(levels);
  ASSERT_EQ(levels->size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const double expected = std::sqrt(std::pow(10.0, peaks[i] / 20.0)) * 255.0;
    EXPECT_NEAR((*levels)[i], expected, 2.0)
        << "bucket " << i << " astats peak " << peaks[i] << " dB";
  }
  // Asked for more buckets than the file has stretches of the same length: still exactly that many.
  const auto many = waveform(file.string(), 400);
  ASSERT_TRUE(many);
  EXPECT_EQ(many->size(), 400u);
  EXPECT_EQ(*waveform(file.string(), 0), std::vector<std::uint8_t>{});
}

TEST(Waveform, LevelsOfRuns) {
  struct Case {
    const char* what;
    std::vector<std::int16_t> samples;
    std::size_t buckets;
    std::vector<std::uint8_t> levels;
  };
  const std::vector<Case> cases = {
      {"full-scale square", {32767, -32768, 32767, -32768}, 2, {255, 255}},
      {"peak 8192 is half of the root", {0, 8192, -100, 0}, 1, {128}},
      {"more buckets than samples", {32767, 0, -8192}, 5, {255, 0, 128, 0, 0}},
      {"chunk rounds up, last run shorter", {0, 0, 8192, 32767, 0}, 2, {128, 255}},
      {"no samples", {}, 3, {0, 0, 0}},
      {"no buckets", {100, 200}, 0, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(waveform_levels(c.samples, c.buckets), c.levels) << c.what;
}

TEST(Waveform, PeaksAreOneByteAChunkTheLastChunkShorter) {
  // 1,000 samples in chunks of 300: a loud chunk (−32768), a peak of 8192, a silent chunk, and
  // the last 100 samples with a peak of 2048.
  std::vector<std::int16_t> samples(1000, 0);
  samples[17] = -32768;
  samples[450] = -8192;
  samples[999] = 2048;
  EXPECT_EQ(peaks(samples, 300), (std::vector<std::uint8_t>{255, 128, 0, 64}));
  struct Case {
    std::vector<std::int16_t> samples;
    std::size_t chunk;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      {{}, 4, {}},
      {{32767}, 1, {255}},
      {{-1, 1, 0}, 1, {1, 1, 0}},  // sqrt(1 / 32768) × 255 = 1.41
      {{0, 8192, 0, 0, 0}, 10, {128}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(peaks(c.samples, c.chunk), c.bytes) << c.samples.size() << " / " << c.chunk;
}

TEST(WavFiles, MonoFilesAndStereoHeadersAsFfprobeReadsThem) {
  const fs::path dir = scratch_dir();
  std::vector<std::int16_t> samples(1600);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] =
        static_cast<std::int16_t>(std::lround(20000.0 * std::sin(static_cast<double>(i) * 0.05)));
  const fs::path mono = dir / "mono.wav";
  ASSERT_TRUE(write_wav_mono16(mono, samples, 16000));
  const auto info = probe(mono);
  const auto* a = stream_of(info, "audio");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ((*a)["codec_name"], "pcm_s16le");
  EXPECT_EQ((*a)["channels"], 1);
  EXPECT_EQ((*a)["sample_rate"], "16000");
  EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), 0.1, 1e-6);
  const fs::path raw = dir / "mono.s16";
  ASSERT_TRUE(ffmpeg({"-i", mono.string(), "-f", "s16le", raw.string()}));
  EXPECT_EQ(read_s16(raw), samples);

  // No samples: the header alone, with sizes 36 and 0; an existing file is truncated.
  ASSERT_TRUE(write_wav_mono16(mono, {}, 16000));
  const std::string empty = read_bytes(mono);
  ASSERT_EQ(empty.size(), 44u);
  EXPECT_EQ(std::memcmp(empty.data() + 4, "\x24\0\0\0", 4), 0);
  EXPECT_EQ(std::memcmp(empty.data() + 40, "\0\0\0\0", 4), 0);

  // The stereo header in front of a quarter second of sound.
  const std::uint32_t data = 12000 * 4;
  const auto header = wav_header_stereo48(data);
  std::string bytes(reinterpret_cast<const char*>(header.data()), header.size());
  bytes.append(data, '\0');
  const fs::path stereo = dir / "stereo.wav";
  encode::testing::write_bytes(stereo, bytes);
  const auto sinfo = probe(stereo);
  const auto* s = stream_of(sinfo, "audio");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ((*s)["channels"], 2);
  EXPECT_EQ((*s)["sample_rate"], "48000");
  EXPECT_EQ((*s)["bits_per_sample"], 16);
  EXPECT_NEAR(std::stod(sinfo["format"]["duration"].get<std::string>()), 0.25, 1e-6);

  // A folder that isn't there: the system's error, not a success.
  const auto failed = write_wav_mono16(dir / "no-folder" / "x.wav", samples, 16000);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace qm_engine::audio
