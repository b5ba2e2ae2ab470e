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
#include "qm/engine/audio/beats.hpp"
#include "qm/engine/audio/builtin_sounds.hpp"

namespace builtin_content_test {

namespace assets = qm_engine::assets;
namespace builtin = qm_engine::builtin;
namespace media = qm_engine::audio::test_media;
namespace tools = qm_engine::encode::testing;
namespace fs = std::filesystem;

struct Heard {
  double integrated = -200, true_peak = -200;
  std::vector<float> samples;  // ffmpeg's decode, stereo 48 kHz
};

// One ffmpeg run: its decode of the file, and ebur128 over the sound padded with silence to
// half a second (a gating block is 400 ms, and the shortest sounds are shorter than that).
Heard listen(const fs::path& file, const fs::path& raw) {
  const auto r = tools::run({"ffmpeg",
                             "-nostats",
                             "-hide_banner",
                             "-y",
                             "-i",
                             file.native(),
                             "-map",
                             "0:a:0",
                             "-ac",
                             "2",
                             "-ar",
                             "48000",
                             "-f",
                             "f32le",
                             raw.native(),
                             "-map",
                             "0:a:0",
                             "-af",
                             "apad=whole_dur=0.5,ebur128=peak=true",
                             "-f",
                             "null",
                             "-"});
  Heard h;
  std::smatch m;
  const auto summary = r.err.rfind("Summary:");
  const std::string tail = summary == std::string::npos ? r.err : r.err.substr(summary);
  if (std::regex_search(tail, m, std::regex(R"(I:\s+(-?[0-9.]+) LUFS)")))
    h.integrated = std::stod(m[1]);
  if (std::regex_search(tail, m, std::regex(R"(Peak:\s+(-?[0-9.]+) dBFS)")))
    h.true_peak = std::stod(m[1]);
  h.samples = media::read_f32(raw);
  return h;
}

// Sounds made to rise (swells, whooshes that build to their hit) rather than strike.
const std::set<std::string> kRising = {"fx-air-swell",  "fx-cymbal-swell",  "fx-swell-hit",
                                       "fx-light-leak", "fx-paper-burn",    "fx-brush-stroke",
                                       "fx-crash-zoom", "fx-marker-stroke", "fx-match-sweep",
                                       "fx-zoom-hit",   "fx-zoom-release"};

void group_is_shipped_and_heard(std::string_view group, std::size_t count) {
  const fs::path dir = media::fresh_work_dir();
  std::size_t seen = 0;
  for (const auto& row : assets::builtin_sounds()) {
    if (row.group != group) continue;
    ++seen;
    SCOPED_TRACE(row.id);
    const auto file = assets::read_whole_file(assets::music_dir() / (row.id + ".qma"));
    ASSERT_TRUE(file) << assets::music_dir();
    const auto opened = assets::open_asset_container(*file);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->name, row.id + ".wav");
    const fs::path wav = dir / opened->name;
    {
      std::ofstream out(wav, std::ios::binary);
      out.write(reinterpret_cast<const char*>(opened->body.data()),
                std::streamsize(opened->body.size()));
    }
    const Heard heard = listen(wav, dir / "decoded.f32");
    const std::vector<float>& theirs = heard.samples;
    // The engine's decode is ffmpeg's, and lasts what the catalogue says.
    const auto ours = builtin::builtin_audio_shared(assets::builtin_music_path(row.id));
    ASSERT_TRUE(ours);
    ASSERT_EQ(theirs.size(), ours->size());
    EXPECT_LT(media::rms_difference(*ours, theirs, theirs.size()), 1e-6);
    const std::size_t frames = theirs.size() / 2;
    EXPECT_NEAR(double(frames) / 48000.0, row.seconds, 0.001);

    // The outline: the peak of each 48th, within a step of rounding.
    ASSERT_EQ(row.peaks.size(), 48u);
    for (std::size_t k = 0; k < 48; ++k) {
      float peak = 0;
      for (std::size_t i = frames * k / 48;
           i < std::max(frames * k / 48 + 1, frames * (k + 1) / 48); ++i)
        peak = std::max({peak, std::fabs(theirs[2 * i]), std::fabs(theirs[2 * i + 1])});
      EXPECT_NEAR(row.peaks[k], peak * 255, 1.5) << k;
    }

    // Onset: the first sample over -40 dBFS; strikes start at once, rising sounds within 0.8 s.
    std::size_t onset = 0;
    while (onset < frames && std::fabs(theirs[2 * onset]) < 0.01f &&
           std::fabs(theirs[2 * onset + 1]) < 0.01f)
      ++onset;
    const double onset_ms = 1000.0 * double(onset) / 48000.0;
    const bool rises = kRising.contains(row.id) || row.group == "ambience";
    EXPECT_LE(onset_ms, rises ? 800.0 : 40.0);

    EXPECT_LE(heard.true_peak, -1.0);
    EXPECT_GE(heard.integrated, -40.0);
    EXPECT_LE(heard.integrated, -8.0);
    std::printf("[content] %-22s %5.3f s  onset %5.1f ms  %6.1f LUFS  %5.1f dBTP\n", row.id.c_str(),
                double(row.seconds), onset_ms, heard.integrated, heard.true_peak);
  }
  EXPECT_EQ(seen, count);
}

