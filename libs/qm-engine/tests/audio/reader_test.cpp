/*
 * Makes small media files with ffmpeg in a fresh work directory, opens them through AudioReader
 * and checks the interleaved stereo floats at 48 kHz that come out. Whole streams are drained with
 * read_all and held against ffmpeg's own decode of the same file or a known pitch. The tests of
 * later starts and of truncated files call read with a frame count instead, which gives two floats
 * a frame and fills up with zeros once the file has run out. The decoders for whole files are
 * checked for refusing bad input and for handing out a remembered decode again.
 */
#include "qm/engine/audio/reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "audio/audio_test_media.hpp"
#include "qm/engine/audio/decoded_file.hpp"

namespace qm_engine::audio {
namespace {
namespace media = qm_engine::audio::test_media;
namespace fs = std::filesystem;

// The output path goes last, where ffmpeg expects it. A failed run is reported but the path is
// still returned, because a fatal assertion needs a void function; the caller's own check on
// opening the file then ends the test.
fs::path make(const fs::path& dir, const std::string& name, const std::vector<std::string>& args) {
  const auto path = dir / name;
  std::vector<std::string> all = args;
  all.push_back(path.string());
  std::string err;
  EXPECT_TRUE(media::ffmpeg(all, &err)) << err;
  return path;
}

// Decodes to the end before taking anything, so the result holds just the frames the file gives,
// without the zeros that read would add after them.
std::vector<float> read_all(AudioReader& reader) {
  std::vector<float> all;
  while (!reader.ended()) reader.decode_step();
  return reader.take_buffered();
}

// Zero crossings per second of the left channel over [from, to) frames.
double crossings_per_second(const std::vector<float>& s, std::size_t from, std::size_t to) {
  // A sine changes sign twice a period, so the result is double the pitch. Counting starts one
  // frame after `from` because each step looks back one frame; `to` may be at most the number of
  // frames.
  int n = 0;
  for (std::size_t i = from + 1; i < to; ++i)
    if ((s[2 * i - 2] < 0) != (s[2 * i] < 0)) ++n;
  // For example, 1672 crossings over the 91200 frames from 4800 to 96000 give 880 a second, which
  // is a tone of 440 Hz.
  return n * 48000.0 / static_cast<double>(to - from);
}

TEST(AudioReader, MonoAt44kBecomesStereoAt48kLikeFfmpeg) {
  const auto dir = media::fresh_work_dir();
  const auto file =
      make(dir, "mono.wav",
           {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3", "-ac", "1"});
  auto reader = AudioReader::open(file, Time{});
  ASSERT_TRUE(reader);
  const auto ours = read_all(*reader);
  const auto theirs = media::ffmpeg_decode(file, dir);
  // Three seconds are 132300 frames at 44.1 kHz and 144000 at 48 kHz; the 48 frames of slack are
  // one millisecond for the resampler's edges. The next check counts floats, hence twice 48.
  EXPECT_NEAR(static_cast<double>(ours.size() / 2), 3 * 48000.0, 48.0);
  EXPECT_NEAR(static_cast<double>(ours.size()), static_cast<double>(theirs.size()), 2 * 48.0);
  for (std::size_t i = 0; i < ours.size(); i += 2) ASSERT_EQ(ours[i], ours[i + 1]) << i;
  EXPECT_LT(media::rms_difference(ours, theirs, std::min(ours.size(), theirs.size())), 1e-4);
  EXPECT_NEAR(crossings_per_second(ours, 4800, 96000), 880.0, 5.0);
}

TEST(AudioReader, SixChannelDownmixEqualsFfmpeg) {
  const auto dir = media::fresh_work_dir();
  // Each of the six channels has a pitch of its own, so a swapped channel or a wrong downmix
  // weight shows up in the difference from ffmpeg. The source is already at 48 kHz, so the lengths
  // have to match exactly.
  const auto file = make(
      dir, "surround.wav",
      {"-f", "lavfi", "-i",
       "aevalsrc=0.3*sin(2*PI*220*t)|0.3*sin(2*PI*330*t)|0.3*sin(2*PI*440*t)|0.2*sin(2*PI*55*t)|"
       "0.25*sin(2*PI*660*t)|0.25*sin(2*PI*770*t):c=5.1:s=48000:d=2"});
  auto reader = AudioReader::open(file, Time{});
  ASSERT_TRUE(reader);
  const auto ours = read_all(*reader);
  const auto theirs = media::ffmpeg_decode(file, dir);
  ASSERT_EQ(ours.size(), theirs.size());
  EXPECT_LT(media::rms_difference(ours, theirs, ours.size()), 1e-4);
}

TEST(AudioReader, OpeningLaterEqualsTheWholeDecodeFromThatFrame) {
  const auto dir = media::fresh_work_dir();
  // Noise does not repeat as a tone does, so a start that is off by even one frame cannot pass the
  // sample by sample comparison.
  const auto file = make(dir, "noise.wav",
                         {"-f", "lavfi", "-i", "anoisesrc=d=4:c=pink:r=48000:a=0.5", "-ac", "2"});
  auto whole_reader = AudioReader::open(file, Time{});
  ASSERT_TRUE(whole_reader);
  const auto whole = read_all(*whole_reader);
  ASSERT_EQ(whole.size(), 2u * 4 * 48000);
  struct Case {
    std::int64_t start_us;
    std::size_t frame;
  };
  // A start between two frames rounds down: 1234567 us x 48000 / 1000000 is 59259.2, so the first
  // frame read is 59259.
  for (const auto [start_us, frame] :
       {Case{2000000, 96000}, Case{50000, 2400}, Case{1234567, 59259}}) {
    SCOPED_TRACE(start_us);
    auto reader = AudioReader::open(file, Time{start_us});
    ASSERT_TRUE(reader);
    const auto got = reader->read(4800);
    ASSERT_EQ(got.size(), 9600u);
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], whole[2 * frame + i]) << i;
  }
  // Past the end: full-length lists of zeros.
  auto reader = AudioReader::open(file, Time{3990000});
  ASSERT_TRUE(reader);
  // The start at 3.99 s is frame 191520, so these 480 frames use up the last of the 192000 and the
  // reads that follow begin past the end.
  reader->read(480);
  for (int round = 0; round < 3; ++round) {
    const auto tail = reader->read(1000);
    ASSERT_EQ(tail.size(), 2000u);
    for (float v : tail) EXPECT_EQ(v, 0.0f);
  }
}

TEST(AudioReader, VideoFileGivesItsAudioOnly) {
  const auto dir = media::fresh_work_dir();
  const auto file = make(dir, "clip.mp4",
                         {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-f",
                          "lavfi", "-i", "sine=frequency=500:sample_rate=48000:duration=2", "-c:v",
                          "mpeg4", "-c:a", "aac", "-shortest"});
  auto reader = AudioReader::open(file, Time{});
  ASSERT_TRUE(reader);
  const auto ours = read_all(*reader);
  const auto theirs = media::ffmpeg_decode(file, dir);
  // Without this, two empty decodes would agree on their length.
  ASSERT_FALSE(theirs.empty());
  // AAC codes 1024 samples a frame, so the two decoders may differ by one such frame at the ends;
  // the levels are compared over the shared length.
  EXPECT_NEAR(static_cast<double>(ours.size()), static_cast<double>(theirs.size()), 2 * 1024.0);
  EXPECT_LT(media::rms_difference(ours, theirs, std::min(ours.size(), theirs.size())), 1e-4);
}

// A stream whose rate and layout change in the middle: the resampler is rebuilt, so the second
// half plays at its own pitch and nothing reads past a frame's channels.
TEST(AudioReader, ResamplerFollowsARateAndLayoutChange) {
  const auto dir = media::fresh_work_dir();
  // Without the Xing header and the ID3v2 tag the file is plain MP3 frames, so the two parts can
  // be joined byte by byte and no header in the middle describes just one of them.
  const auto a = make(dir, "a.mp3",
                      {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100:duration=1",
                       "-ac", "1", "-write_xing", "0", "-id3v2_version", "0"});
  const auto b = make(dir, "b.mp3",
                      {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=24000:duration=1",
                       "-ac", "2", "-write_xing", "0", "-id3v2_version", "0"});
  const auto joined = dir / "joined.mp3";
  {
    // The inner block closes the file, which writes out its last bytes before the reader opens it.
    std::ofstream out(joined, std::ios::binary);
    for (const auto& part : {a, b}) {
      std::ifstream in(part, std::ios::binary);
      out << in.rdbuf();
    }
  }
  auto reader = AudioReader::open(joined, Time{});
  ASSERT_TRUE(reader);
  const auto ours = read_all(*reader);
  EXPECT_GE(reader->resampler_rebuilds(), 1);
  const std::size_t frames = ours.size() / 2;
  // Each part is padded to whole MP3 frames (no gapless header), so about 2.1 s in all.
  EXPECT_NEAR(static_cast<double>(frames), 2.1 * 48000.0, 0.05 * 48000);
  // Both windows stay 0.1 s clear of the ends and of the join. Had the second half been resampled
  // as if it were still 44.1 kHz, its 1000 Hz would play at 1837.5 Hz and give 3675 crossings a
  // second.
  EXPECT_NEAR(crossings_per_second(ours, 4800, 43200), 2000.0, 20.0);
  EXPECT_NEAR(crossings_per_second(ours, frames - 43200, frames - 4800), 2000.0, 20.0);
}

TEST(AudioReader, BadInputIsNoneOrSilenceNeverACrash) {
  const auto dir = media::fresh_work_dir();
  EXPECT_FALSE(AudioReader::open(dir / "missing.wav", Time{}));
  const auto silent_video =
      make(dir, "picture.mp4",
           {"-f", "lavfi", "-i", "testsrc2=size=64x64:rate=10:duration=1", "-c:v", "mpeg4"});
  EXPECT_FALSE(AudioReader::open(silent_video, Time{}));
  EXPECT_FALSE(decode_audio_file(silent_video));
  const auto garbage = dir / "garbage.wav";
  {
    std::ofstream out(garbage, std::ios::binary);
    // A fixed pattern that repeats every 256 bytes, so each run feeds the decoder the same data
    // with no WAV header in it.
    for (int i = 0; i < 5000; ++i) out.put(static_cast<char>((i * 7919) & 0xff));
  }
  EXPECT_FALSE(decode_audio_file(garbage));

  // A file cut in the middle plays what it holds, then zeros.
  const auto full = make(dir, "full.mp3", {"-f", "lavfi", "-i", "sine=frequency=300:duration=2"});
  const auto cut = dir / "cut.mp3";
  {
    std::ifstream in(full, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    bytes.resize(bytes.size() / 2);
    std::ofstream out(cut, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  auto reader = AudioReader::open(cut, Time{});
  ASSERT_TRUE(reader);
  // Three seconds are asked of about one second of sound, so read has to fill the rest.
  const auto got = reader->read(3 * 48000);
  ASSERT_EQ(got.size(), 2u * 3 * 48000);
  for (float v : got) ASSERT_TRUE(std::isfinite(v));
  // Frame 24000 is at 0.5 s, inside the half that was kept; frame 100000 is past 2 s, where even
  // the uncut file has ended.
  EXPECT_GT(std::abs(got[2 * 24000]), 0.0f);
  EXPECT_EQ(got[2 * 100000], 0.0f);
}

TEST(DecodedFile, RecentCacheKeepsFourFiles) {
  const auto dir = media::fresh_work_dir();
  std::vector<fs::path> files;
  for (int i = 0; i < 5; ++i)
    files.push_back(make(dir, "tone" + std::to_string(i) + ".wav",
                         {"-f", "lavfi", "-i",
                          "sine=frequency=" + std::to_string(200 + 100 * i) + ":duration=0.2"}));
  // Addresses are compared rather than samples: the same address means the earlier decode was
  // handed out again.
  const auto first = decoded_file_recent(files[0]);
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(decoded_file_recent(files[0])->get(), first->get());  // a hit
  // Files 1 to 4 take all four places, which pushes out file 0.
  for (int i = 1; i < 5; ++i) ASSERT_TRUE(decoded_file_recent(files[i]));
  EXPECT_NE(decoded_file_recent(files[0])->get(), first->get());  // forgotten, decoded again
  EXPECT_EQ(decoded_file(files[1])->get(), decoded_file(files[1])->get());
  EXPECT_FALSE(decoded_file(dir / "missing.wav"));
}

}  // namespace
}  // namespace qm_engine::audio
