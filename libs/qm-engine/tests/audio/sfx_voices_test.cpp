// Every synth voice and preset rendered to a WAV file and measured by ffmpeg: length, peak
// level, that it sounds at all, where the tonal voices put their pitch, and that the seed
// alone decides the noise.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <numbers>
#include <optional>
#include <regex>
#include <set>
#include <string>

#include "audio/audio_test_media.hpp"
#include "audio/mix_hex.hpp"
#include "audio/sfx_synth.hpp"
#include "qm/engine/audio/builtin_sounds.hpp"

namespace qm_engine::audio {
namespace {
namespace media = qm_engine::audio::test_media;
namespace fs = std::filesystem;
using sfx::SynthVoice;

// ffmpeg's astats of a WAV file after an optional filter: the overall figures, or one channel's.
struct Stats {
  std::string text;
  // Channel 0 stands for the overall figures. The text is cut at the section's heading and the
  // first match after it is taken, so with channel 2 the figures of channel 1 are passed over. If
  // the heading is missing, the whole text is searched.
  double get(const std::string& key, int channel = 0) const {
    const auto from =
        channel == 0 ? text.find("Overall") : text.find("Channel: " + std::to_string(channel));
    const std::string part = from == std::string::npos ? text : text.substr(from);
    std::smatch m;
    const std::regex re(key + ": ([-0-9.]+|-inf)");
    // A missing figure fails the test here, and the NAN makes the caller's comparisons fail too,
    // since no ordering with NAN holds.
    if (!std::regex_search(part, m, re)) {
      ADD_FAILURE() << key << " in\n" << text;
      return NAN;
    }
    return m[1] == "-inf" ? -INFINITY : std::stod(m[1]);
  }
};
Stats astats(const fs::path& wav, const std::string& filter = "") {
  Stats s;
  // The filter runs before astats, so the figures describe the filtered sound. The null output
  // makes ffmpeg decode everything without writing a file, and the text it prints is gathered for
  // Stats::get to search.
  EXPECT_EQ(media::run_program({"ffmpeg", "-hide_banner", "-nostats", "-i", wav.string(), "-af",
                                filter.empty() ? "astats" : filter + ",astats", "-f", "null", "-"},
                               {}, &s.text),
            0);
  return s;
}

fs::path written(const fs::path& dir, const std::string& name, const std::vector<float>& s) {
  const auto wav = dir / (name + ".wav");
  EXPECT_TRUE(media::write_wav_f32(wav, s)) << name;
  return wav;
}

// The strongest frequency of the left channel between two times, from ffmpeg's decode of the
// file: a Hann-windowed DFT scanned in 0.5 % steps from 30 Hz to 8 kHz, then refined.
double strongest_hz(const fs::path& wav, const fs::path& dir, double from_s, double to_s) {
  const auto s = media::ffmpeg_decode(wav, dir);
  const auto first = std::size_t(from_s * 48000);
  // The end is clipped to what was decoded, so a window may reach past a short sound. It still has
  // to hold at least two frames, because the window below divides by the count less one.
  const auto last = std::min(std::size_t(to_s * 48000), s.size() / 2);
  std::vector<double> x;
  for (std::size_t i = first; i < last; ++i) {
    const double w =
        0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i - first) / double(last - first - 1));
    x.push_back(w * s[2 * i]);
  }
  // Correlates the samples with a rotating unit vector at any frequency, not just the bins of an
  // FFT. Each sample turns the vector by one multiplication, which saves a sine and a cosine per
  // sample.
  const auto power = [&](double hz) {
    std::complex<double> acc = 0;
    const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi * hz / 48000);
    std::complex<double> rot = 1;
    for (const double v : x) {
      acc += v * rot;
      rot *= step;
    }
    return std::norm(acc);
  };
  // Power is never negative, so starting at -1 lets the first frequency win. Steps by a factor
  // keep the relative precision the same at 30 Hz and at 8 kHz, and cover the range in about 1120
  // tries.
  double best = 30, best_power = -1;
  for (double hz = 30; hz < 8000; hz *= 1.005)
    if (const double p = power(hz); p > best_power) best = hz, best_power = p;
  // The loop below changes `best`, so its bounds need a copy that stands still. They reach
  // slightly further than one coarse step to each side: around 1000 Hz it scans about 994 to 1006
  // Hz in steps of 0.2 Hz.
  const double centre = best;
  for (double hz = centre / 1.006; hz < centre * 1.006; hz *= 1.0002)
    if (const double p = power(hz); p > best_power) best = hz, best_power = p;
  return best;
}

