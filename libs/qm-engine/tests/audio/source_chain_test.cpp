// Sources heard through their effect chains in the mix: hard signals never put a non-finite or
// over-full-scale sample into the mix, and the chains' states carry from block to block.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "audio/audio_test_media.hpp"
#include "audio/sound_measures.hpp"
#include "audio/source_effects.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/audio/mixer.hpp"

namespace qm_engine::audio {
namespace {
namespace media = qm_engine::audio::test_media;
namespace fs = std::filesystem;
namespace snd = qm_core::model::sound;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::TrackKind;
using qm_core::model::project::Project;

constexpr std::size_t kFrames = 48000;

fs::path signal_file(const fs::path& dir, const std::string& name, float (*at)(std::size_t)) {
  std::vector<float> s(2 * kFrames);
  for (std::size_t f = 0; f < kFrames; ++f) s[2 * f] = s[2 * f + 1] = at(f);
  const fs::path path = dir / (name + ".wav");
  EXPECT_TRUE(media::write_wav_f32(path, s));
  return path;
}

Project voice_project(const fs::path& file, const std::optional<snd::VoiceFx>& voice,
                      const std::optional<snd::Space>& space, float denoise = 0) {
  Project p = qm_core::model::project::new_project("chain");
  qm_core::model::media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = file.string();
  m.kind = qm_core::model::media::MediaKind::audio;
  m.duration = Time{1000000};
  m.has_audio = true;
  p.media.push_back(m);
  auto c = Clip::make(ClipKind::MicrophoneAudio, TrackKind::Microphone, Time{0}, Time{1000000});
  c.media_id = m.id;
  c.voice = voice;
  c.space = space;
  c.denoise = denoise;
  p.timeline.clips.push_back(c);
  return p;
}

snd::VoiceFx repairs(float enhance, float dereverb) {
  snd::VoiceFx v;
  v.preset = snd::VoicePreset::Custom;
  v.enhance = enhance;
  v.dereverb = dereverb;
  return v;
}

snd::VoiceFx everything_at_the_top() {
  snd::VoiceFx v = repairs(1, 1);
  v.custom = snd::VoiceValues{400, 12, 12, 12, 1000, -60, 20, 24, 1, true, true, true};
  v.character = snd::VoiceCharacter::Robot;
  return v;
}

struct Chain {
  const char* name;
  std::optional<snd::VoiceFx> voice;
  std::optional<snd::Space> space;
  float denoise = 0;
};

std::vector<Chain> every_chain() {
  std::vector<Chain> chains{
      {"dereverb", repairs(0, 1), {}},
      {"enhance", repairs(1, 0), {}},
      {"podcast", snd::VoiceFx{snd::VoicePreset::Podcast, 1, {}, 0, 0, {}, 1}, {}},
      {"custom at the top",
       snd::VoiceFx{snd::VoicePreset::Custom, 1, everything_at_the_top().custom, 0, 0, {}, 1},
       {}},
      {"hall", {}, snd::Space{snd::SpaceKind::Hall, 1}},
      {"room", {}, snd::Space{snd::SpaceKind::Room, 1}},
      {"denoise", {}, {}, 1},
      {"everything", everything_at_the_top(), snd::Space{snd::SpaceKind::Hall, 1}, 1},
  };
  for (int c = 0; c <= int(snd::VoiceCharacter::Echo); ++c) {
    snd::VoiceFx v = repairs(0, 0);
    v.character = static_cast<snd::VoiceCharacter>(c);
    chains.push_back({"character", v, {}});
  }
  return chains;
}

TEST(SourceChain, EachSegmentIsAJobOverItsCoveredFramesWithItsSourcesKeptStates) {
  MixSource a, b;
  a.clip_id = qm_core::ClipId::random();
  b.clip_id = qm_core::ClipId::random();
  std::vector<MixSegment> segments{{std::vector<float>(20), &a, 2, 7},
                                   {std::vector<float>(20), &b, 0, 10},
                                   {std::vector<float>(8), &a, 4, 4}};
  std::map<qm_core::ClipId, std::unique_ptr<SourceEffects>> kept;
  const auto jobs = mix_jobs(segments, kept);
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0].samples.data(), segments[0].samples.data() + 4);
  EXPECT_EQ(jobs[0].samples.size(), 10u);  // frames 2 to 7, two samples each
  EXPECT_EQ(jobs[1].samples.size(), 20u);
  EXPECT_TRUE(jobs[2].samples.empty());
  EXPECT_EQ(jobs[0].source, &a);
  EXPECT_EQ(kept.size(), 2u);
  EXPECT_EQ(jobs[0].effects, jobs[2].effects) << "one source keeps one set of states";
  EXPECT_NE(jobs[0].effects, jobs[1].effects);
  // The next block's jobs carry on with the same states.
  EXPECT_EQ(mix_jobs(std::span(segments).first(1), kept)[0].effects, jobs[0].effects);
}