TEST(BuiltinContent, MotionSoundsAreShippedAndHeard) { group_is_shipped_and_heard("motion", 28); }
TEST(BuiltinContent, UiSoundsAreShippedAndHeard) { group_is_shipped_and_heard("ui", 23); }
TEST(BuiltinContent, TextureSoundsAreShippedAndHeard) { group_is_shipped_and_heard("texture", 11); }
TEST(BuiltinContent, ImpactSoundsAreShippedAndHeard) { group_is_shipped_and_heard("impacts", 8); }
TEST(BuiltinContent, AmbienceSoundsAreShippedAndHeard) {
  group_is_shipped_and_heard("ambience", 6);
}
TEST(BuiltinContent, GameSoundsAreShippedAndHeard) { group_is_shipped_and_heard("game", 5); }

// ebur128's short-term loudness (3 s windows) every 100 ms, with the time of each reading, over
// a file played `plays` times end to end.
std::vector<std::pair<double, double>> short_term_loudness(const fs::path& file, int plays) {
  const auto r =
      tools::run({"ffmpeg", "-nostats", "-hide_banner", "-stream_loop", std::to_string(plays - 1),
                  "-i", file.native(), "-af", "ebur128", "-f", "null", "-"});
  std::vector<std::pair<double, double>> out;
  const std::regex line(R"(t:\s*([0-9.]+)\s+TARGET:.*?S:\s*(-?[0-9.]+))");
  for (auto it = std::sregex_iterator(r.err.begin(), r.err.end(), line);
       it != std::sregex_iterator(); ++it)
    out.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  return out;
}

