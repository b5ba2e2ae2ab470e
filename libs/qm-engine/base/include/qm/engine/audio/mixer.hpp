#pragma once

// The timeline's sound as one object: every audible clip flattened into a `MixSource`, rendered
// block by block into 48 kHz interleaved stereo f32. A mixer reflects the project as it was when
// built; owners build a new one after an edit.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/placement.hpp"
#include "qm/core/model/clip/sound.hpp"
#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/time.hpp"
#include "qm/engine/audio/decoded_file.hpp"
#include "qm/engine/audio/dsp.hpp"
#include "qm/engine/audio/helpers.hpp"
#include "qm/engine/audio/limiter.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_engine::audio {

using qm_core::ClipId;
using qm_core::Time;
namespace clip = qm_core::model::clip;
namespace sound = qm_core::model::sound;

// Everything the mix render needs to play one clip.
struct MixSource {
  qm_core::model::timing::TimeMap timing;
  std::string path;
  std::vector<qm_core::model::animation::Keyframe> volume_keys;
  std::vector<qm_core::model::animation::Keyframe> balance_keys;
  std::optional<std::string> fallback_path;
  std::optional<sound::VoiceFx> voice;  // the clip's own, else its lane's
  // The voice sound as the chain's sanitised values; none when they leave it nothing to do.
  std::optional<sound::VoiceValues> voice_values;
  float space_mix = 0;
  std::optional<sound::SpaceKind> space_kind;
  std::optional<sound::VoiceCharacter> character;
  float character_amount = 0;
  ClipId clip_id;
  Time start{};
  Time end{};
  Time source_in{};
  double speed = 1;
  std::optional<DecodedAudio> preloaded;
  // Where a looped, preloaded source turns round (frames of `preloaded`); end 0: at its end.
  LoopTurn turn{};
  Time fade_in{};
  Time fade_out{};
  Time duck_attack{};
  Time duck_release{};
  double rate = 1;
  double pitch_ratio = 1;
  Time crossfade_in{};
  Time crossfade_out{};
  std::int16_t lane_index = 0;
  clip::TrackKind track = clip::TrackKind::Screen;
  float volume = 1;
  float duck = 0;
  float denoise = 0;
  float lane_level = 1;
  float balance = 0;
  float lane_balance = 0;
  float enhance = 0;
  float dereverb = 0;
  bool looped = false;
  bool keep_pitch = false;
  std::uint8_t duck_under = 0;  // 0 voice, 1 effects, 2 both
  sound::FadeShape fade_shape = sound::FadeShape::Smooth;
  sound::ChannelMode channels = sound::ChannelMode::Stereo;
};

struct OneShot {
  DecodedAudio samples;
  Time start{};
  float gain = 1;
};

struct RoomToneBed {
  DecodedAudio samples;  // a seamless loop
  Time start{};
  Time end{};
  float gain = 1;
};

// K-weighted 100 ms block energies for short-term loudness.
class LoudnessMeter {
 public:
  void feed(std::span<const float> samples) noexcept;
  // Over the last min(30, blocks) blocks; none without any block.
  std::optional<double> short_term_lufs() const noexcept;
  const std::vector<double>& blocks() const noexcept { return blocks_; }

 private:
  struct Section {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double step(double x) noexcept;
  };
  std::vector<double> blocks_;
  std::array<std::array<Section, 2>, 2> k_{{
      {{{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
         0.73248077421585},
        {1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621}}},
      {{{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
         0.73248077421585},
        {1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621}}},
  }};
  double energy_ = 0;
  std::size_t frames_ = 0;
};

// Gated integrated loudness in LUFS of everything fed: the meter's 100 ms sums, collected as it
// makes them, form 400 ms blocks (75 % overlap) gated at -70 LUFS and then 10 LU below the
// mean of those left. None with fewer than four sums or nothing above the gates.
class IntegratedLoudness {
 public:
  void feed(std::span<const float> samples);
  std::optional<double> lufs() const;

 private:
  LoudnessMeter meter_;
  std::vector<double> sums_;
  std::size_t pending_ = 0;
};

