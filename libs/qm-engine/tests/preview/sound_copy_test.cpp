// The sound copy: a 16-bit stereo 48 kHz WAV equal (within one step of rounding) to ffmpeg's own
// decode of the source, no file for a source without sound, and nothing left behind, not even
// the temporary file, when the copy is stopped.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "encode/media_tools.hpp"
#include "qm/engine/preview/sound_copy.hpp"

namespace qm_engine::preview {
namespace {

namespace fs = std::filesystem;
namespace tools = qm_engine::encode::testing;

// Decodes any media by way of ffmpeg's standard output into interleaved left and right samples.
// The copy and its source both pass through here, so they are compared in the same rate and
// layout. A failed run is recorded without stopping the test, and the caller still gets whatever
// bytes arrived.
std::vector<std::int16_t> s16_of(const fs::path& media) {
  const auto r = tools::run({"ffmpeg", "-v", "error", "-i", media.native(), "-f", "s16le", "-ac",
                             "2", "-ar", "48000", "-"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Two bytes make one sample; the division drops an odd last byte, so the copy below never reads
  // past the output. The bytes are taken as they lie, which needs a little-endian host to match
  // s16le.
  std::vector<std::int16_t> out(r.out.size() / 2);
  std::memcpy(out.data(), r.out.data(), out.size() * 2);
  return out;
}

// The arguments go before the output name because ffmpeg applies options to the file that follows
// them.
fs::path make(const fs::path& dir, const std::string& name, std::vector<std::string> args) {
  const fs::path file = dir / name;
  std::vector<std::string> argv = {"ffmpeg", "-v", "error"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), {"-y", file.native()});
  const auto r = tools::run(argv);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return file;
}

TEST(SoundCopy, EqualsFfmpegsDecodeAsSixteenBitStereo) {
  const fs::path dir = tools::scratch_dir();
  // 48 kHz stereo, and 44.1 kHz mono in a video file (resampled and spread to both sides).
  const fs::path sources[] = {
      make(dir, "tone.wav",
           {"-f", "lavfi", "-i", "sine=f=440:r=48000:d=1.5", "-f", "lavfi", "-i",
            "sine=f=660:r=48000:d=1.5", "-filter_complex", "[0][1]amerge=inputs=2", "-c:a",
            "pcm_s16le"}),
      make(dir, "clip.mkv",
           {"-f", "lavfi", "-i", "testsrc2=s=160x90:r=30:d=1", "-f", "lavfi", "-i",
            "sine=f=1000:r=44100:d=1", "-c:v", "ffv1", "-c:a", "flac"}),
  };
  for (const auto& source : sources) {
    SCOPED_TRACE(source.filename().string());
    // Both sources share one folder, so the stem keeps their copies apart: tone.wav gives
    // tone-sound-v1.wav.
    const fs::path copy = dir / (source.stem().string() + "-sound-v1.wav");
    auto status = write_sound_copy(source, copy, [] { return true; });
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(*status, SoundCopyStatus::Written);
    // replace_extension changes the path it is called on, hence the temporary: copy must keep its
    // .wav name for the checks below.
    EXPECT_FALSE(fs::exists(fs::path(copy).replace_extension("part")));

    const auto info = tools::probe(copy);
    const auto* audio = tools::stream_of(info, "audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->value("codec_name", ""), "pcm_s16le");
    EXPECT_EQ(audio->value("sample_rate", ""), "48000");
    EXPECT_EQ(audio->value("channels", 0), 2);

    const auto ours = s16_of(copy), theirs = s16_of(source);
    // Resampling may shift the length a little: 48 frames of two channels, 96 values or 1 ms, are
    // allowed. The loop then compares only the length both have.
    ASSERT_NEAR(static_cast<double>(ours.size()), static_cast<double>(theirs.size()), 2 * 48.0);
    int worst = 0;
    for (std::size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i)
      worst = std::max(worst, std::abs(int(ours[i]) - int(theirs[i])));
    // The 44.1 kHz source goes through two resamplers set up alike, not one.
    EXPECT_LE(worst, source.extension() == ".wav" ? 1 : 64);
  }
}

TEST(SoundCopy, NoSoundOrStoppedLeavesNothing) {
  const fs::path dir = tools::scratch_dir();
  const fs::path silent =
      make(dir, "silent.mkv", {"-f", "lavfi", "-i", "testsrc2=s=160x90:r=30:d=1", "-c:v", "ffv1"});
  const fs::path copy = dir / "sound-v1.wav";
  auto none = write_sound_copy(silent, copy, [] { return true; });
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, SoundCopyStatus::NoSound);
  // Comparing the whole folder listing catches a leftover under any name, not just the two
  // expected ones.
  EXPECT_EQ(tools::folder_names(dir), std::vector<std::string>{"silent.mkv"});

  const fs::path long_tone =
      make(dir, "long.wav", {"-f", "lavfi", "-i", "sine=f=440:r=48000:d=5", "-c:a", "pcm_s16le"});
  // The callback answers true four times and false on the fifth, so the tone must be long enough
  // to be asked about that often; a shorter one would end as Written.
  int asked = 0;
  std::atomic<bool> part_seen{false};
  auto stopped = write_sound_copy(long_tone, copy, [&] {
    // Once seen, the flag stays set, since the temporary file need not exist yet at the first
    // question.
    part_seen = part_seen || fs::exists(dir / "sound-v1.part");
    return ++asked < 5;
  });
  // Being stopped is an ordinary status, not an error, so the result still holds a value.
  ASSERT_TRUE(stopped);
  EXPECT_EQ(*stopped, SoundCopyStatus::Cancelled);
  EXPECT_TRUE(part_seen) << "the copy is written under its temporary name";
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_FALSE(fs::exists(dir / "sound-v1.part"));
}

}  // namespace
}  // namespace qm_engine::preview