TEST(SourceChain, HardSignalsNeverLeaveAChainNonFiniteOrOverFullScale) {
  const fs::path dir = media::fresh_work_dir();
  struct Signal {
    const char* name;
    float (*at)(std::size_t);
  };
  const Signal signals[] = {
      {"silence", [](std::size_t) { return 0.0f; }},
      {"square", [](std::size_t f) { return (f / 240) % 2 ? -1.0f : 1.0f; }},
      {"dc", [](std::size_t) { return 1.0f; }},
      {"impulse", [](std::size_t f) { return f == 4800 ? 1.0f : 0.0f; }},
  };
  for (const auto& [name, at] : signals) {
    const fs::path file = signal_file(dir, name, at);
    for (const auto& chain : every_chain()) {
      AudioMixer mixer =
          AudioMixer::make(voice_project(file, chain.voice, chain.space, chain.denoise));
      ASSERT_EQ(mixer.sources.size(), 1u);
      float peak = 0;
      bool finite = true;
      for (std::int64_t t = 0; t < 1000000; t += 100000)
        for (float v : mixer.mix(Time{t}, 4800)) {
          finite = finite && std::isfinite(v);
          peak = std::max(peak, std::abs(v));
        }
      EXPECT_TRUE(finite) << name << " through " << chain.name;
      EXPECT_LE(peak, 1.0f) << name << " through " << chain.name;
      if (std::string_view(name) == "silence") {
        EXPECT_LT(peak, 1e-6f) << chain.name;
      }
    }
  }
}

TEST(SourceChain, NonFiniteInputNeverReachesTheMix) {
  MixSource source;
  source.clip_id = qm_core::ClipId::random();
  source.dereverb = 1;
  source.enhance = 1;
  source.voice_values = everything_at_the_top().custom;
  source.character = snd::VoiceCharacter::Echo;
  source.character_amount = 1;
  source.space_kind = snd::SpaceKind::Hall;
  source.space_mix = 1;
  SourceEffects effects;
  std::vector<float> block(2 * 4800, 0.25f);
  block[100] = std::numeric_limits<float>::quiet_NaN();
  block[201] = std::numeric_limits<float>::infinity();
  SourceJob job{block, &source, &effects};
  run_source_jobs(std::span<SourceJob>(&job, 1));
  for (float v : block) ASSERT_TRUE(std::isfinite(v) && std::abs(v) <= 1.0f);
  // The next block is heard again, from fresh states.
  std::vector<float> next(2 * 4800);
  for (std::size_t f = 0; f < 4800; ++f)
    next[2 * f] = next[2 * f + 1] = 0.2f * float(std::sin(f * 0.05));
  SourceJob again{next, &source, &effects};
  run_source_jobs(std::span<SourceJob>(&again, 1));
  float peak = 0;
  for (float v : next) {
    ASSERT_TRUE(std::isfinite(v));
    peak = std::max(peak, std::abs(v));
  }
  EXPECT_GT(peak, 0.01f);
}