// The loops over voices run from 0 to 44; a voice numbered 45 or more would go untested until this
// grows.
constexpr int kVoices = 45;

SynthVoice voice_at(int i) { return SynthVoice(i); }

TEST(SfxVoices, EveryVoiceAtItsOwnLengthAsFfmpegMeasuresIt) {
  const auto dir = media::fresh_work_dir();
  for (int v = 0; v < kVoices; ++v) {
    const std::string name(builtin::voice_name(std::uint8_t(v)));
    SCOPED_TRACE(name);
    // The name comes from the built-in list by number and is parsed by the synth, so this holds
    // the two in the same order.
    ASSERT_EQ(sfx::parse_voice(name), voice_at(v));
    // The request is voice, pitch, seed and length; without a length the voice plays at its
    // default one.
    const auto s = sfx::synthesize({voice_at(v), 1, 7, std::nullopt});
    const auto frames = std::size_t(sfx::default_duration(voice_at(v)) * 48000);
    ASSERT_EQ(s.size(), 2 * frames);
    // The last frame is exactly zero on both channels, so the sound cannot end in a click.
    EXPECT_EQ(s[s.size() - 2], 0.0f);
    EXPECT_EQ(s[s.size() - 1], 0.0f);
    const auto stats = astats(written(dir, name, s));
    // astats counts samples per channel, so this is the number of frames and not of floats.
    EXPECT_EQ(stats.get("Number of samples"), double(frames));
    // The loudness step leaves no peak above 0.5 (−6.02 dBFS) and sets an RMS of 0.1
    // (−20 dBFS) unless the peak would pass that.
    const double peak = stats.get("Peak level dB"), rms = stats.get("RMS level dB");
    EXPECT_LE(peak, -6.02 + 0.05);
    EXPECT_LE(rms, -20 + 0.05);
    EXPECT_GT(rms, -40);
    // One of the two limits has to be what stopped the gain. A peak of -6.0 dB with an RMS of -27
    // dB passes on its peak; a peak of -12 dB with an RMS of -23 dB meets neither, its smaller
    // distance being 3, and fails.
    EXPECT_LT(std::min(std::abs(peak + 6.02), std::abs(rms + 20)), 0.3) << peak << " " << rms;
    // The tool layer's path for the plain voice now names a sound of the voice's own length.
    const auto request = builtin::sfx_request_from_name(name, 7);
    ASSERT_TRUE(request);
    const auto ref = builtin::builtin_media_ref(builtin::sfx_sound_and_length(*request));
    ASSERT_TRUE(ref) << builtin::sfx_sound_and_length(*request);
    ASSERT_TRUE(ref->duration);
    // 48 frames are a millisecond, so 5760 frames, for example, have to be reported as 120000 us.
    EXPECT_EQ(ref->duration->us, std::llround(double(frames) / 48.0 * 1000.0));
  }
}

TEST(SfxVoices, LengthsAreClampedAndVoicesStretch) {
  const auto dir = media::fresh_work_dir();
  // The first two rows show the limits: 0.01 s is raised to 0.02 s, or 960 frames, and 45 s is cut
  // to 30 s, or 1440000 frames. The other lengths lie within them and are kept as asked.
  const struct {
    SynthVoice voice;
    float seconds;
    std::size_t frames;
  } cases[] = {
      {SynthVoice::whoosh, 0.01f, 960},       {SynthVoice::explosion, 45, 1440000},
      {SynthVoice::flutter, 3, 144000},       {SynthVoice::swell, 3, 144000},
      {SynthVoice::power_up, 1, 48000},       {SynthVoice::slide_whistle, 2, 96000},
      {SynthVoice::glitch, 0.02f, 960},       {SynthVoice::film_scratch, 0.3f, 14400},
      {SynthVoice::notification, 0.1f, 4800},
  };
  for (const auto& c : cases) {
    const std::string name(builtin::voice_name(std::uint8_t(c.voice)));
    SCOPED_TRACE(name + " " + std::to_string(c.seconds));
    const auto s = sfx::synthesize({c.voice, 1, 3, c.seconds});
    ASSERT_EQ(s.size(), 2 * c.frames);
    const auto stats = astats(written(dir, name, s));
    EXPECT_LE(stats.get("Peak level dB"), -6.02 + 0.05);
    EXPECT_GT(stats.get("RMS level dB"), -40);
  }
}

