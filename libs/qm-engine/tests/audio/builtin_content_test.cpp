// Every built-in sound the program ships, listened to by ffmpeg: its file opens, decodes as the
// engine decodes it, lasts what the catalogue says, has the catalogue's peak outline, starts
// where it should, and is neither too quiet nor over the ceiling (ebur128's loudness and true
// peak).
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "audio/audio_test_media.hpp"
#include "encode/media_tools.hpp"
#include "qm/engine/assets/asset_store.hpp"
#include "qm/engine/audio/builtin_sounds.hpp"

namespace {

namespace assets = qm_engine::assets;
namespace builtin = qm_engine::builtin;
namespace media = qm_engine::audio::test_media;
namespace tools = qm_engine::encode::testing;
namespace fs = std::filesystem;

struct Heard {
  double integrated = -200, true_peak = -200;
};

// ebur128 over the sound padded with silence to half a second: a gating block is 400 ms, and
// the shortest sounds are shorter than that.
Heard listen(const fs::path& file) {
  const auto r = tools::run({"ffmpeg", "-nostats", "-hide_banner", "-i", file.native(), "-af",
                             "apad=whole_dur=0.5,ebur128=peak=true", "-f", "null", "-"});
  Heard h;
  std::smatch m;
  const auto summary = r.err.rfind("Summary:");
  const std::string tail = summary == std::string::npos ? r.err : r.err.substr(summary);
  if (std::regex_search(tail, m, std::regex(R"(I:\s+(-?[0-9.]+) LUFS)"))) h.integrated = std::stod(m[1]);
  if (std::regex_search(tail, m, std::regex(R"(Peak:\s+(-?[0-9.]+) dBFS)"))) h.true_peak = std::stod(m[1]);
  return h;
}

// Sounds made to swell in rather than strike.
const std::set<std::string> kSwells = {"fx-air-swell", "fx-cymbal-swell", "fx-swell-hit", "fx-light-leak",
                                       "fx-paper-burn"};

TEST(BuiltinContent, EverySoundIsShippedAndHeard) {
  const fs::path dir = media::fresh_work_dir();
  const auto rows = assets::builtin_sounds();
  ASSERT_EQ(rows.size(), 81u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    const auto file = assets::read_whole_file(assets::music_dir() / (row.id + ".qma"));
    ASSERT_TRUE(file) << assets::music_dir();
    const auto opened = assets::open_asset_container(*file);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->name, row.id + ".wav");
    const fs::path wav = dir / opened->name;
    {
      std::ofstream out(wav, std::ios::binary);
      out.write(reinterpret_cast<const char*>(opened->body.data()), std::streamsize(opened->body.size()));
    }
    // The engine's decode is ffmpeg's.
    const auto ours = builtin::builtin_audio_shared(assets::builtin_music_path(row.id));
    ASSERT_TRUE(ours);
    const std::vector<float> theirs = media::ffmpeg_decode(wav, dir);
    ASSERT_EQ(theirs.size(), ours->size());
    EXPECT_LT(media::rms_difference(*ours, theirs, theirs.size()), 1e-6);

    const auto info = tools::probe(wav);
    const auto* stream = tools::stream_of(info, "audio");
    ASSERT_NE(stream, nullptr);
    EXPECT_NEAR(std::stod(stream->value("duration", "0")), row.seconds, 0.001);
    EXPECT_EQ(stream->value("sample_rate", ""), "48000");

    // The outline: the peak of each 48th, within a step of rounding.
    const std::size_t frames = theirs.size() / 2;
    ASSERT_EQ(row.peaks.size(), 48u);
    for (std::size_t k = 0; k < 48; ++k) {
      float peak = 0;
      for (std::size_t i = frames * k / 48; i < std::max(frames * k / 48 + 1, frames * (k + 1) / 48); ++i)
        peak = std::max({peak, std::fabs(theirs[2 * i]), std::fabs(theirs[2 * i + 1])});
      EXPECT_NEAR(row.peaks[k], peak * 255, 1.5) << k;
    }

    // Onset: the first sample over -40 dBFS.
    std::size_t onset = 0;
    while (onset < frames && std::fabs(theirs[2 * onset]) < 0.01f && std::fabs(theirs[2 * onset + 1]) < 0.01f) ++onset;
    const double onset_ms = 1000.0 * double(onset) / 48000.0;
    const bool swells = kSwells.contains(row.id) || row.group == "ambience";
    EXPECT_LE(onset_ms, swells ? 600.0 : 40.0);

    const Heard heard = listen(wav);
    EXPECT_LE(heard.true_peak, -1.0);
    EXPECT_GE(heard.integrated, -40.0);
    EXPECT_LE(heard.integrated, -8.0);
    std::printf("[content] %-22s %5.3f s  onset %5.1f ms  %6.1f LUFS  %5.1f dBTP\n", row.id.c_str(),
                double(row.seconds), onset_ms, heard.integrated, heard.true_peak);
  }
}

// The media entry of a shipped sound comes from its catalogue row, without decoding.
TEST(BuiltinContent, MediaEntriesOfCatalogueSounds) {
  const auto tick = builtin::builtin_media_ref("qm:music/fx-cursor-tick");
  ASSERT_TRUE(tick);
  ASSERT_TRUE(tick->duration);
  EXPECT_EQ(tick->duration->us, 171000);
  EXPECT_FALSE(tick->beats);
  EXPECT_TRUE(tick->has_audio);
  EXPECT_FALSE(builtin::builtin_media_ref("qm:music/fx-no-such-sound"));
  EXPECT_FALSE(builtin::builtin_audio_shared("qm:music/fx-no-such-sound"));
  EXPECT_FALSE(builtin::builtin_audio_shared("qm:musi"));
  EXPECT_FALSE(builtin::builtin_audio_shared("qm:mus"));
}

// A mono body at 44.1 kHz comes back as 48 kHz stereo with equal channels; a 48 kHz body
// sample for sample.
TEST(BuiltinContent, AssetBodiesOfOtherRatesAndChannels) {
  const fs::path dir = media::fresh_work_dir();
  std::string err;
  ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-ac", "1",
                             "-c:a", "pcm_s16le", (dir / "mono.wav").string()},
                            &err))
      << err;
  const auto mono = assets::read_whole_file(dir / "mono.wav");
  const auto up = builtin::decode_asset_audio(*mono, "mono.wav");
  ASSERT_TRUE(up);
  EXPECT_EQ(up->size(), 2u * 48000);
  for (std::size_t i = 0; i < up->size(); i += 2) ASSERT_EQ((*up)[i], (*up)[i + 1]);
  std::vector<float> tone(2 * 4800);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = float(std::sin(double(i) * 0.01)) * 0.5f;
  ASSERT_TRUE(media::write_wav_f32(dir / "tone.wav", tone));
  const auto same = builtin::decode_asset_audio(*assets::read_whole_file(dir / "tone.wav"), "tone.wav");
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, tone);
  const std::vector<std::uint8_t> junk(1000, 7);
  EXPECT_FALSE(builtin::decode_asset_audio(junk, "junk.wav"));
}

}  // namespace
