// Built-in tracks looped under a video longer than they are: the export's music, cut into 100 ms
// windows, holds its level across every repeat (a track's last hit rings out into silence, which
// a loop must not play), every repeat is the track again, and its beats go on where the sound
// goes on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "encode/media_tools.hpp"
#include "qm/core/logic/clip_beats.hpp"
#include "qm/engine/assets/asset_store.hpp"
#include "qm/engine/export/project_source.hpp"
#include "qm/engine/export/sound_export.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::export_::music_loop_test {
namespace {

using namespace qm_engine::scene::testing;
namespace tools = qm_engine::encode::testing;
namespace fs = std::filesystem;

// The RMS level (dB) of each 100 ms of the file, as ffmpeg's astats reads them.
std::vector<double> window_levels(const fs::path& file) {
  const auto r = tools::run({"ffmpeg", "-v", "error", "-i", file.native(), "-af",
                             "asetnsamples=n=4800:p=0,astats=metadata=1:reset=1,ametadata=print:"
                             "key=lavfi.astats.Overall.RMS_level:file=-",
                             "-f", "null", "-"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<double> out;
  const std::regex level(R"(lavfi\.astats\.Overall\.RMS_level=(-?[0-9.]+|-inf))");
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), level);
       it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1] == "-inf" ? -200.0 : std::stod((*it)[1]));
  return out;
}