// At 0.07 s the time for keystrokes both starts and stops at 20 ms, and 0.03 s at 30 sparkles a
// second comes to 0.9, less than one whole sparkle.
TEST(SfxVoices, RecipesThatHaveNothingToPlayAreSilent) {
  // Keystrokes start at 20 ms and stop 50 ms before the end; sparkles number 30 a second.
  for (const auto& request : {sfx::SynthRequest{SynthVoice::typing, 1, 4, 0.07f},
                              sfx::SynthRequest{SynthVoice::sparkle, 1, 4, 0.03f}}) {
    const auto s = sfx::synthesize(request);
    EXPECT_EQ(s.size(), 2 * std::size_t(*request.duration * 48000));
    // Exact zeros are asked for, so a loudness step that divided by a peak of zero would fail
    // here: NAN equals nothing, not even itself.
    EXPECT_EQ(s, std::vector<float>(s.size(), 0.0f)) << int(request.voice);
  }
  // At 0.2 s the keystrokes have from 20 to 150 ms, so the same voice is heard again.
  EXPECT_NE(sfx::synthesize({SynthVoice::typing, 1, 4, 0.2f}), std::vector<float>(2 * 9600, 0.0f));
}

TEST(SfxVoices, TonalVoicesSoundWhereTheirRecipesPutThem) {
  const auto dir = media::fresh_work_dir();
  // The times are in seconds and pick a stretch where one note stands out: the coin is measured up
  // to 79 ms for its first note and from 100 ms for its second. Pitch multiplies the recipe's
  // frequency, so a beep at 0.5 is expected at 500 Hz and not 1000.
  const struct {
    SynthVoice voice;
    float pitch;
    double from, to, hz;
  } cases[] = {
      {SynthVoice::click, 1, 0, 0.03, 2000},
      {SynthVoice::tick, 1, 0, 0.03, 3600},
      {SynthVoice::beep, 1, 0, 0.12, 1000},
      {SynthVoice::beep, 0.5f, 0, 0.12, 500},
      {SynthVoice::ding, 1, 0.05, 0.6, 1046.5},
      {SynthVoice::ding, 2, 0.05, 0.6, 2093},
      {SynthVoice::notification, 1, 0.01, 0.125, 1046.5},    // before the second strike
      {SynthVoice::toggle, 1, 0, 0.03, 2200},
      {SynthVoice::success, 1, 0.005, 0.079, 784},
      {SynthVoice::coin, 1, 0.005, 0.079, 988},
      {SynthVoice::coin, 1, 0.1, 0.4, 1319},
      {SynthVoice::error, 1, 0.005, 0.115, 165},
      {SynthVoice::error, 2, 0.005, 0.115, 330},
  };
  for (const auto& c : cases) {
    const std::string name(builtin::voice_name(std::uint8_t(c.voice)));
    SCOPED_TRACE(name + " at pitch " + std::to_string(c.pitch));
    // The pitch is part of the file name, which keeps the renders of one voice at two pitches
    // apart.
    const auto wav = written(dir, name + std::to_string(c.pitch),
                             sfx::synthesize({c.voice, c.pitch, 1, std::nullopt}));
    // Two percent is 20 Hz at 1000 Hz, well under a semitone, which is about six percent.
    EXPECT_NEAR(strongest_hz(wav, dir, c.from, c.to), c.hz, 0.02 * c.hz);
  }
}

// The level of one band, from ffmpeg's band-pass and astats.
double band_db(const fs::path& wav, const std::string& trim, double hz) {
  // The trim is "start:end" in seconds and comes before the band-pass, so sound outside it cannot
  // ring into the measurement. A Q of 20 passes a band one twentieth of its centre wide, about 50
  // Hz at 1000 Hz.
  return astats(wav, "atrim=" + trim + ",bandpass=f=" + std::to_string(hz) + ":width_type=q:w=20")
      .get("RMS level dB");
}

