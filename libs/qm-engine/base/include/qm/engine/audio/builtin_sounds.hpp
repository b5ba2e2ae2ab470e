#pragma once

// Built-in sounds named by a path rather than a file: synthesized effects ("qm:sfx/…", the
// path carries the whole synth request) and designed mixes ("qm:mix/…", the path carries the
// layer list). The path alone rebuilds the sound, so a project stores nothing else.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/model/media/media.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_engine::builtin {

// Every synth voice, in its numbered order.
inline constexpr std::size_t kVoiceCount = 45;

// A synthesized sound: the voice's number, its pitch (1 = as designed), noise seed and length.
struct SfxRequest {
  std::uint8_t voice = 0;
  float pitch = 1;
  std::uint32_t seed = 0;
  std::optional<float> duration;  // seconds; none: the voice's own
  bool operator==(const SfxRequest&) const = default;
};

// The voice of that name: white space around it ignored, ASCII letters in either case, spaces
// and hyphens read as underscores.
std::optional<std::uint8_t> parse_voice(std::string_view name);
std::string_view voice_name(std::uint8_t voice);
// The voice's length when a request gives none, milliseconds.
std::uint32_t default_ms(std::uint8_t voice);
// True when this build's synthesizer makes the voice.
bool voice_synthesized(std::uint8_t voice);

// A built-in preset's request, else a bare voice's, else none.
std::optional<SfxRequest> sfx_request_from_name(std::string_view name, std::uint32_t seed);
// The number of built-in presets.
std::size_t preset_count();
// A built-in preset as lists show it.
struct PresetInfo {
  std::string_view id, label, group;
};
// The built-in presets, in their fixed order.
std::vector<PresetInfo> preset_infos();

// "qm:sfx/" + voice + "?ms=" + length + "&p=" + pitch in hundredths + "&s=" + seed.
std::string sfx_sound_and_length(const SfxRequest& request);
std::optional<SfxRequest> sfx_request_from_path(std::string_view path);
// An older project's sound file name: voice + "-" + ms + "ms-p" + percent + "-s" + seed + ".wav".
std::optional<SfxRequest> sfx_request_from_file_name(std::string_view name);
// Points the project's media that are such files in a "/Quillmont/Sounds/" folder at their
// "qm:sfx/" paths; true when a path changed.
bool migrate_legacy_sounds(qm_core::model::project::Project& project);

// One layer of a designed sound.
struct MixLayer {
  std::string sound;
  float at = 0, gain = 0, pitch = 1, from = 0;
  std::optional<float> to;
  float fade_in = 0, fade_out = 0;
  std::optional<float> lowpass, highpass;
  bool reverse = false;
  std::uint32_t seed = 0;
  bool operator==(const MixLayer&) const = default;
};
struct Design {
  std::vector<MixLayer> layers;
  bool operator==(const Design&) const = default;
};

// "qm:mix/" + the design's compact JSON, every byte as two lower-case hex digits.
// Appends each byte as two lower-case hexadecimal digits.
void hex_text(std::string_view bytes, std::string& out);
std::string mix_path(const Design& design);
// The design of a "qm:mix/" path; none when the path or its design doesn't read.
std::optional<Design> parse_mix_path(std::string_view path);
// A design from its JSON text, an object or the array of its values in field order, as every
// record is read: unknown keys passed over, a repeated key, a wrong type or a missing "layers"
// or "sound" refused with the reader's message.
std::expected<Design, qm_core::rec::ReadError> read_design(std::string_view text);
const qm_core::rec::RecordDesc& describe(const MixLayer*);
const qm_core::rec::RecordDesc& describe(const Design*);
// The layers summed into one sound peaking at 0.708, at most 30 s; none when no layer sounds.
std::optional<std::vector<float>> render_mix(const Design& design);
// Second-order Butterworth low- or high-pass over interleaved stereo samples, in place.
void biquad_filter(std::vector<float>& samples, bool lowpass, float cutoff_hz);

// The sound of a built-in file's body (any format FFmpeg reads; the stored name is the hint),
// as interleaved stereo at 48 kHz: mono doubled, other rates resampled linearly.
std::optional<std::vector<float>> decode_asset_audio(std::span<const std::uint8_t> body,
                                                     std::string_view name);

// Interleaved stereo 48 kHz samples of a built-in path ("qm:sfx/", "qm:mix/", "qm:music/"); none
// when it names nothing this build can make.
std::optional<std::vector<float>> builtin_audio(std::string_view path);
// The same samples, made once per path and shared from a process-wide cache; null when the
// path names nothing this build can make (nothing is stored then, so a later call tries again).
std::shared_ptr<const std::vector<float>> builtin_audio_shared(std::string_view path);
// The same samples without storing them: the cache's when it has them, else made for this
// call only. For a look over every sound (a list's lengths and outlines), which would otherwise
// leave all of them in the cache for the process's life.
std::optional<std::vector<float>> builtin_audio_passing(std::string_view path);
// The floats the cache holds now.
std::size_t builtin_cache_held();
// The cache holds at most this many floats (about 520 s of stereo sound); an insert that would
// pass it empties the cache first.
inline constexpr std::size_t kBuiltinCacheFloats = 50'000'000;
// The media entry of a built-in sound path: audio of the sound's length, a fresh id. A
// "qm:music/" row is taken from the catalogue (its length and beat grid) without decoding.
std::optional<qm_core::model::media::MediaRef> builtin_media_ref(std::string_view path);

}  // namespace qm_engine::builtin