// A file's first sound stream as ffmpeg decodes it: interleaved stereo f32 at 48 kHz.
std::vector<float> decoded(const fs::path& file) {
  const fs::path raw = file.string() + ".f32";
  const auto r = tools::run({"ffmpeg", "-v", "error", "-y", "-i", file.native(), "-ac", "2", "-ar",
                             "48000", "-f", "f32le", raw.native()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string bytes = tools::read_bytes(raw);
  std::vector<float> s(bytes.size() / 4);
  std::memcpy(s.data(), bytes.data(), s.size() * 4);
  return s;
}

// The RMS level (dB) of both channels over [from_s, to_s).
double level_db(const std::vector<float>& s, double from_s, double to_s) {
  const auto a = static_cast<std::size_t>(from_s * 48000) * 2;
  const auto b = std::min(s.size(), static_cast<std::size_t>(to_s * 48000) * 2);
  double sum = 0;
  for (std::size_t i = a; i < b; ++i) sum += double(s[i]) * s[i];
  return b > a && sum > 0 ? 10 * std::log10(sum / double(b - a)) : -200.0;
}

TEST(BuiltInMusicLoop, ARepeatedTrackHoldsItsLevelAcrossEveryRepeat) {
  const fs::path dir = tools::scratch_dir();
  for (const auto& row : assets::builtin_sounds()) {
    if (row.kind != "track") continue;
    const std::int64_t length_us = std::llround(static_cast<double>(row.seconds) * 1e6);
    ASSERT_LT(length_us, 60'000'000) << row.id;
    Project p = qm_core::model::project::new_project("loop");
    p.presentation.mix.limit = false;
    auto& m = add_media(p, assets::builtin_music_path(row.id), std::nullopt, std::nullopt,
                        Time{length_us});
    m.kind = media::MediaKind::audio;
    m.has_audio = true;
    m.beats = media::BeatGrid{row.bpm, Time{row.first_us}, row.bar_offset};
    auto c =
        clip::Clip::make(clip::ClipKind::Music, clip::TrackKind::Music, Time{}, Time{60'000'000});
    c.media_id = m.id;
    c.looped = true;
    p.timeline.clips.push_back(c);

    const fs::path wav = dir / (row.id + ".wav");
    ProjectSound sound(p);
    const auto written = export_sound_file(sound, Range{0, 60'000'000}, wav);
    ASSERT_TRUE(written) << sound_file_error_text(written.error(), wav);
    const std::vector<double> levels = window_levels(wav);
    ASSERT_GE(levels.size(), 599u) << row.id;

    // Where the sound turns round: a repeat at each, none in the file's tail.
    const auto turn = qm_core::logic::loop_turn(m);
    ASSERT_TRUE(turn) << row.id;
    EXPECT_LT(turn->end.us, length_us) << row.id;
    std::vector<double> repeats;
    for (std::int64_t t = turn->end.us; t < 60'000'000; t += turn->end.us - turn->start.us)
      repeats.push_back(static_cast<double>(t) / 1e6);
    ASSERT_GE(repeats.size(), 2u) << row.id;

    // At each repeat (the windows from 1 s before it, where the track rings out into silence,
    // to 0.5 s after), no window is more than 20 dB under the median of the windows within 1 s
    // of it. A track whose own bars end in rests that deep is held to the next test alone.
    // How far window w lies under the median of the windows within 1 s of it, dB.
    const auto under_neighbours = [&](std::size_t w) {
      std::vector<double> around;
      for (std::size_t n = w >= 10 ? w - 10 : 0; n < std::min(levels.size(), w + 11); ++n)
        if (n != w) around.push_back(levels[n]);
      std::ranges::nth_element(around, around.begin() + around.size() / 2);
      return around[around.size() / 2] - levels[w];
    };
    bool has_rests = false;
    for (std::size_t w = 10; w + 10 < static_cast<std::size_t>(turn->end.us / 100'000); ++w)
      has_rests = has_rests || under_neighbours(w) >= 20.0;
    double worst = 1e9;
    for (const double at : repeats) {
      const auto first = static_cast<std::size_t>(std::max(0.0, (at - 1.0) * 10));
      const auto last = std::min(levels.size(), static_cast<std::size_t>((at + 0.5) * 10) + 1);
      for (std::size_t w = first; w < last; ++w) {
        const double under = under_neighbours(w);
        worst = std::min(worst, -under);
        if (has_rests) continue;
        EXPECT_LT(under, 20.0) << row.id << ": the window at " << double(w) / 10 << " s is "
                               << under << " dB under its neighbours (repeat at " << at << " s)";
      }
    }
    // Every 100 ms after the first turn is the track again: within 4 dB of the same place in
    // the first pass (ffmpeg's decoding of the file, measured here).
    const std::vector<float> heard = decoded(wav);
    const double first_turn = static_cast<double>(turn->end.us) / 1e6;
    const double period = static_cast<double>(turn->end.us - turn->start.us) / 1e6;
    double farthest = 0;
    for (double t = first_turn; t + 0.1 <= 60.0; t += 0.1) {
      const double f =
          static_cast<double>(turn->start.us) / 1e6 + std::fmod(t - first_turn, period);
      const double here = level_db(heard, t, t + 0.1), there = level_db(heard, f, f + 0.1);
      farthest = std::max(farthest, std::fabs(here - there));
      EXPECT_NEAR(here, there, 4.0) << row.id << " at " << t << " s against " << f << " s";
    }
    std::printf(
        "[music loop] %s (%.1f s) turning at %.3f s: the quietest window near a repeat "
        "is %.1f dB from its neighbours' median%s; every repeat within %.1f dB of the "
        "first pass\n",
        row.id.c_str(), static_cast<double>(row.seconds), first_turn, worst,
        has_rests ? " (its own bars end in rests that deep)" : "", farthest);

    // The beats of the looped clip go on a beat apart over each repeat, bars four beats apart.
    const auto beats = qm_core::logic::clip_beat_times(p, p.timeline.clips.back());
    ASSERT_GT(beats.size(), 10u);
    const double beat_us = 60'000'000.0 / static_cast<double>(row.bpm);
    for (std::size_t i = 1; i < beats.size(); ++i)
      EXPECT_NEAR(static_cast<double>(beats[i].at.us - beats[i - 1].at.us), beat_us, 2.0)
          << row.id << " at " << beats[i].at.us;
    const auto bars = qm_core::logic::bar_beats(beats);
    for (std::size_t i = 1; i < bars.size(); ++i)
      EXPECT_NEAR(static_cast<double>(bars[i].at.us - bars[i - 1].at.us), 4 * beat_us, 2.0)
          << row.id << " at " << bars[i].at.us;
  }
}

}  // namespace
}  // namespace qm_engine::export_::music_loop_test