TEST(SfxVoices, TheNotificationsSecondStrikeComesAFifthHigherAt130Ms) {
  const auto dir = media::fresh_work_dir();
  const auto wav =
      written(dir, "notification", sfx::synthesize({SynthVoice::notification, 1, 1, {}}));
  // A fifth is a ratio of 3 to 2, so 1046.5 Hz goes up to 1569.75 Hz. The band is measured before
  // 120 ms and after 140 ms, clear of the strike at 130 ms, and has to gain 12 dB, four times the
  // amplitude.
  EXPECT_GT(band_db(wav, "0.14:0.3", 1569.75) - band_db(wav, "0:0.12", 1569.75), 12);
  // Cut short before it, only the first strike plays.
  const auto short_wav =
      written(dir, "short", sfx::synthesize({SynthVoice::notification, 1, 1, 0.12f}));
  // The first strike leaks a little into the upper band, so the test asks for a tenth of the lower
  // band's amplitude, not for silence.
  EXPECT_LT(band_db(short_wav, "0:0.12", 1569.75), band_db(short_wav, "0:0.12", 1046.5) - 20);
}

TEST(SfxVoices, ABeepStopsAt130MsWhateverItsLength) {
  const auto dir = media::fresh_work_dir();
  // The length asked for is far beyond the gate, so a beep that stretched with it would still be
  // sounding in the late window.
  const auto wav = written(dir, "beep", sfx::synthesize({SynthVoice::beep, 1, 1, 0.6f}));
  // Only the room's tail is left after the gate.
  EXPECT_LT(band_db(wav, "0.4:0.6", 1000), band_db(wav, "0:0.13", 1000) - 20);
}

TEST(SfxVoices, WhooshesMoveFromLeftToRight) {
  const auto dir = media::fresh_work_dir();
  for (const auto voice : {SynthVoice::whoosh, SynthVoice::swoosh, SynthVoice::swipe}) {
    const std::string name(builtin::voice_name(std::uint8_t(voice)));
    const auto wav = written(dir, name, sfx::synthesize({voice, 1, 9, std::nullopt}));
    const float d = sfx::default_duration(voice);
    // The windows follow the voice's own length: its first 30 percent and its last quarter, which
    // the trim below leaves open at the end.
    const auto early = astats(wav, "atrim=0:" + std::to_string(0.3 * d));
    const auto late = astats(wav, "atrim=" + std::to_string(0.75 * d));
    // Left over right, in dB: the sound starts on the left and the balance moves right (the
    // room's tail of the middle keeps the end from going fully right).
    const double early_lean = early.get("RMS level dB", 1) - early.get("RMS level dB", 2);
    const double late_lean = late.get("RMS level dB", 1) - late.get("RMS level dB", 2);
    EXPECT_GT(early_lean, 1.5) << name;
    // The change is tested rather than the final side: a lean of 3 dB to the left that ends at 2
    // dB to the right has moved 5 dB and passes.
    EXPECT_GT(early_lean - late_lean, 4) << name << ": " << early_lean << " then " << late_lean;
  }
}

TEST(SfxVoices, TheSeedAloneDecidesTheNoise) {
  // Voices without noise or random choices sound the same whatever the seed.
  const std::set<SynthVoice> fixed = {
      SynthVoice::pop,        SynthVoice::ding,          SynthVoice::notification,
      SynthVoice::toggle,     SynthVoice::success,       SynthVoice::error,
      SynthVoice::laser,      SynthVoice::coin,          SynthVoice::power_up,
      SynthVoice::power_down, SynthVoice::jump,          SynthVoice::boing,
      SynthVoice::sub_drop,   SynthVoice::heartbeat,     SynthVoice::bubble,
      SynthVoice::beep,       SynthVoice::slide_whistle, SynthVoice::blip_up,
      SynthVoice::blip_down,  SynthVoice::tape_stop,     SynthVoice::wobble};
  for (int v = 0; v < kVoices; ++v) {
    SCOPED_TRACE(std::string(builtin::voice_name(std::uint8_t(v))));
    const auto a = sfx::synthesize({voice_at(v), 1.3f, 0, std::nullopt});
    // Samples are compared for exact equality, so a render may depend on nothing but its request;
    // state left over from an earlier call would show here.
    EXPECT_EQ(a, sfx::synthesize({voice_at(v), 1.3f, 0, std::nullopt}));
    const auto b = sfx::synthesize({voice_at(v), 1.3f, 1, std::nullopt});
    // The set is checked both ways: the 21 voices in it must ignore the seed and the other 24 must
    // change with it. A voice that gains or loses noise has to move in or out of the set.
    if (fixed.contains(voice_at(v)))
      EXPECT_EQ(a, b);
    else
      EXPECT_NE(a, b);
    // Pitches outside 0.25 to 4 play at the nearest end.
    EXPECT_EQ(sfx::synthesize({voice_at(v), 10, 2, 0.1f}),
              sfx::synthesize({voice_at(v), 4, 2, 0.1f}));
  }
}

