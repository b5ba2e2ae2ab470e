#pragma once

// Sound effects made without recorded audio: a request names a synth voice, its pitch, length
// and random seed, and the same request always renders the same stereo 48 kHz samples. The
// tonal voices are sines and soft squares with sweeps and decays, the others filtered noise;
// named presets stand for ready-made requests.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm_engine::sfx {

// A delay line of the room: zero samples, where the next one is read, and (comb lines) the
// filter's state.
struct ReverbLine {
  std::vector<float> samples;
  std::uint64_t position = 0;
  float store = 0;
};
// One line per tuning, floor((tuning + spread) x rate) samples long.
std::vector<ReverbLine> comb_lines(std::span<const std::uint64_t> tunings, std::uint64_t spread,
                                   float rate);
std::vector<ReverbLine> allpass_lines(std::span<const std::uint64_t> tunings, std::uint64_t spread,
                                      float rate);

// The synth voices, in their numbered order.
enum class SynthVoice : std::uint8_t {
  whoosh,
  swoosh,
  swipe,
  pop,
  click,
  tick,
  typing,
  riser,
  impact,
  ding,
  notification,
  glitch,
  shutter,
  toggle,
  success,
  error,
  laser,
  coin,
  power_up,
  power_down,
  jump,
  boing,
  zap,
  explosion,
  sub_drop,
  swell,
  heartbeat,
  bubble,
  sparkle,
  beep,
  thud,
  knock,
  slide_whistle,
  reverse_whoosh,
  doppler,
  flutter,
  zip,
  spin,
  slide,
  blip_up,
  blip_down,
  tape_stop,
  wobble,
  film_scratch,
  projector
};

struct SynthRequest {
  SynthVoice voice = SynthVoice::click;
  float pitch = 1;     // multiplies every frequency; 0.25 to 4
  std::uint32_t seed = 0;
  std::optional<float> duration;  // seconds; none: the voice's own
};

struct SoundPreset {
  std::string_view name, label, category;
  SynthVoice voice;
  float pitch;
  std::optional<float> duration;

  SynthRequest request(std::uint32_t seed) const { return {voice, pitch, seed, duration}; }
};

// The voice's length when a request gives none, seconds.
float default_duration(SynthVoice voice);
// The voice of that name: white space around it ignored, ASCII letters in either case, spaces
// and hyphens read as underscores. None for any other name.
std::optional<SynthVoice> parse_voice(std::string_view name);

// Interleaved stereo samples at 48 kHz: the voice's recipe, then peak normalisation, warmth,
// a small room, loudness to an RMS of 0.1 (peaks at most 0.5) and a 3 ms fade to silence.
// Lengths are clamped to 0.02–30 s (not a number: nothing), pitches to 0.25–4.
std::vector<float> synthesize(const SynthRequest& request);

// A voice or preset name as the tables spell it: white space around it removed, ASCII capitals
// in lower case, spaces and hyphens as underscores.
std::string name_key(std::string_view name);

// The built-in presets, in their order.
std::span<const SoundPreset> presets();
// The preset whose name has that key. None for any other name.
const SoundPreset* find_preset(std::string_view name);

}  // namespace qm_engine::sfx
