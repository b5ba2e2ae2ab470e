// Denoised reading: a tone in white and in pink noise read through the denoiser comes out with
// a far better signal-to-noise ratio and its own level; the reading keeps sample positions.

#include "qm/engine/audio/denoise.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio/audio_test_media.hpp"
#include "audio/sample_steps.hpp"
#include "qm/engine/audio/reader.hpp"

namespace qm_engine::audio {
namespace {
namespace media = qm_engine::audio::test_media;
namespace fs = std::filesystem;

// noisy_tone writes the same frequency into its ffmpeg arguments as a plain 1000, so the two must
// change together.
constexpr double kToneHz = 1000;

// The least-squares fit of a sine at the tone's frequency to the left channel of [first, last):
// its power, and the power of everything else.
struct Split {
  // Mean squares per frame, so ranges of different lengths compare directly.
  double tone = 0, rest = 0;
  double snr_db() const { return 10 * std::log10(tone / rest); }
  double tone_db() const { return 10 * std::log10(tone); }
};
// Solves the two normal equations for a·cos + b·sin, which fits a tone of any phase. The cross
// term cs is kept, so the range need not hold whole periods. It must hold more than one frame, or
// det is 0.
Split split(const std::vector<float>& s, std::size_t first, std::size_t last) {
  double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0, xx = 0;
  for (std::size_t f = first; f < last; ++f) {
    const double w = 2 * M_PI * kToneHz * double(f) / 48000, c = std::cos(w), si = std::sin(w),
                 x = s[2 * f];
    cc += c * c;
    ss += si * si;
    cs += c * si;
    xc += x * c;
    xs += x * si;
    xx += x * x;
  }
  const double det = cc * ss - cs * cs;
  const double a = (xc * ss - xs * cs) / det, b = (xs * cc - xc * cs) / det;
  const double n = double(last - first);
  // The mean square of a·cos + b·sin, multiplied out over the sums already gathered.
  const double fit = (a * a * cc + b * b * ss + 2 * a * b * cs) / n;
  // What a least-squares fit leaves over is orthogonal to the fit, so the powers add up and the
  // rest is the total less the fit.
  return {fit, xx / n - fit};
}

fs::path noisy_tone(const fs::path& dir, const std::string& colour) {
  const fs::path file = dir / (colour + ".wav");
  std::string err;
  // The fixed seed gives the same noise on each run, and normalize=0 adds tone and noise at their
  // own levels rather than scaling them down.
  EXPECT_TRUE(
      media::ffmpeg({"-f", "lavfi", "-i", "sine=f=1000:r=48000:d=4", "-f", "lavfi", "-i",
                     "anoisesrc=color=" + colour + ":r=48000:a=0.08:d=4:seed=3", "-filter_complex",
                     "[0][1]amix=inputs=2:normalize=0,aformat=channel_layouts=stereo", "-c:a",
                     "pcm_f32le", file.string()},
                    &err))
      << err;
  return file;
}

std::vector<float> read_all(const fs::path& file, std::optional<float> denoise) {
  auto reader = AudioReader::open(file, Time{0});
  EXPECT_TRUE(reader.has_value());
  // The EXPECT above does not stop the function, so an unopened reader is turned away here;
  // callers then see an empty vector.
  if (!reader) return {};
  // Attached before the first read, so the whole file goes through the denoiser.
  if (denoise) reader->attach_denoiser(*denoise);
  std::vector<float> out;
  // 40 blocks of 4800 frames are 192000 frames, the full 4 s of the files made here.
  for (int i = 0; i < 40; ++i) {
    const auto block = reader->read_with_carry(4800);
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

// first and last count frames, not floats, and the scale is 32767 without rounding: 1e-4 becomes
// 3.2767. Frames 1 to 2 of channel 1 are −1 and 0, giving −32767 and 0.
TEST(Denoise, ChannelBlocksAreOneSideOfTheFramesInTheSixteenBitRange) {
  const std::vector<float> stereo{0.5f, -0.5f, 1, -1, 0.25f, 0, 1e-4f, -0.75f};
  struct Case {
    std::size_t first, last, channel;
    std::vector<float> values;
  };
  const Case cases[] = {
      {0, 4, 0, {16383.5f, 32767, 8191.75f, 3.2767f}},
      {0, 4, 1, {-16383.5f, -32767, 0, -24575.25f}},
      {1, 3, 1, {-32767, 0}},
      {2, 2, 0, {}},
  };
  for (const Case& c : cases) {
    const auto got = channel_block(stereo, c.first, c.last, c.channel);
    ASSERT_EQ(got.size(), c.values.size()) << c.first << ".." << c.last;
    for (std::size_t j = 0; j < got.size(); ++j)
      EXPECT_FLOAT_EQ(got[j], c.values[j]) << c.first << " " << j;
  }
}

TEST(Denoise, ToneInNoiseGainsTenDecibelsOfSnrAndKeepsItsLevel) {
  const fs::path dir = media::fresh_work_dir();
  for (const std::string colour : {"white", "pink"}) {
    const fs::path file = noisy_tone(dir, colour);
    const auto dry = read_all(file, std::nullopt), clean = read_all(file, 1.0f);
    ASSERT_EQ(dry.size(), clean.size());
    // Leaves out the first second and the last 0.1 s, so that neither the denoiser's start nor the
    // end of the file enters the measure.
    const std::size_t first = 48000, last = 4 * 48000 - 4800;
    const Split before = split(dry, first, last), after = split(clean, first, last);
    EXPECT_GE(after.snr_db() - before.snr_db(), 10.0)
        << colour << ": " << before.snr_db() << " dB to " << after.snr_db();
    // The ratio alone would not notice tone and noise being turned down together, so the tone's
    // level is held to 1 dB separately.
    EXPECT_NEAR(after.tone_db(), before.tone_db(), 1.0) << colour;
  }
}

TEST(Denoise, AmountZeroReadsWhatThePlainReadGives) {
  const fs::path dir = media::fresh_work_dir();
  const fs::path file = noisy_tone(dir, "white");
  // An amount of 0.0f still attaches a denoiser, while nullopt attaches none.
  const auto plain = read_all(file, std::nullopt), kept = read_all(file, 0.0f);
  ASSERT_EQ(plain.size(), kept.size());
  EXPECT_EQ(plain, kept) << "the lag is absorbed: sample n is still sample n";
}

// A voice with the same sound in both channels runs one suppressor for both; the channels come
// out sample for sample as two suppressors give them, before and after the channels part.
TEST(Denoise, SameChannelsReadExactlyAsTwoSuppressorsDo) {
  const fs::path dir = media::fresh_work_dir();
  const std::size_t n = 4 * 48000;
  std::uint32_t seed = 7;
  const auto noise = [&] {
    // Unsigned arithmetic wraps, which the generator relies on. The top 24 bits fit a float
    // exactly, so the values lie in [−0.5, 0.5).
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1u << 24) - 0.5f;
  };
  std::vector<float> a(n), b(n);
  for (std::size_t i = 0; i < n; ++i) {
    a[i] = 0.3f * float(std::sin(2 * M_PI * kToneHz * double(i) / 48000)) + 0.05f * noise();
    b[i] = 0.05f * noise();
  }
  const auto stereo = [&](const std::vector<float>& l, const std::vector<float>& r) {
    std::vector<float> out(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
      out[2 * i] = l[i];
      out[2 * i + 1] = r[i];
    }
    return out;
  };
  std::vector<float> parts = a;  // the same sound for two seconds, then another
  std::copy(b.begin() + long(n / 2), b.end(), parts.begin() + long(n / 2));
  // In joined.wav the channels are equal for 2 s and then part. The other two files differ from
  // their first frames and serve as references: apart.wav has a on its left, right.wav has parts
  // on its left. In the second half of right.wav both channels hold b.
  ASSERT_TRUE(media::write_wav_f32(dir / "joined.wav", stereo(a, parts)));
  ASSERT_TRUE(media::write_wav_f32(dir / "apart.wav", stereo(a, b)));
  ASSERT_TRUE(media::write_wav_f32(dir / "right.wav", stereo(parts, b)));
  const auto joined = read_all(dir / "joined.wav", 1.0f);
  const auto apart = read_all(dir / "apart.wav", 1.0f);
  const auto right = read_all(dir / "right.wav", 1.0f);
  ASSERT_EQ(joined.size(), apart.size());
  ASSERT_EQ(joined.size(), right.size());
  std::size_t left_differ = 0, right_differ = 0;
  for (std::size_t f = 0; f < joined.size() / 2; ++f) {
    // Compares bits, so even 0 and −0 count as different. Counting the differences gives one
    // failure with a total instead of one for each sample.
    left_differ += std::memcmp(&joined[2 * f], &apart[2 * f], sizeof(float)) != 0;
    // The reference for the right channel of joined.wav is the left channel of right.wav, hence 2f
    // + 1 against 2f.
    right_differ += std::memcmp(&joined[2 * f + 1], &right[2 * f], sizeof(float)) != 0;
  }
  EXPECT_EQ(left_differ, 0u);
  EXPECT_EQ(right_differ, 0u);
}

}  // namespace
}  // namespace qm_engine::audio