TEST(SfxVoices, EveryPresetIsFoundAndRendersItsRequest) {
  const auto dir = media::fresh_work_dir();
  const auto table = sfx::presets();
  // The built-in list's count has to agree with the synth's own table, as each preset is looked up
  // through both below.
  ASSERT_EQ(table.size(), builtin::preset_count());
  std::map<std::string, int> categories;
  for (const auto& preset : table) {
    const std::string name(preset.name);
    SCOPED_TRACE(name);
    ++categories[std::string(preset.category)];
    // The address is compared, so the lookup has to return the table's own entry and not another
    // one with equal values.
    EXPECT_EQ(sfx::find_preset(name), &preset);
    const auto s = sfx::synthesize(preset.request(5));
    // A preset without a length of its own takes the default of the voice it is built on.
    const float d = preset.duration ? *preset.duration : sfx::default_duration(preset.voice);
    ASSERT_EQ(s.size(), 2 * std::size_t(d * 48000));
    const auto stats = astats(written(dir, name, s));
    EXPECT_LE(stats.get("Peak level dB"), -6.02 + 0.05);
    EXPECT_GT(stats.get("RMS level dB"), -40);
    // The tool layer reads the same request from the name.
    const auto request = builtin::sfx_request_from_name(name, 5);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->voice, std::uint8_t(preset.voice));
    EXPECT_EQ(request->pitch, preset.pitch);
    EXPECT_EQ(request->duration, preset.duration);
  }
  // The five counts add up to 105, so a new preset has to be entered here under its category.
  EXPECT_EQ(categories,
            (std::map<std::string, int>{
                {"ui", 25}, {"motion", 42}, {"impacts", 14}, {"game", 20}, {"texture", 4}}));
  EXPECT_EQ(table.back().name, "power_beep");
  // The spaces around the name, the capitals and the hyphen must not stop the lookup.
  const auto* boom = sfx::find_preset(" Deep-Boom ");
  ASSERT_NE(boom, nullptr);
  EXPECT_EQ(boom->voice, SynthVoice::impact);
  EXPECT_EQ(boom->pitch, 0.6f);
  EXPECT_EQ(boom->duration, 2.2f);
  // Presets named like a voice are that voice as designed.
  for (const char* both : {"riser", "sub_drop", "explosion", "coin", "jump", "spin", "tape_stop",
                           "wobble", "slide_whistle", "film_scratch"}) {
    const auto* preset = sfx::find_preset(both);
    ASSERT_NE(preset, nullptr) << both;
    // The right side is the plain voice at pitch 1 and its default length, so a preset that shares
    // a voice's name may not alter either in a way that can be heard.
    EXPECT_EQ(sfx::synthesize(preset->request(3)),
              sfx::synthesize({*sfx::parse_voice(both), 1, 3, std::nullopt}))
        << both;
  }
}

TEST(SfxVoices, MixesLayerVoicesAndPresets) {
  const auto dir = media::fresh_work_dir();
  builtin::Design design;
  builtin::MixLayer whoosh, boom;
  whoosh.sound = "whoosh";
  whoosh.seed = 2;
  boom.sound = "Deep Boom";
  boom.at = 0.5f;
  boom.seed = 3;
  design.layers = {whoosh, boom};
  // The path carries the whole design as text, so the audio is rendered from what was read back
  // out of it and not from the object above.
  const auto mix = builtin::builtin_audio(builtin::mix_path(design));
  ASSERT_TRUE(mix);
  // The boom starts at 0.5 s and lasts 2.2 s; the sum peaks at 0.708 (−3 dBFS).
  const auto stats = astats(written(dir, "mix", *mix));
  // The mix ends with its last layer: 0.5 s is 24000 frames and 2.2 s is 105600, together 129600
  // frames or 2.7 s.
  EXPECT_EQ(stats.get("Number of samples"), 24000 + 105600);
  // A mix is brought to a higher peak than a single sound, whose limit is 0.5.
  EXPECT_NEAR(stats.get("Peak level dB"), 20 * std::log10(0.708), 0.05);
  // The whoosh alone fills the first half second.
  EXPECT_GT(astats(written(dir, "mix", *mix), "atrim=0.2:0.45").get("RMS level dB"), -40);
}

