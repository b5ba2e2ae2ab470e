// Exports with a loudness target, the sound measured by ffmpeg's ebur128 filter: the programme
// is measured whole before it is levelled, and levelling never lifts the true peak over the
// ceiling.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "encode/media_tools.hpp"
#include "qm/engine/audio/loudness_match.hpp"
#include "qm/engine/export/frame_loop.hpp"
#include "qm/engine/export/project_source.hpp"
#include "qm/engine/export/sound_export.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::export_ {
namespace {

using namespace qm_engine::scene::testing;
namespace tools = qm_engine::encode::testing;
namespace fs = std::filesystem;

// Grey frames: the picture is not what these tests look at.
class FlatFrames final : public FrameSource {
 public:
  std::vector<std::string> missing_media(std::span<const Range>) override { return {}; }
  std::expected<void, GpuFailure> open(Size size) override {
    size_ = size;
    return {};
  }
  std::expected<void, GpuFailure> render(std::int64_t, FrameForm, FramePicture& out) override {
    const std::size_t n = std::size_t{size_.width} * size_.height;
    out.luma.assign(n, 128);
    out.chroma.assign(n / 2, 128);
    return {};
  }

 private:
  Size size_{};
};

// Speech-like sound: a pitched buzz whose level swells and falls, with pauses, a sharp knock
// every 0.75 s far above it and a quiet noise floor. Its loudness varies and its peaks stand
// out, so reaching a target takes the limiter's work into account.
fs::path voice_like(const fs::path& dir, double seconds, double level) {
  const fs::path file = dir / "voice.wav";
  const std::string expr = fmt::format(
      "{}*(sin(2*PI*180*t)+0.5*sin(2*PI*360*t)+0.3*sin(2*PI*2700*t))*max(0\\,sin(2*PI*0.6*t))"
      "+{}*exp(-3000*mod(t\\,0.75))*sin(2*PI*3000*t)+0.002*(random(0)-0.5)",
      level, 6 * level);
  const auto made =
      tools::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                  "aevalsrc=exprs=" + expr + "|" + expr + ":s=48000:d=" + std::to_string(seconds),
                  "-c:a", "pcm_f32le", file.native()});
  EXPECT_EQ(made.exit_code, 0) << made.err;
  return file;
}

// A sound file on a track of the project, from `start_ms` for `duration_ms`.
clip::Clip& add_sound(Project& p, const fs::path& file, clip::TrackKind track,
                      std::int64_t start_ms, std::int64_t duration_ms) {
  auto& m = add_media(p, file.native(), std::nullopt, std::nullopt, ms(duration_ms));
  m.kind = media::MediaKind::audio;
  m.has_audio = true;
  auto c = clip::Clip::make(
      track == clip::TrackKind::Music ? clip::ClipKind::Music : clip::ClipKind::MicrophoneAudio,
      track, ms(start_ms), ms(duration_ms));
  c.media_id = m.id;
  p.timeline.clips.push_back(std::move(c));
  return p.timeline.clips.back();
}

Project voice_project(const fs::path& file, std::int64_t duration_ms) {
  Project p = qm_core::model::project::new_project("loudness");
  add_sound(p, file, clip::TrackKind::Microphone, 0, duration_ms);
  return p;
}

// Sound made by ffmpeg from one expression on both channels.
fs::path made_sound(const fs::path& file, const std::string& expr, double seconds) {
  const auto made =
      tools::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                  "aevalsrc=exprs=" + expr + "|" + expr + ":s=48000:d=" + std::to_string(seconds),
                  "-c:a", "pcm_f32le", file.native()});
  EXPECT_EQ(made.exit_code, 0) << made.err;
  return file;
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

// Root mean square of both channels over [from_s, to_s).
double rms(const std::vector<float>& s, double from_s, double to_s) {
  const auto a = static_cast<std::size_t>(from_s * 48000) * 2;
  const auto b = std::min(s.size(), static_cast<std::size_t>(to_s * 48000) * 2);
  double sum = 0;
  for (std::size_t i = a; i < b; ++i) sum += double(s[i]) * s[i];
  return b > a ? std::sqrt(sum / double(b - a)) : 0.0;
}

std::expected<ExportOutcome, ExportError> export_sound(const Project& p, const fs::path& out) {
  FlatFrames frames;
  ProjectSound sound(p);
  ExportSettings s;
  s.path = out.native();
  s.width = 64;
  s.height = 36;
  s.fps = 10;
  s.codec = encode::VideoCodec::Vp9;
  return export_project(frames, &sound, s, timeline_end_us(p), {});
}