// Filters, envelopes, pitch lines and reverb tails run on across block edges: rendering in ten
// blocks gives the very samples of one render.
TEST(SourceChain, StatesCarryFromBlockToBlock) {
  const fs::path dir = media::fresh_work_dir();
  const fs::path file = signal_file(dir, "voice", [](std::size_t f) {
    return 0.3f * float(std::sin(2 * M_PI * 180 * double(f) / 48000)) *
           (f % 12000 < 6000 ? 1.0f : 0.1f);
  });
  for (const auto& chain : every_chain()) {
    const Project p = voice_project(file, chain.voice, chain.space, chain.denoise);
    AudioMixer whole = AudioMixer::make(p), blocks = AudioMixer::make(p);
    const auto once = whole.mix(Time{0}, kFrames);
    std::vector<float> pieces;
    for (std::int64_t t = 0; t < 1000000; t += 100000) {
      const auto b = blocks.mix(Time{t}, 4800);
      pieces.insert(pieces.end(), b.begin(), b.end());
    }
    ASSERT_EQ(pieces.size(), once.size());
    EXPECT_EQ(pieces, once) << chain.name;
  }
}

// The mixer's first second, block by block.
std::vector<float> render(AudioMixer mixer) {
  std::vector<float> out;
  for (std::int64_t t = 0; t < 1000000; t += 100000) {
    const auto b = mixer.mix(Time{t}, 4800);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// Mixers rendering at once share the effect threads: each hears its own sources, every chain
// run once a block. Three voices with heavy chains mixed together equal the sum of each mixed
// alone, in every one of four mixers rendering the same project on four threads at once.
TEST(SourceChain, MixersAtOnceShareTheEffectThreadsAndEachHearsItsOwnSources) {
  const fs::path dir = media::fresh_work_dir();
  const fs::path file = signal_file(dir, "voice", [](std::size_t f) {
    return 0.3f * float(std::sin(2 * M_PI * 180 * double(f) / 48000)) *
           (f % 12000 < 6000 ? 1.0f : 0.1f);
  });
  const std::vector<Chain> chains{
      {"podcast", snd::VoiceFx{snd::VoicePreset::Podcast, 1, {}, 0, 0, {}, 1}, {}},
      {"enhance", repairs(1, 0), {}},
      {"everything", everything_at_the_top(), snd::Space{snd::SpaceKind::Hall, 1}, 1},
  };
  Project together = qm_core::model::project::new_project("chains");
  std::vector<float> expected(2 * kFrames, 0.0f);
  for (std::size_t i = 0; i < chains.size(); ++i) {
    const Project alone = voice_project(file, chains[i].voice, chains[i].space, chains[i].denoise);
    const auto solo = render(AudioMixer::make(alone));
    ASSERT_EQ(solo.size(), expected.size());
    for (std::size_t k = 0; k < solo.size(); ++k) expected[k] += solo[k];
    if (i == 0) together.media = alone.media;
    auto clip = alone.timeline.clips.front();
    clip.media_id = together.media.front().id;
    clip.lane_index = static_cast<std::uint16_t>(i);
    together.timeline.clips.push_back(clip);
  }
  std::vector<std::vector<float>> heard(4);
  {
    std::vector<std::jthread> threads;
    for (auto& out : heard) threads.emplace_back([&] { out = render(AudioMixer::make(together)); });
  }
  for (std::size_t i = 0; i < heard.size(); ++i) EXPECT_EQ(heard[i], expected) << "mixer " << i;
}

// Four voice clips with the same whole chain (enhance, the podcast sound, a character) have
// their voice chains run two at a time in the mix: the mix equals the sum of each clip mixed
// alone, where each runs by itself.
TEST(SourceChain, FourAlikeVoicesMixAsTheSumOfEachAlone) {
  const fs::path dir = media::fresh_work_dir();
  float (*const voices[])(std::size_t) = {
      [](std::size_t f) {
        return 0.2f * float(std::sin(2 * M_PI * 110 * double(f) / 48000)) *
               (f % 12000 < 6000 ? 1.0f : 0.1f);
      },
      [](std::size_t f) {
        return 0.15f * float(std::sin(2 * M_PI * 140 * double(f) / 48000)) *
               (f % 9000 < 3000 ? 1.0f : 0.2f);
      },
      [](std::size_t f) {
        return 0.1f * float(std::sin(2 * M_PI * 6500 * double(f) / 48000) +
                            std::sin(2 * M_PI * 170 * double(f) / 48000));
      },
      [](std::size_t f) {
        return f % 4800 < 50 ? 0.5f : 0.05f * float(std::sin(2 * M_PI * 200 * double(f) / 48000));
      },
  };
  snd::VoiceFx chain{snd::VoicePreset::Podcast, 0.8f, {}, 0.6f, 0, snd::VoiceCharacter::Deep, 0.5f};
  Project together = qm_core::model::project::new_project("alike");
  std::vector<float> expected(2 * kFrames, 0.0f);
  for (std::size_t i = 0; i < std::size(voices); ++i) {
    const Project alone =
        voice_project(signal_file(dir, "voice" + std::to_string(i), voices[i]), chain, {});
    const auto solo = render(AudioMixer::make(alone));
    ASSERT_EQ(solo.size(), expected.size());
    for (std::size_t k = 0; k < solo.size(); ++k) expected[k] += solo[k];
    together.media.push_back(alone.media.front());
    auto clip = alone.timeline.clips.front();
    clip.lane_index = static_cast<std::uint16_t>(i);
    together.timeline.clips.push_back(clip);
  }
  EXPECT_EQ(render(AudioMixer::make(together)), expected);
}

// A child forked after the effect threads started has none of them: it mixes on its own
// thread, never touching the threads' lock (a worker may have held it at the fork), and hears
// what its parent hears.
TEST(SourceChain, AForkedChildMixesAloneAndHearsWhatItsParentHears) {
  const fs::path dir = media::fresh_work_dir();
  const fs::path file = signal_file(dir, "voice", [](std::size_t f) {
    return 0.3f * float(std::sin(2 * M_PI * 220 * double(f) / 48000));
  });
  Project p = voice_project(file, repairs(1, 0), {});
  auto second = p.timeline.clips.front();
  second.id = qm_core::ClipId::random();
  second.lane_index = 1;
  second.voice = snd::VoiceFx{snd::VoicePreset::Podcast, 1, {}, 0, 0, {}, 1};
  p.timeline.clips.push_back(second);
  const auto mixed = [&] { return AudioMixer::make(p).mix(Time{0}, kFrames); };
  const auto parent = mixed();  // the effect threads are running from here on
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    ::alarm(60);  // a child left waiting ends rather than hang the test
    const auto heard = mixed();
    const auto bytes = heard.size() * sizeof(float);
    ::_exit(::write(fds[1], heard.data(), bytes) == static_cast<ssize_t>(bytes) ? 0 : 1);
  }
  ::close(fds[1]);
  std::vector<float> heard(parent.size());
  std::size_t got = 0;
  const auto bytes = heard.size() * sizeof(float);
  for (ssize_t n; got < bytes && (n = ::read(fds[0], reinterpret_cast<char*>(heard.data()) + got,
                                             bytes - got)) > 0;)
    got += static_cast<std::size_t>(n);
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not finish its mix";
  ASSERT_EQ(got, bytes);
  EXPECT_EQ(heard, parent);
}

TEST(SourceChain, AHallAddsATailAndKeepsTheDrySound) {
  const fs::path dir = media::fresh_work_dir();
  const fs::path file =
      signal_file(dir, "click", [](std::size_t f) { return f == 4800 ? 0.5f : 0.0f; });
  AudioMixer dry = AudioMixer::make(voice_project(file, {}, {}));
  AudioMixer hall =
      AudioMixer::make(voice_project(file, {}, snd::Space{snd::SpaceKind::Hall, 0.5f}));
  const auto a = dry.mix(Time{0}, kFrames), b = hall.mix(Time{0}, kFrames);
  EXPECT_FLOAT_EQ(b[2 * 4800], a[2 * 4800]) << "the click itself is untouched";
  double tail = 0;
  for (std::size_t f = 4800 + 4800; f < kFrames; ++f) tail += double(b[2 * f]) * b[2 * f];
  EXPECT_GT(tail, 1e-6) << "the hall rings on a tenth of a second later";
}

// A room recording: noise that stops at 0.4 s and leaves a tail falling 60 dB in 0.8 s.
float room_recording(std::size_t f) {
  static const std::vector<float> noise = [] {
    std::vector<float> n(kFrames);
    std::uint32_t seed = 11;
    for (float& v : n) {
      seed = seed * 1664525u + 1013904223u;
      v = float(seed >> 8) / float(1 << 24) - 0.5f;
    }
    return n;
  }();
  const double t = f < 19200 ? 0.0 : double(f - 19200) / 48000.0;
  return 0.4f * noise[f] * float(std::pow(10.0, -3.0 * t / 0.8));
}

// A voice in that room: 0.4 s of a sung 200 Hz tone over its own reverberation, then the
// room's tail alone, noise-like and falling 60 dB in 0.8 s.
float voice_in_a_room(std::size_t f) {
  const float room = room_recording(f);
  if (f >= 19200) return 0.5f * room;
  const double t = double(f) / 48000;
  return 0.3f * float(std::sin(2 * M_PI * 200 * t) + 0.5 * std::sin(2 * M_PI * 400 * t)) +
         0.05f * room;
}

// Dereverb and enhance in the mix, read from the streamed source as the export hears it.
// Enhance brings the denoiser along (at 0.8 of its amount), which takes the diffuse tail
// away behind a voice; the room alone, with nothing to keep, only dereverb shortens.
TEST(SourceChain, DereverbAndEnhanceShortenARoomsDecayInTheMix) {
  const fs::path dir = media::fresh_work_dir();
  const fs::path room = signal_file(dir, "room", room_recording);
  const fs::path voice = signal_file(dir, "voice", voice_in_a_room);
  const auto decay = [&](const fs::path& file, const std::optional<snd::VoiceFx>& fx) {
    AudioMixer mixer = AudioMixer::make(voice_project(file, fx, {}));
    std::vector<float> out;
    for (std::int64_t t = 0; t < 1000000; t += 100000) {
      const auto b = mixer.mix(Time{t}, 4800);
      out.insert(out.end(), b.begin(), b.end());
    }
    return measures::rt60(out, 19200);
  };
  struct Case {
    const fs::path* file;
    const char* what;
    snd::VoiceFx fx;
    double at_most;  // of the untouched decay
  };
  for (const auto& [file, what, fx, at_most] :
       {Case{&room, "the room, dereverb 1", repairs(0, 1), 0.7},
        Case{&voice, "a voice, dereverb 1", repairs(0, 1), 0.7},
        Case{&voice, "a voice, enhance 1", repairs(1, 0), 0.75},
        Case{&voice, "a voice, enhance 0.5", repairs(0.5f, 0), 0.95}}) {
    const double untouched = decay(*file, std::nullopt);
    EXPECT_NEAR(untouched, 0.8, 0.08) << what;
    EXPECT_LT(decay(*file, fx), at_most * untouched) << what;
  }
}

TEST(SourceChain, TheLevelDisplayShowsEachVoiceCompressorsReduction) {
  const fs::path dir = media::fresh_work_dir();
  const fs::path file = signal_file(dir, "loud", [](std::size_t f) {
    return 0.7f * float(std::sin(2 * M_PI * 220 * double(f) / 48000));
  });
  snd::VoiceFx podcast{snd::VoicePreset::Podcast, 1, {}, 0, 0, {}, 1};
  Project p = voice_project(file, podcast, {});
  AudioMixer mixer = AudioMixer::make(p);
  mixer.level_queue = std::make_shared<LevelQueue>();
  mixer.render(Time{0}, 24000);
  const auto snapshots = mixer.level_queue->snapshots();
  ASSERT_FALSE(snapshots.empty());
  const auto& last = snapshots.back().voice_reductions;
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].first, p.timeline.clips[0].id);
  EXPECT_GT(last[0].second, 3.0f) << "a -3 dBFS tone is well over the podcast sound's threshold";
}

}  // namespace
}  // namespace qm_engine::audio