// The room's delay lines: floor((tuning + spread) x rate) zero samples each, read from the start.
TEST(SfxRoom, LinesAreAsLongAsTheirTuningsAtThisRate) {
  constexpr float kRate = 1.0884354f;
  const std::vector<std::uint64_t> combs{1116, 1188, 1277, 1356}, allpasses{556, 441};
  // The spread is added to each tuning before scaling, so the right channel's lines are longer
  // than the left's and the echoes of the two sides do not fall together.
  const auto left = sfx::comb_lines(combs, 0, kRate), right = sfx::comb_lines(combs, 23, kRate);
  ASSERT_EQ(right.size(), 4u);
  EXPECT_EQ(right[0].samples.size(), 1239u);  // floor(1139 x 1.0884354)
  EXPECT_EQ(left[0].samples.size(), 1214u);   // floor(1116 x 1.0884354)
  for (const auto& line : right) {
    // A new line has nothing stored and starts at its first sample, so no sound from before can
    // leak into a render.
    EXPECT_EQ(line.position, 0u);
    EXPECT_EQ(line.store, 0);
    EXPECT_TRUE(std::ranges::all_of(line.samples, [](float v) { return v == 0; }));
  }
  const auto ap = sfx::allpass_lines(allpasses, 23, kRate);
  ASSERT_EQ(ap.size(), 2u);
  // 579 x 1.0884354 is 630.2 and 464 x 1.0884354 is 505.03, so the lines hold 630 and 505 samples;
  // the fraction is dropped, not rounded.
  EXPECT_EQ(ap[0].samples.size(), std::size_t(std::floor(579 * kRate)));
  EXPECT_EQ(ap[1].samples.size(), std::size_t(std::floor(464 * kRate)));
  // The length would be -1116 here; turned straight into an unsigned size it could ask for an
  // enormous buffer.
  EXPECT_TRUE(sfx::comb_lines(combs, 0, -1).front().samples.empty());  // a negative length is none
}

// A built-in mix is named by the hexadecimal text of its description, two lower-case digits a
// byte.
TEST(SfxMix, HexTextAppendsTwoDigitsPerByte) {
  std::string out = "x";
  // Built from a list of characters because a plain literal would end at the zero byte, which has
  // to be written as 00 like the others.
  const std::string bytes{'\x0a', '\xff', '\0', 'A'};
  // The digits go after what `out` already holds, so the x stays. A small byte keeps its leading
  // zero, 10 becoming 0a, or the pairs could not be told apart when read back.
  builtin::hex_text(bytes, out);
  EXPECT_EQ(out, "x0aff0041");
  builtin::Design design;
  builtin::MixLayer one;
  one.sound = "pop";
  design.layers = {one};
  const std::string path = builtin::mix_path(design);
  ASSERT_TRUE(path.starts_with("qm:mix/"));
  const auto back = builtin::parse_mix_path(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->layers.size(), 1u);
  EXPECT_EQ(back->layers[0].sound, "pop");
}