TEST(LoudnessMatching, ExportsLandOnTheirTargetUnderTheCeiling) {
  const fs::path dir = tools::scratch_dir();
  const fs::path voice = voice_like(dir, 8, 0.05);
  const auto source = tools::ebur128_summary(voice);
  ASSERT_LT(source.integrated, -28.0) << "the source starts well below every target";
  struct Case {
    float target, peak;
  };
  for (const auto [target, peak] : {Case{-14, -1.5f}, Case{-16, -1.0f}, Case{-23, -1.5f}}) {
    Project p = voice_project(voice, 8000);
    p.presentation.mix.loudness = target;
    p.presentation.mix.peak = peak;
    const fs::path out = dir / fmt::format("levelled{}.mp4", static_cast<int>(target));
    const auto outcome = export_sound(p, out);
    ASSERT_TRUE(outcome) << fmt_error(outcome.error());
    const auto heard = tools::ebur128_summary(out);
    EXPECT_NEAR(heard.integrated, target, 0.5) << target;
    EXPECT_LE(heard.true_peak, -1.0) << target;
    // The export keeps its length: no look-ahead is lost at the start or the end.
    const auto info = tools::probe(out);
    const auto* audio = tools::stream_of(info, "audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_NEAR(std::stod(audio->value("duration", "0")), 8.0, 0.05);
  }
}

// Sound whose peaks between samples reach full scale or more, limited with a −1.5 dBTP
// ceiling, alone or raised to a loudness target: neither the WAV nor the encoded file (as ffmpeg
// decodes it) peaks above the ceiling, and a target is met. The sources: music mastered hot (a
// buzzy chord whose samples reach 0.99 of full scale, with hard knocks that make AAC overshoot),
// and a quiet hum under bursts of a sine at a quarter of the sample rate, 45° from its zero
// crossings: every sample of a burst is at ±0.99 while the wave between them peaks 3 dB higher,
// and the quiet hum takes a large gain to reach the target, which the limiter must follow.
TEST(TruePeakCeiling, LimitedExportsStayUnderTheCeilingAsEbur128MeasuresIt) {
  const fs::path dir = tools::scratch_dir();
  struct Source {
    const char* name;
    const char* expr;
  };
  const Source sources[] = {
      {"hot",
       "0.3*(sin(2*PI*110*t)+sin(2*PI*12001*t+0.7))+0.38*sgn(sin(2*PI*55*t))*lt(mod(t\\,0.5)\\,"
       "0.02)+0.04*(random(0)-0.5)"},
      {"quarter",
       "0.03*sin(2*PI*220*t)+0.02*sin(2*PI*660*t)+1.4*sin(2*PI*12000*t+PI/4)*lt(mod(t\\,0.5)\\,"
       "0.003)"},
  };
  for (const Source& source : sources) {
    const fs::path file = made_sound(dir / (std::string(source.name) + ".wav"), source.expr, 4);
    const auto raw = tools::ebur128_summary(file);
    ASSERT_GT(raw.true_peak, -0.5) << source.name << " peaks at full scale";
    for (const std::optional<float> loudness : {std::optional<float>{}, std::optional{-14.0f}}) {
      Project p = qm_core::model::project::new_project("hot");
      add_sound(p, file, clip::TrackKind::Music, 0, 4000);
      p.presentation.mix.limit = true;
      p.presentation.mix.peak = -1.5f;
      p.presentation.mix.loudness = loudness;
      const std::string name = fmt::format("{}-{}", source.name, loudness ? "levelled" : "limited");
      const fs::path mp4 = dir / (name + ".mp4");
      const auto outcome = export_sound(p, mp4);
      ASSERT_TRUE(outcome) << fmt_error(outcome.error());
      const fs::path wav = dir / (name + ".wav");
      ProjectSound sound(p);
      const auto written = export_sound_file(sound, Range{0, 4'000'000}, wav);
      ASSERT_TRUE(written) << sound_file_error_text(written.error(), wav);
      for (const fs::path& out : {mp4, wav}) {
        const auto heard = tools::ebur128_summary(out);
        EXPECT_LE(heard.true_peak, -1.5) << out;
        if (loudness) {
          EXPECT_NEAR(heard.integrated, *loudness, 1.0) << out;
        }
      }
    }
  }
}

// A narrated opening: a spoken take (espeak-ng) starting at 0.5 s over a built-in track fading
// in and ducking under it, levelled to −14 LUFS and limited at −1.5 dBTP. The take's first word
// after the quiet music is where AAC made its largest overshoot: the encoder that had spent its
// bits on the music overshot 1.8 dB more than a trial encoder that had been given silence
// there. Every file with lossy sound (MP4 with AAC, WebM with Opus) stays under the ceiling, as
// ffmpeg's ebur128 measures it, beside the WAV of the same mix.
TEST(TruePeakCeiling, ANarratedOpeningStaysUnderTheCeilingInEveryLossyFormat) {
  const fs::path dir = tools::scratch_dir();
  const fs::path spoken = dir / "take.wav", take = dir / "take48.wav";
  ASSERT_EQ(tools::run({"espeak-ng", "-v", "en-us", "-s", "150", "-w", spoken.native(),
                        "Welcome to this short explainer. Today we look at how a quiet room "
                        "makes a better recording."})
                .exit_code,
            0);
  ASSERT_EQ(tools::run({"ffmpeg", "-v", "error", "-y", "-i", spoken.native(), "-ar", "48000",
                        take.native()})
                .exit_code,
            0);
  const auto take_length = tools::probe(take)["format"].value("duration", "0");
  const auto take_us = static_cast<std::int64_t>(std::stod(take_length) * 1e6);
  const std::int64_t end_us = 500'000 + take_us;

  Project p = qm_core::model::project::new_project("narrated");
  p.presentation.mix.loudness = -14.0f;
  p.presentation.mix.peak = -1.5f;
  p.presentation.mix.limit = true;
  auto& music = add_media(p, "qm:music/track-03-sleek-tech", std::nullopt, std::nullopt, ms(17500));
  music.kind = media::MediaKind::audio;
  music.has_audio = true;
  auto bed = clip::Clip::make(clip::ClipKind::Music, clip::TrackKind::Music, Time{}, Time{end_us});
  bed.media_id = music.id;
  bed.volume = 0.8f;
  bed.duck = 0.6f;
  bed.fade_in = ms(500);
  bed.fade_out = ms(2000);
  p.timeline.clips.push_back(bed);
  auto& voice = add_sound(p, take, clip::TrackKind::Microphone, 500, take_us / 1000);
  voice.volume = 2.0f;
  voice.voice = qm_core::model::sound::VoiceFx{};

  const fs::path wav = dir / "narrated.wav";
  {
    ProjectSound sound(p);
    const auto written = export_sound_file(sound, Range{0, end_us}, wav);
    ASSERT_TRUE(written) << sound_file_error_text(written.error(), wav);
  }
  const auto unencoded = tools::ebur128_summary(wav);
  std::printf("[true peak] narrated opening, WAV: %.1f dBTP, %.1f LUFS\n", unencoded.true_peak,
              unencoded.integrated);
  EXPECT_LE(unencoded.true_peak, -1.5);
  for (const char* extension : {"mp4", "webm"}) {
    const fs::path out = dir / fmt::format("narrated.{}", extension);
    const auto outcome = export_sound(p, out);
    ASSERT_TRUE(outcome) << fmt_error(outcome.error());
    const auto info = tools::probe(out);
    const auto* audio = tools::stream_of(info, "audio");
    ASSERT_NE(audio, nullptr) << extension;
    const auto heard = tools::ebur128_summary(out);
    std::printf("[true peak] narrated opening, %s (%s): %.1f dBTP, %.1f LUFS\n", extension,
                audio->value("codec_name", "").c_str(), heard.true_peak, heard.integrated);
    EXPECT_LE(heard.true_peak, -1.5) << extension;
    EXPECT_NEAR(heard.integrated, unencoded.integrated, 0.5) << extension;
  }
}

// Music ducks under a voice by what its setting says: with the voice a recording of digital
// silence, an export with ducking on divided by one with it off is the music's own gain, 1 − duck
// under each line (after the dip) and 1 between lines (once it is back).
TEST(Ducking, MusicDipsUnderEachLineByItsSetting) {
  const fs::path dir = tools::scratch_dir();
  const fs::path music =
      made_sound(dir / "music.wav", "0.2*sin(2*PI*220*t)+0.1*sin(2*PI*330*t)", 8);
  const fs::path silence = made_sound(dir / "line.wav", "0", 2);
  struct Case {
    float duck;
  };
  for (const auto [duck] : {Case{0.65f}, Case{0.3f}}) {
    std::vector<float> heard[2];
    for (const bool on : {false, true}) {
      Project p = qm_core::model::project::new_project("duck");
      p.presentation.mix.limit = false;
      auto& bed = add_sound(p, music, clip::TrackKind::Music, 0, 8000);
      bed.duck = on ? duck : 0.0f;
      add_sound(p, silence, clip::TrackKind::Microphone, 1000, 2000);  // a line at 1-3 s
      add_sound(p, silence, clip::TrackKind::Microphone, 5000, 2000);  // and at 5-7 s
      const fs::path wav = dir / fmt::format("duck{}-{}.wav", on, duck);
      ProjectSound sound(p);
      const auto written = export_sound_file(sound, Range{0, 8'000'000}, wav);
      ASSERT_TRUE(written) << sound_file_error_text(written.error(), wav);
      heard[on] = decoded(wav);
    }
    // The dip takes a quarter second before each line and comes back over half a second after.
    for (const auto& [from, to] : {std::pair{1.05, 2.95}, std::pair{5.05, 6.95}})
      EXPECT_NEAR(rms(heard[1], from, to) / rms(heard[0], from, to), 1.0 - duck, 0.01)
          << duck << " under the line at " << from;
    for (const auto& [from, to] :
         {std::pair{0.1, 0.7}, std::pair{3.55, 4.7}, std::pair{7.55, 7.95}})
      EXPECT_NEAR(rms(heard[1], from, to) / rms(heard[0], from, to), 1.0, 0.01)
          << duck << " between lines at " << from;
  }
}

// With spoken lines in the mix, the export with ducking off less the one with it on holds only
// what ducking took away: the music times the duck under each line, nothing between the lines
// (the voice is the same in both and cancels). Measured against the music exported alone.
TEST(Ducking, TheDuckedExportDiffersFromTheUnduckedOneByTheMusicsDipOnly) {
  const fs::path dir = tools::scratch_dir();
  const fs::path music =
      made_sound(dir / "music.wav", "0.2*sin(2*PI*220*t)+0.1*sin(2*PI*330*t)", 8);
  const fs::path line = made_sound(
      dir / "spoken.wav", "0.3*sin(2*PI*1000*t)*(0.6+0.4*sin(2*PI*3*t))+0.05*(random(0)-0.5)", 2);
  const auto exported = [&](float duck, bool voiced, const std::string& name) {
    Project p = qm_core::model::project::new_project("duck");
    p.presentation.mix.limit = false;
    add_sound(p, music, clip::TrackKind::Music, 0, 8000).duck = duck;
    if (voiced) {
      add_sound(p, line, clip::TrackKind::Microphone, 1000, 2000);
      add_sound(p, line, clip::TrackKind::Microphone, 5000, 2000);
    }
    const fs::path wav = dir / (name + ".wav");
    ProjectSound sound(p);
    const auto written = export_sound_file(sound, Range{0, 8'000'000}, wav);
    EXPECT_TRUE(written) << sound_file_error_text(written.error(), wav);
    return decoded(wav);
  };
  const std::vector<float> alone = exported(0.0f, false, "music-alone");
  struct Case {
    float duck;
  };
  for (const auto [duck] : {Case{0.65f}, Case{0.3f}}) {
    const std::vector<float> off = exported(0.0f, true, fmt::format("off{}", duck));
    const std::vector<float> on = exported(duck, true, fmt::format("on{}", duck));
    ASSERT_EQ(off.size(), on.size());
    ASSERT_EQ(off.size(), alone.size());
    std::vector<float> taken(off.size());
    for (std::size_t i = 0; i < off.size(); ++i) taken[i] = off[i] - on[i];
    for (const auto& [from, to] : {std::pair{1.05, 2.95}, std::pair{5.05, 6.95}})
      EXPECT_NEAR(rms(taken, from, to) / rms(alone, from, to), duck, 0.01)
          << duck << " under the line at " << from;
    for (const auto& [from, to] :
         {std::pair{0.1, 0.7}, std::pair{3.55, 4.7}, std::pair{7.55, 7.95}})
      EXPECT_LT(rms(taken, from, to) / rms(alone, from, to), 0.01)
          << duck << " between lines at " << from;
  }
}

TEST(LoudnessMatching, MeasuresTheWholeProgrammeAsEbur128Does) {
  const fs::path dir = tools::scratch_dir();
  const fs::path voice = voice_like(dir, 6, 0.1);
  Project p = voice_project(voice, 6000);
  p.presentation.mix.limit = false;
  const auto ours = audio::measure_mix_loudness(p, 0, 6'000'000);
  ASSERT_TRUE(ours.has_value());
  EXPECT_NEAR(*ours, tools::ebur128_summary(voice).integrated, 0.2);
}

TEST(LoudnessMatching, SilenceGivesNoLimiterAndTheExportSaysWhy) {
  const fs::path dir = tools::scratch_dir();
  const fs::path quiet = dir / "silence.wav";
  ASSERT_EQ(tools::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "anullsrc=r=48000:cl=stereo", "-t", "2", quiet.native()})
                .exit_code,
            0);
  Project p = voice_project(quiet, 2000);
  EXPECT_FALSE(audio::export_loudness_limiter(p, 0, 2'000'000, -14, -1).has_value());
  EXPECT_FALSE(audio::export_loudness_limiter(Project{}, 0, 2'000'000, -14, -1).has_value());
  p.presentation.mix.loudness = -14;
  ProjectSound sound(p);
  sound.prepare(0, 2'000'000);
  EXPECT_FALSE(sound.levelling().has_value());
}