// The music beds of a kind: each opens and decodes as ffmpeg decodes it, never clips, keeps a
// steady loudness (a loop played round four times, a track up to its last hit), and its beat
// grid is found at import at the tempo and phase it was made at.
void beds_are_shipped_and_pleasant(std::string_view kind) {
  const fs::path dir = media::fresh_work_dir();
  std::size_t beds = 0;
  for (const auto& row : assets::builtin_sounds()) {
    if (row.kind != kind) continue;
    ++beds;
    SCOPED_TRACE(row.id);
    ASSERT_GT(row.bpm, 0.0f);
    EXPECT_GE(row.moods.size(), 3u);
    const auto file = assets::read_whole_file(assets::music_dir() / (row.id + ".qma"));
    ASSERT_TRUE(file) << assets::music_dir();
    const auto opened = assets::open_asset_container(*file);
    ASSERT_TRUE(opened);
    const fs::path wav = dir / opened->name;
    {
      std::ofstream out(wav, std::ios::binary);
      out.write(reinterpret_cast<const char*>(opened->body.data()),
                std::streamsize(opened->body.size()));
    }
    const Heard heard = listen(wav, dir / "decoded.f32");
    const auto ours = builtin::builtin_audio_shared(assets::builtin_music_path(row.id));
    ASSERT_TRUE(ours);
    ASSERT_EQ(heard.samples.size(), ours->size());
    EXPECT_LT(media::rms_difference(*ours, heard.samples, heard.samples.size()), 1e-6);
    const std::size_t frames = heard.samples.size() / 2;
    EXPECT_NEAR(double(frames) / 48000.0, row.seconds, 0.001);
    ASSERT_EQ(row.peaks.size(), 48u);
    for (std::size_t k = 0; k < 48; ++k) {
      float peak = 0;
      for (std::size_t i = frames * k / 48; i < frames * (k + 1) / 48; ++i)
        peak =
            std::max({peak, std::fabs(heard.samples[2 * i]), std::fabs(heard.samples[2 * i + 1])});
      EXPECT_NEAR(row.peaks[k], peak * 255, 1.5) << k;
    }

    // No clipping: no sample near full scale, the true peak under the ceiling.
    float loudest = 0;
    for (const float v : heard.samples) loudest = std::max(loudest, std::fabs(v));
    EXPECT_LT(loudest, 0.75f);
    EXPECT_LE(heard.true_peak, -1.0);
    EXPECT_GE(heard.integrated, -23.0);
    EXPECT_LE(heard.integrated, -10.0);

    // Steady: the short-term loudness, once its window is full, within a few LU.
    const bool loop = row.kind == "loop";
    const double beat = 60.0 / row.bpm;
    const double body_end = loop ? 4.0 * row.seconds : row.seconds - 1.0;
    double low = 0, high = -200;
    bool any = false;
    for (const auto& [t, s] : short_term_loudness(wav, loop ? 4 : 1)) {
      if (t < 3.0 || t > body_end) continue;
      low = any ? std::min(low, s) : s;
      high = std::max(high, s);
      any = true;
    }
    ASSERT_TRUE(any);
    EXPECT_LE(high - low, 3.0) << low << " to " << high << " LUFS";

    // The beat grid import finds: the tempo within 0.5 BPM, the first beat within 10 ms of where
    // the catalogue puts it (on the grid: a beat earlier or later is the same grid).
    const auto grid = qm_engine::beats::media_beat_grid(wav.native(), loop);
    ASSERT_TRUE(grid);
    EXPECT_NEAR(grid->bpm, row.bpm, 0.5);
    const double found = double(grid->first.us) / 1e6, made = double(row.first_us) / 1e6;
    const double off = std::remainder(found - made, beat);
    EXPECT_LE(std::fabs(off), 0.010) << "first beat at " << found << " s";
    const auto entry = builtin::builtin_media_ref(assets::builtin_music_path(row.id));
    ASSERT_TRUE(entry && entry->beats);
    EXPECT_EQ(entry->beats->bpm, row.bpm);
    EXPECT_EQ(entry->beats->first.us, row.first_us);
    std::printf(
        "[content] %-28s %6.3f s  %5.1f BPM (found %6.2f at %.3f s)  %6.1f LUFS  %5.1f dBTP  S "
        "%.1f..%.1f\n",
        row.id.c_str(), double(row.seconds), double(row.bpm), double(grid->bpm), found,
        heard.integrated, heard.true_peak, low, high);
  }
  EXPECT_GE(beds, 1u);
}

TEST(BuiltinContent, MusicTracksAreShippedAndPleasantByTheAnalysis) {
  beds_are_shipped_and_pleasant("track");
}
TEST(BuiltinContent, MusicLoopsAreShippedAndPleasantByTheAnalysis) {
  beds_are_shipped_and_pleasant("loop");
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
  ASSERT_TRUE(media::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1",
                             "-ac", "1", "-c:a", "pcm_s16le", (dir / "mono.wav").string()},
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
  const auto same =
      builtin::decode_asset_audio(*assets::read_whole_file(dir / "tone.wav"), "tone.wav");
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, tone);
  const std::vector<std::uint8_t> junk(1000, 7);
  EXPECT_FALSE(builtin::decode_asset_audio(junk, "junk.wav"));
}

}  // namespace builtin_content_test