// A mix design reads as every record does: an object or the array of its values, unknown keys
// passed over, each wrong input refused with the reader's own words.
TEST(SfxMix, DesignsReadAsRecords) {
  builtin::MixLayer plain;
  plain.sound = "sub_thump";
  const auto one = builtin::read_design(R"({"layers":[{"sound":"sub_thump"}]})");
  ASSERT_TRUE(one) << one.error().message;
  // Comparing whole layers also checks that each field left out of the text has the default of a
  // new MixLayer.
  EXPECT_EQ(one->layers, std::vector{plain});

  builtin::MixLayer set = plain;
  set.reverse = true;
  set.lowpass = 6000;
  set.gain = -8;
  const auto kept = builtin::read_design(
      R"({"layers":[{"sound":"sub_thump","reverse":true,"lowpass":6000,"gain":-8,"volume":3}]})");
  ASSERT_TRUE(kept) << kept.error().message;
  // The text also has a volume of 3, a key the layer does not know; the equality shows that it
  // changed nothing.
  EXPECT_EQ(kept->layers, std::vector{set});

  builtin::MixLayer riser;
  riser.sound = "riser";
  riser.gain = -6;
  riser.fade_in = 0.4f;
  // As an array the values go by position: the third is the gain and the seventh the fade-in. The
  // array may stop early, and the fields after it keep their defaults.
  const auto array = builtin::read_design(R"({"layers":[["riser",0,-6,1,0,null,0.4]]})");
  ASSERT_TRUE(array) << array.error().message;
  EXPECT_EQ(array->layers, std::vector{riser});
  // The outermost array is the design, whose single value is the list of layers, and the innermost
  // is one layer.
  const auto whole_array = builtin::read_design(R"([[["riser",0,-6,1,0,null,0.4]]])");
  ASSERT_TRUE(whole_array) << whole_array.error().message;
  EXPECT_EQ(whole_array->layers, std::vector{riser});

  const auto none = builtin::read_design(R"({"layers":[]})");
  ASSERT_TRUE(none);
  // An empty list is a valid design, unlike a missing one, which is refused below.
  EXPECT_TRUE(none->layers.empty());
  const auto open_end = builtin::read_design(R"({"layers":[{"sound":"pop","to":null}]})");
  ASSERT_TRUE(open_end);
  // A null is read as no value, the same as leaving the key out.
  EXPECT_FALSE(open_end->layers[0].to);

  // The writer's own text reads back as the design it was written from.
  builtin::Design written;
  written.layers = {set, riser};
  const auto path = builtin::mix_path(written);
  // One layer sets the reverse, low-pass and gain and the other the fade-in, so a field that the
  // writer dropped or changed would break the equality.
  EXPECT_EQ(builtin::parse_mix_path(path), written);

  // Number errors come in two kinds: 1.5 is the wrong type for a seed, while -1 is an integer but
  // out of range. An array that is too short to hold a required value is refused by its length.
  struct Refused {
    const char* text;
    const char* message;
  } refused[] = {
      {"{}", "missing field `layers`"},
      {R"({"layers":[{}]})", "missing field `sound`"},
      {R"({"layers":[],"layers":[]})", "duplicate field `layers`"},
      {R"({"layers":[{"sound":"pop","seed":1.5}]})",
       "invalid type: floating point `1.5`, expected u32"},
      {R"({"layers":[{"sound":"pop","seed":-1}]})", "invalid value: integer `-1`, expected u32"},
      {R"({"layers":[{"sound":"pop","pitch":"up"}]})", "invalid type: string \"up\", expected f32"},
      {R"({"layers":[[]]})", "invalid length 0, expected struct Layer with 12 elements"},
      {"[]", "invalid length 0, expected struct Design with 1 element"},
      {R"({"layers":[]} x)", "trailing characters"},
      {R"("pop")", "invalid type: string \"pop\", expected struct Design"},
  };
  for (const auto& r : refused) {
    const auto read = builtin::read_design(r.text);
    ASSERT_FALSE(read) << r.text;
    // Only the start is compared, so the reader may add more, such as a position, after these
    // words.
    EXPECT_TRUE(read.error().message.starts_with(r.message))
        << r.text << ": " << read.error().message;
    // The same text wrapped in a mix path has to be refused as well, so a bad design cannot get in
    // by its name. The hex is built in a string of its own because hex_text appends.
    EXPECT_FALSE(builtin::parse_mix_path("qm:mix/" +
                                         [&] {
                                           std::string hex;
                                           builtin::hex_text(r.text, hex);
                                           return hex;
                                         }()))
        << r.text;
  }
}

TEST(SfxMix, NamesReadBackTwoHexDigitsAByte) {
  struct Case {
    std::string_view digits;
    std::optional<std::string> bytes;
  };
  // Capitals are read although the writer uses lower case. Within a pair a plus sign may stand
  // before a single digit, so +a is 0a, but not after it. An odd count is refused, and so are two
  // bytes that are not digits, like those of the accented letter in the last row.
  const Case cases[] = {
      {"0aFF", std::string("\x0a\xff")},
      {"", std::string()},
      {"+a+F", std::string("\x0a\x0f")},
      {"0a1", std::nullopt},
      {"0g", std::nullopt},
      {"a+", std::nullopt},
      {"0 ", std::nullopt},
      {"\xc3\xa9", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(builtin::mix_hex_bytes(c.digits), c.bytes) << c.digits;
  std::string text;
  builtin::hex_text(std::string("{\"layers\":[]}"), text);
  // What hex_text writes has to read back unchanged, quotes and brackets included.
  EXPECT_EQ(builtin::mix_hex_bytes(text), std::string("{\"layers\":[]}"));
}

}  // namespace
}  // namespace qm_engine::audio