TEST(LoudnessMatching, GainStaysInItsBoundsForVeryQuietAndVeryLoudMixes) {
  const fs::path dir = tools::scratch_dir();
  struct Case {
    double level;
    float target;
  };
  for (const auto [level, target] : {Case{0.0005, -14}, Case{0.9, -50}}) {
    const fs::path voice = voice_like(dir, 3, level);
    const Project p = voice_project(voice, 3000);
    const auto limiter = audio::export_loudness_limiter(p, 0, 3'000'000, target, 3.0f);
    ASSERT_TRUE(limiter.has_value()) << level;
    EXPECT_GE(limiter->gain(), 0.05f) << level;
    EXPECT_LE(limiter->gain(), 24.0f) << level;
    EXPECT_EQ(limiter->ceiling_db(), 0.0f) << "a ceiling over 0 dB is taken as 0 dB";
    fs::remove(voice);
  }
}

// A cut with a transition whose look brings a built-in sound (a flash: "fx-shutter") plays that
// sound in the export with its loudest moment on the cut, as ffmpeg decodes the file.
TEST(TransitionSoundExport, BuiltInSoundPlaysAtTheCut) {
  const fs::path dir = tools::scratch_dir();
  Project p = qm_core::model::project::new_project("cut");
  add_shape(p, "#ff0000", 0, ms(0), ms(1000));
  auto& b = add_shape(p, "#0000ff", 0, ms(1000), ms(1000));
  clip::ClipTransition t;
  t.kind = clip::TransitionKind::flash;
  t.duration = ms(400);
  t.sound = true;
  b.transition_in = t;
  const fs::path out = dir / "cut.mp4";
  const auto outcome = export_sound(p, out);
  ASSERT_TRUE(outcome) << fmt_error(outcome.error());
  const auto raw = dir / "cut.f32";
  const auto decoded = tools::run({"ffmpeg", "-v", "error", "-y", "-i", out.native(), "-ac", "2",
                                   "-ar", "48000", "-f", "f32le", raw.native()});
  ASSERT_EQ(decoded.exit_code, 0) << decoded.err;
  const std::string bytes = tools::read_bytes(raw);
  std::vector<float> s(bytes.size() / 4);
  std::memcpy(s.data(), bytes.data(), s.size() * 4);
  // The loudest 10 ms stretch, stepped by 1 ms.
  double best = -1, at_ms = -1, before = 0;
  for (std::size_t start = 0; start + 960 <= s.size(); start += 96) {
    double sum = 0;
    for (std::size_t i = start; i < start + 960; ++i) sum += std::abs(s[i]);
    if (sum > best) {
      best = sum;
      at_ms = (double(start) / 2 + 240) / 48.0;
    }
  }
  for (std::size_t i = 0; i < std::min<std::size_t>(s.size(), 2 * 24000); ++i)
    before = std::max(before, double(std::abs(s[i])));
  EXPECT_GT(best / 960, 0.01) << "the sound is heard";
  EXPECT_NEAR(at_ms, 1000.0, 10.0);
  EXPECT_LT(before, 0.001) << "nothing sounds half a second before the cut";
}

}  // namespace
}  // namespace qm_engine::export_