struct LanePeak {
  std::uint64_t bucket = 0;
  std::int16_t lane_index = 0;
  std::uint8_t track = 0;
  float peak = 0;
  bool operator==(const LanePeak&) const = default;
};

// One meter reading for 25 ms (1,200 frames) of output.
struct LevelSnapshot {
  struct LaneLevel {
    float peak = 0;
    std::int16_t lane_index = 0;
    std::uint8_t track = 0;
    bool operator==(const LaneLevel&) const = default;
  };
  std::vector<LaneLevel> lane_levels;
  std::vector<std::pair<ClipId, float>> voice_reductions;
  std::uint32_t loudness_valid = 0;
  float short_term_lufs = 0;
  std::int64_t time = 0;
  float peak_left = 0;
  float peak_right = 0;
  float limiter_reduction_db = 0;
};

// The latest 10 s of snapshots, oldest first.
class LevelQueue {
 public:
  static constexpr std::size_t kCapacity = 400;
  void publish(LevelSnapshot snapshot);
  std::vector<LevelSnapshot> snapshots() const;

 private:
  mutable std::mutex lock_;
  std::deque<LevelSnapshot> queue_;
};

// The process-wide queue the preview attaches and the level command reads; made on first use.
std::shared_ptr<LevelQueue> level_queue();
void set_phone_check(bool on) noexcept;
void set_scrub_sound(bool on) noexcept;
bool phone_check_switch() noexcept;
bool scrub_sound_switch() noexcept;

// Media path → the file to read in its place.
using Substitutes = std::map<std::string, std::string>;

// The clips whose sound the mixer hears, in timeline order.
std::vector<const clip::Clip*> audible_clips(const qm_core::model::project::Project& project);

struct SourceState;   // per-clip reader state kept between blocks (mix_render.cpp)
struct StretchState;  // per-clip stretcher kept between blocks (mix_stretch.cpp)
struct SourceEffects;  // per-clip effect states kept between blocks (source_effects.cpp)

class AudioMixer {
 public:
  // Never fails: what cannot be found or decoded is simply not heard.
  static AudioMixer build(const qm_core::model::project::Project& project,
                          const Substitutes& substitutes);
  static AudioMixer make(const qm_core::model::project::Project& project);

  AudioMixer();
  AudioMixer(AudioMixer&&) noexcept;
  AudioMixer& operator=(AudioMixer&&) noexcept;
  ~AudioMixer();

  // Program sound of `frames` frames from `position`: limited, hard-clipped to −1..1, optionally
  // the phone check, and metered into the level queue when one is attached.
  std::vector<float> render(Time position, std::size_t frames);
  // The mixed sources, one-shots and room tone of one block, before the master stage.
  std::vector<float> mix(Time position, std::uint64_t frames);

  bool primed = false;
  Time next_position{};
  std::vector<MixSource> sources;
  std::vector<std::pair<Time, Time>> voice_spans;
  std::vector<std::pair<Time, Time>> effect_spans;
  std::vector<OneShot> one_shots;
  std::vector<RoomToneBed> room_tone_beds;
  LoudnessMeter meter;
  std::vector<LanePeak> lane_peaks;
  std::optional<dsp::Limiter> limiter;
  std::shared_ptr<LevelQueue> level_queue;
  bool phone_check = false;
  bool background_feed = false;

  // Streaming readers currently open (one per clip heard since its last jump).
  std::size_t open_readers() const noexcept;
  // The sources whose voice compressor currently reduces by more than 0.05 dB.
  std::vector<std::pair<ClipId, float>> voice_reductions() const;

 private:
  struct PhoneFilter {
    dsp::Biquad low_cut{dsp::design_highpass(380, dsp::kButterworthQ)};
    dsp::Biquad high_cut{dsp::design_lowpass(7500, dsp::kButterworthQ)};
  };
  std::map<ClipId, std::unique_ptr<SourceState>> decoders_;
  std::map<ClipId, std::unique_ptr<StretchState>> stretchers_;
  std::map<ClipId, std::unique_ptr<SourceEffects>> effects_;
  std::optional<PhoneFilter> phone_filter_;
};

}  // namespace qm_engine::audio
