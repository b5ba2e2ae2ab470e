/*
 * Turns "qm:" paths into interleaved stereo samples at 48 kHz, and turns sound requests and
 * layered designs into such paths. A path carries its whole recipe: qm:sfx/ holds voice, length,
 * pitch and seed, qm:mix/ holds a design's JSON as hex, and qm:music/ names an asset on disk.
 * builtin_audio_shared looks in a cache guarded by a mutex, and on a miss make_builtin_audio picks
 * the maker by prefix. render_mix fetches each layer through layer_source, which may come back
 * through that cache, then shapes, sums and levels the layers.
 */
#include "qm/engine/audio/builtin_sounds.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>

#include <nlohmann/json.hpp>

#include "audio/mix_hex.hpp"
#include "audio/sfx_synth.hpp"
#include "qm/engine/assets/asset_store.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/audio/decoded_file.hpp"

namespace qm_engine::builtin {

namespace {

using nlohmann::json;

constexpr double kRate = 48000.0;
constexpr std::size_t kMixFrames = 1440000;  // 30 s

struct VoiceRow {
  std::string_view name;
  std::uint32_t ms;
};

// A voice's number is its row here, and engine_request casts that number to sfx::SynthVoice, so
// the rows must stay in that enum's order. Names are compared with what sfx::name_key returns and
// are written into paths, so renaming a row stops older paths from resolving.
constexpr std::array<VoiceRow, kVoiceCount> kVoices = {{
    {"whoosh", 900},        {"swoosh", 450},
    {"swipe", 220},         {"pop", 180},
    {"click", 60},          {"tick", 50},
    {"typing", 1600},       {"riser", 2500},
    {"impact", 1400},       {"ding", 1200},
    {"notification", 900},  {"glitch", 600},
    {"shutter", 250},       {"toggle", 80},
    {"success", 700},       {"error", 350},
    {"laser", 300},         {"coin", 450},
    {"power_up", 800},      {"power_down", 900},
    {"jump", 250},          {"boing", 600},
    {"zap", 250},           {"explosion", 1800},
    {"sub_drop", 1500},     {"swell", 1500},
    {"heartbeat", 1000},    {"bubble", 150},
    {"sparkle", 900},       {"beep", 150},
    {"thud", 500},          {"knock", 400},
    {"slide_whistle", 900}, {"reverse_whoosh", 800},
    {"doppler", 900},       {"flutter", 350},
    {"zip", 350},           {"spin", 700},
    {"slide", 450},         {"blip_up", 160},
    {"blip_down", 160},     {"tape_stop", 800},
    {"wobble", 500},        {"film_scratch", 1200},
    {"projector", 1500},
}};

// Round half away from zero into 0 … 2^32 − 1; negative and not-a-number give 0.
std::uint32_t rounded_u32(double v) {
  if (!(v > 0)) return 0;
  const double r = std::round(v);
  // Tested before the cast, because converting a double that doesn't fit the integer type is
  // undefined.
  if (r >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(r);
}

// An unsigned 32-bit decimal with an optional leading "+".
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: "12x" and "-3" fail, and so does 4294967296, which is out of
  // range.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<sfx::SynthRequest> engine_request(const SfxRequest& r) {
  if (!voice_synthesized(r.voice)) return std::nullopt;
  return sfx::SynthRequest{static_cast<sfx::SynthVoice>(r.voice), r.pitch, r.seed, r.duration};
}

// The shortest text that reads back as the same 32-bit float, with ".0" on whole numbers;
// null when it is not finite.
std::string float_text(float v) {
  // JSON has no way to write infinity or not-a-number.
  if (!std::isfinite(v)) return "null";
  std::array<char, 64> buf{};
  const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  std::string text(buf.data(), ec == std::errc() ? end : buf.data());
  // 2 becomes "2.0", while "0.5" and "1e+20" already read as floats.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}
std::string float_text(const std::optional<float>& v) { return v ? float_text(*v) : "null"; }

// Written by hand with a fixed field order, because this text becomes the mix path and so the
// cache key: the same design must give the same text each time.
std::string design_text(const Design& design) {
  std::string out = "{\"layers\":[";
  for (std::size_t i = 0; i < design.layers.size(); ++i) {
    const MixLayer& l = design.layers[i];
    if (i) out += ',';
    // With the replace handler, invalid UTF-8 in a sound name becomes a replacement character; the
    // default handler would throw.
    out += "{\"sound\":" + json(l.sound).dump(-1, ' ', false, json::error_handler_t::replace);
    out += ",\"at\":" + float_text(l.at) + ",\"gain\":" + float_text(l.gain);
    out += ",\"pitch\":" + float_text(l.pitch) + ",\"from\":" + float_text(l.from);
    out += ",\"to\":" + float_text(l.to) + ",\"fade_in\":" + float_text(l.fade_in);
    out += ",\"fade_out\":" + float_text(l.fade_out) + ",\"lowpass\":" + float_text(l.lowpass);
    out += ",\"highpass\":" + float_text(l.highpass);
    out += std::string(",\"reverse\":") + (l.reverse ? "true" : "false");
    out += ",\"seed\":" + std::to_string(l.seed) + "}";
  }
  return out + "]}";
}

// Tries a preset name, then a voice name, then a "qm:" path, then a file. The layer's seed reaches
// presets and voices only; a qm:sfx/ path carries its own.
std::optional<std::vector<float>> layer_source(const std::string& sound, std::uint32_t seed) {
  if (const auto* preset = sfx::find_preset(sound)) return sfx::synthesize(preset->request(seed));
  if (auto voice = parse_voice(sound)) {
    auto request = engine_request(SfxRequest{*voice, 1.0f, seed, std::nullopt});
    if (!request) return std::nullopt;
    return sfx::synthesize(*request);
  }
  // A mix inside a mix is refused, which keeps render_mix from calling itself through its layers.
  if (sound.size() >= 7 && sound.starts_with("qm:mix/")) return std::nullopt;
  if (sound.starts_with("qm:")) return builtin_audio(sound);
  return audio::decode_audio_file(sound);
}

// One layer trimmed, turned round, re-pitched, filtered, faded and levelled.
std::vector<float> shaped(std::vector<float> s, const MixLayer& l) {
  const std::size_t n = s.size() / 2;
  // Seconds to whole frames: 0.5 gives 24000. std::max lets a NaN in its first argument through,
  // hence the test below, and the 1e15 ceiling keeps the cast in range.
  const auto frames_at = [](float seconds) {
    const double f = std::floor(double(std::max(seconds, 0.0f)) * kRate);
    return std::isnan(f) ? std::size_t(0) : static_cast<std::size_t>(std::min(f, 1e15));
  };
  const std::size_t first = std::min(frames_at(l.from), n);
  std::size_t last = n;
  // A "to" earlier than "from" gives an empty stretch, not a backwards range.
  if (l.to) last = std::max(first, std::min(frames_at(*l.to), n));
  s = std::vector<float>(s.begin() + long(2 * first), s.begin() + long(2 * last));
  std::size_t frames = s.size() / 2;
  // Whole frames are swapped, so left and right stay on their own sides.
  if (l.reverse)
    for (std::size_t i = 0; i < frames / 2; ++i) {
      std::swap(s[2 * i], s[2 * (frames - 1 - i)]);
      std::swap(s[2 * i + 1], s[2 * (frames - 1 - i) + 1]);
    }
  const float p = std::isnan(l.pitch) ? 0.25f : std::clamp(l.pitch, 0.25f, 4.0f);
  // Reading between samples needs two frames, since frames - 2 would wrap below that. Pitch
  // changes length too: at 2.0, 48000 frames become 24000, an octave higher.
  if (s.size() >= 4 && std::fabs(p - 1.0f) >= 0.0001f) {
    const auto out_frames = static_cast<std::size_t>(std::floor(double(frames) / p));
    std::vector<float> r(2 * out_frames);
    for (std::size_t i = 0; i < out_frames; ++i) {
      // At pitch 1.5, output frame 3 reads position 4.5, halfway between source frames 4 and 5.
      // Holding k to frames - 2 keeps k + 1 inside the source.
      const double x = double(i) * p;
      const std::size_t k = std::min(static_cast<std::size_t>(x), frames - 2);
      const double f = x - double(k);
      for (int c = 0; c < 2; ++c)
        r[2 * i + c] = float(s[2 * k + c] * (1 - f) + s[2 * (k + 1) + c] * f);
    }
    s = std::move(r);
    frames = out_frames;
  }
  // Filtering after the re-pitch keeps the cutoffs in hertz of the finished sound; done before,
  // pitch would shift them.
  if (l.highpass) biquad_filter(s, false, *l.highpass);
  if (l.lowpass) biquad_filter(s, true, *l.lowpass);
  const std::size_t m = frames;
  const std::size_t fi = frames_at(l.fade_in);
  const std::size_t fo = std::min(frames_at(l.fade_out), m);
  // Fades are measured on the re-pitched sound. A fade-in longer than the sound is squeezed to fit
  // it, and where both fades overlap the lower gain wins. With 100 frames and a 10-frame fade-out,
  // frame 95 gets 5/10.
  for (std::size_t d = 0; d < m; ++d) {
    double g = d < fi ? std::min(double(d) / double(std::min(fi, m)), 1.0) : 1.0;
    if (fo > 0 && d > m - fo) g = std::min(g, double(m - d) / double(fo));
    if (g < 1) {
      s[2 * d] = float(s[2 * d] * g);
      s[2 * d + 1] = float(s[2 * d + 1] * g);
    }
  }
  // Decibels to a factor: -20 gives 0.1.
  const float level = std::pow(10.0f, std::clamp(l.gain, -60.0f, 24.0f) / 20.0f);
  for (float& v : s) v *= level;
  return s;
}

}  // namespace

std::optional<std::uint8_t> parse_voice(std::string_view name) {
  const std::string key = sfx::name_key(name);
  for (std::size_t i = 0; i < kVoices.size(); ++i)
    if (kVoices[i].name == key) return static_cast<std::uint8_t>(i);
  return std::nullopt;
}

// A number outside the table falls back to the click, and default_ms falls back to the click's 60
// ms to match.
std::string_view voice_name(std::uint8_t voice) {
  return voice < kVoices.size() ? kVoices[voice].name : std::string_view("click");
}

std::uint32_t default_ms(std::uint8_t voice) {
  return voice < kVoices.size() ? kVoices[voice].ms : 60;
}

bool voice_synthesized(std::uint8_t voice) { return voice < kVoices.size(); }

// Presets are looked up before voices, as in layer_source, so a preset wins if the two share a
// name.
std::optional<SfxRequest> sfx_request_from_name(std::string_view name, std::uint32_t seed) {
  if (const auto* preset = sfx::find_preset(name))
    return SfxRequest{static_cast<std::uint8_t>(preset->voice), preset->pitch, seed,
                      preset->duration};
  if (auto voice = parse_voice(name)) return SfxRequest{*voice, 1.0f, seed, std::nullopt};
  return std::nullopt;
}

std::size_t preset_count() { return sfx::presets().size(); }

std::vector<PresetInfo> preset_infos() {
  std::vector<PresetInfo> out;
  for (const auto& p : sfx::presets()) out.push_back({p.name, p.label, p.category});
  return out;
}

// The length is written even when it is the voice's default, so later edits to the table don't
// alter paths already saved. Voice 3 at pitch 1.5 with seed 7 gives "qm:sfx/pop?ms=180&p=150&s=7".
// Pitch keeps two decimals: 1.234 comes back as 1.23.
std::string sfx_sound_and_length(const SfxRequest& request) {
  const std::uint32_t ms = request.duration ? rounded_u32(double(*request.duration) * 1000.0)
                                            : default_ms(request.voice);
  return "qm:sfx/" + std::string(voice_name(request.voice)) + "?ms=" + std::to_string(ms) +
         "&p=" + std::to_string(rounded_u32(double(request.pitch) * 100.0)) +
         "&s=" + std::to_string(request.seed);
}

// Reads the parts in whatever order they come; unknown keys are skipped and a later repeat of a
// key overrides an earlier one. A part without "=" fails the whole path, and so does an empty
// query.
std::optional<SfxRequest> sfx_request_from_path(std::string_view path) {
  if (path.size() < 7 || !path.starts_with("qm:sfx/")) return std::nullopt;
  const std::string_view rest = path.substr(7);
  const auto q = rest.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  SfxRequest request;
  std::uint32_t percent = 100;
  std::string_view query = rest.substr(q + 1);
  while (true) {
    const auto amp = query.find('&');
    const std::string_view part = query.substr(0, amp);
    const auto eq = part.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view key = part.substr(0, eq), value = part.substr(eq + 1);
    if (key == "ms") {
      // An unreadable length is let pass and the duration stays as it was, while a bad pitch or
      // seed rejects the path.
      if (auto ms = parse_u32(value)) request.duration = float(double(*ms) / 1000.0);
    } else if (key == "p") {
      auto p = parse_u32(value);
      if (!p) return std::nullopt;
      percent = *p;
    } else if (key == "s") {
      auto s = parse_u32(value);
      if (!s) return std::nullopt;
      request.seed = *s;
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  auto voice = parse_voice(rest.substr(0, q));
  if (!voice) return std::nullopt;
  request.voice = *voice;
  request.pitch = float(double(percent) / 100.0);
  return request;
}

void hex_text(std::string_view bytes, std::string& out) {
  static constexpr char hex[] = "0123456789abcdef";
  out.reserve(out.size() + 2 * bytes.size());
  // Going through unsigned char keeps the shifted index within 0 to 15 for bytes above 127. "A"
  // comes out as "41".
  for (const unsigned char c : bytes) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
}

std::string mix_path(const Design& design) {
  std::string out = "qm:mix/";
  hex_text(design_text(design), out);
  return out;
}

const qm_core::rec::RecordDesc& describe(const MixLayer*) {
  namespace rec = qm_core::rec;
  // These keys must match the ones design_text writes. A new MixLayer field needs an entry in both
  // places, or it is lost when a design travels through a mix path.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&MixLayer::sound>("sound", rec::required),
      rec::field<&MixLayer::at>("at", rec::defaulted),
      rec::field<&MixLayer::gain>("gain", rec::defaulted),
      rec::field<&MixLayer::pitch>("pitch", rec::defaulted),
      rec::field<&MixLayer::from>("from", rec::defaulted),
      rec::field<&MixLayer::to>("to", rec::optional_defaulted),
      rec::field<&MixLayer::fade_in>("fade_in", rec::defaulted),
      rec::field<&MixLayer::fade_out>("fade_out", rec::defaulted),
      rec::field<&MixLayer::lowpass>("lowpass", rec::optional_defaulted),
      rec::field<&MixLayer::highpass>("highpass", rec::optional_defaulted),
      rec::field<&MixLayer::reverse>("reverse", rec::defaulted),
      rec::field<&MixLayer::seed>("seed", rec::defaulted),
  };
  static constexpr rec::RecordDesc desc{"Layer", fields, {}, "qm_engine::mix::Layer"};
  return desc;
}

const qm_core::rec::RecordDesc& describe(const Design*) {
  namespace rec = qm_core::rec;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Design::layers>("layers", rec::required),
  };
  static constexpr rec::RecordDesc desc{"Design", fields, {}, "qm_engine::mix::Design"};
  return desc;
}

std::expected<Design, qm_core::rec::ReadError> read_design(std::string_view text) {
  return qm_core::rec::from_text<Design>(text);
}

std::optional<Design> parse_mix_path(std::string_view path) {
  if (path.size() < 7 || !path.starts_with("qm:mix/")) return std::nullopt;
  const auto bytes = mix_hex_bytes(path.substr(7));
  if (!bytes) return std::nullopt;
  auto design = read_design(*bytes);
  if (!design) return std::nullopt;
  return std::move(*design);
}

// Filters interleaved stereo in place with a second-order Butterworth section. Dividing the sine
// by the square root of 2 sets Q to 0.707, which gives a flat passband. The cutoff is held to 20 …
// 21600 Hz, below half the sample rate, and NaN counts as 20.
void biquad_filter(std::vector<float>& samples, bool lowpass, float cutoff_hz) {
  if (samples.size() < 2) return;
  const double fc = std::isnan(cutoff_hz) ? 20.0 : std::clamp(double(cutoff_hz), 20.0, 21600.0);
  const double w = 2 * std::numbers::pi * fc / kRate;
  const double alpha = std::sin(w) / std::numbers::sqrt2;
  const double cw = std::cos(w);
  const double a0 = 1 + alpha;
  const double b0 = (lowpass ? (1 - cw) / 2 : (1 + cw) / 2) / a0;
  const double b1 = (lowpass ? 1 - cw : -(1 + cw)) / a0;
  const double b2 = b0;
  const double a1 = -2 * cw / a0, a2 = (1 - alpha) / a0;
  for (std::size_t channel = 0; channel < 2; ++channel) {
    // Each channel starts from silence with its own history; sharing it would bleed left into
    // right.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (std::size_t i = channel; i < samples.size(); i += 2) {
      const double x = samples[i];
      const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = y;
      samples[i] = float(y);
    }
  }
}

std::optional<std::vector<float>> render_mix(const Design& design) {
  struct Placed {
    std::size_t start;
    std::vector<float> samples;
  };
  std::vector<Placed> kept;
  for (const MixLayer& l : design.layers) {
    const std::string sound(qm_core::text::utf8::trim_white_space(l.sound));
    auto source = layer_source(sound, l.seed);
    // A layer that can't be made is dropped and the rest still play; the mix fails only when no
    // layer is left.
    if (!source) continue;
    // Clamping lets NaN through, and casting that to a frame number would be undefined.
    const float at = std::isnan(l.at) ? 0.0f : std::clamp(l.at, 0.0f, 30.0f);
    kept.push_back(
        {static_cast<std::size_t>(std::floor(double(at) * kRate)), shaped(std::move(*source), l)});
  }
  if (kept.empty()) return std::nullopt;
  std::size_t length = 0;
  // The mix ends with its latest layer: one starting at 1 s and lasting 0.5 s needs 72000 frames.
  // Whatever runs past kMixFrames is cut by the loop bound below.
  for (const auto& k : kept) length = std::max(length, k.start + k.samples.size() / 2);
  length = std::min(length, kMixFrames);
  std::vector<float> out(2 * length, 0.0f);
  for (const auto& k : kept)
    for (std::size_t i = 0; i < k.samples.size() && 2 * k.start + i < out.size(); ++i)
      out[2 * k.start + i] += k.samples[i];
  float peak = 0;
  for (const float v : out)
    if (!std::isnan(v)) peak = std::max(peak, std::fabs(v));
  // Scales the loudest sample to 0.708, about -3 dB, so layer gains set the balance between layers
  // and not the overall loudness. A nearly silent mix is left as it is, since dividing by a tiny
  // peak would blow up its residue.
  if (peak > 0.000001f)
    for (float& v : out) v *= 0.708f / peak;
  return out;
}

namespace {

// Makes the sound of a built-in path; none when it names nothing this build can make.
std::optional<std::vector<float>> make_builtin_audio(std::string_view path) {
  if (!path.starts_with("qm:") || path.size() <= 6) return std::nullopt;
  if (path.starts_with("qm:mix/")) {
    auto design = parse_mix_path(path);
    return design ? render_mix(*design) : std::nullopt;
  }
  if (path.starts_with("qm:sfx/")) {
    auto request = sfx_request_from_path(path);
    if (!request) return std::nullopt;
    auto engine = engine_request(*request);
    if (!engine) return std::nullopt;
    auto samples = sfx::synthesize(*engine);
    if (samples.empty()) return std::nullopt;
    return samples;
  }
  if (path.starts_with("qm:music/")) {
    const std::string_view id = path.substr(9);
    // The id has to be found in the built-in table before a file name is built from it.
    if (!assets::builtin_sound_by_name(id)) return std::nullopt;
    const auto file = assets::read_whole_file(assets::music_dir() / (std::string(id) + ".qma"));
    if (!file) return std::nullopt;
    const auto opened = assets::open_asset_container(*file);
    if (!opened) return std::nullopt;
    return decode_asset_audio(opened->body, opened->name);
  }
  return std::nullopt;
}

// The sounds made so far, by path; emptied whole when an insert would pass the bound.
struct BuiltinCache {
  std::mutex mutex;
  // The transparent std::less<> lets find take a string_view without building a string. Shared
  // pointers keep a sound alive for its holders after the map is cleared.
  std::map<std::string, std::shared_ptr<const std::vector<float>>, std::less<>> sounds;
};
BuiltinCache& builtin_cache() {
  static BuiltinCache cache;
  return cache;
}

// Under the cache's lock.
std::size_t held_floats(const BuiltinCache& cache) {
  std::size_t held = 0;
  for (const auto& [key, samples] : cache.sounds) held += samples->size();
  return held;
}

}  // namespace

std::shared_ptr<const std::vector<float>> builtin_audio_shared(std::string_view path) {
  BuiltinCache& cache = builtin_cache();
  {
    const std::lock_guard lock(cache.mutex);
    if (const auto it = cache.sounds.find(path); it != cache.sounds.end()) return it->second;
  }
  // Made outside the lock: a mix resolves its layers through here too.
  auto made = make_builtin_audio(path);
  // Failures aren't remembered, so a music file that was missing is looked for again on the next
  // call.
  if (!made) return nullptr;
  auto shared = std::make_shared<const std::vector<float>>(std::move(*made));
  const std::lock_guard lock(cache.mutex);
  // The lock was released meanwhile, so another thread may have stored the same path; the later
  // insert replaces that entry, and earlier holders keep their copy. A sound bigger than the bound
  // is still stored, alone after the clear.
  if (held_floats(cache) + shared->size() > kBuiltinCacheFloats) cache.sounds.clear();
  cache.sounds.insert_or_assign(std::string(path), shared);
  return shared;
}

// Uses a cached sound if there is one but doesn't store what it makes, so a one-off path pushes
// nothing out itself. "qm:" layers inside a mix still enter the cache, because layer_source goes
// through builtin_audio.
std::optional<std::vector<float>> builtin_audio_passing(std::string_view path) {
  BuiltinCache& cache = builtin_cache();
  {
    const std::lock_guard lock(cache.mutex);
    if (const auto it = cache.sounds.find(path); it != cache.sounds.end()) return *it->second;
  }
  return make_builtin_audio(path);
}

std::size_t builtin_cache_held() {
  BuiltinCache& cache = builtin_cache();
  const std::lock_guard lock(cache.mutex);
  return held_floats(cache);
}

// Hands out a copy, which the caller may change without touching the cached samples.
std::optional<std::vector<float>> builtin_audio(std::string_view path) {
  auto shared = builtin_audio_shared(path);
  if (!shared) return std::nullopt;
  return *shared;
}

std::optional<qm_core::model::media::MediaRef> builtin_media_ref(std::string_view path) {
  qm_core::model::media::MediaRef ref;
  if (path.size() >= 9 && path.starts_with("qm:music/")) {
    // Music takes its length and beats from the table, with no decoding; other paths are made, or
    // found in the cache, to be measured.
    const assets::MusicItem* row = assets::builtin_sound_by_name(path.substr(9));
    if (!row) return std::nullopt;
    ref.duration =
        qm_core::Time{static_cast<std::int64_t>(std::llround(double(row->seconds) * 1000000.0))};
    if (row->bpm > 0)
      ref.beats =
          qm_core::model::media::BeatGrid{row->bpm, qm_core::Time{row->first_us}, row->bar_offset};
  } else {
    auto samples = builtin_audio_shared(path);
    if (!samples) return std::nullopt;
    // Two floats per frame: 17280 floats are 8640 frames, or 180000 microseconds.
    ref.duration = qm_core::Time{
        static_cast<std::int64_t>(std::llround(double(samples->size()) / 2.0 / kRate * 1000000.0))};
  }
  // Each call draws a new id, so asking twice for one path gives two distinct media entries.
  ref.id = qm_core::MediaId::random();
  ref.path = std::string(path);
  ref.kind = qm_core::model::media::MediaKind::audio;
  ref.has_audio = true;
  return ref;
}

std::optional<SfxRequest> sfx_request_from_file_name(std::string_view name) {
  if (name.size() <= 4 || !name.ends_with(".wav")) return std::nullopt;
  std::string_view rest = name.substr(0, name.size() - 4);
  // Three pieces from the right; what is left is the voice, hyphens and all.
  std::array<std::string_view, 3> pieces{};
  // Filled from the end of the name: "pop-180ms-p150-s7" gives s7, p150 and 180ms, leaving "pop"
  // as the voice.
  for (auto& piece : pieces) {
    const auto dash = rest.rfind('-');
    if (dash == std::string_view::npos) return std::nullopt;
    piece = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
  }
  const std::string_view seed = pieces[0], percent = pieces[1], length = pieces[2];
  if (!seed.starts_with('s') || !percent.starts_with('p') || !length.ends_with("ms"))
    return std::nullopt;
  const auto s = parse_u32(seed.substr(1));
  const auto p = parse_u32(percent.substr(1));
  const auto ms = parse_u32(length.substr(0, length.size() - 2));
  if (!s || !p || !ms) return std::nullopt;
  const auto voice = parse_voice(rest);
  if (!voice) return std::nullopt;
  return SfxRequest{*voice, float(double(*p) / 100.0), *s, float(double(*ms) / 1000.0)};
}

// Points media at old generated sound files to the matching qm:sfx/ path. Only the path changes,
// so clips that refer to the media id still find it. A second run changes nothing, as rewritten
// paths no longer contain the folder; the result tells whether anything was rewritten.
bool migrate_legacy_sounds(qm_core::model::project::Project& project) {
  bool changed = false;
  for (auto& media : project.media) {
    const std::string& path = media.path;
    const auto slash = path.rfind('/');
    const std::string file =
        qm_core::text::utf8::lossy(slash == std::string::npos ? path : path.substr(slash + 1));
    if (file.empty() || path.find("/Quillmont/Sounds/") == std::string::npos) continue;
    const auto request = sfx_request_from_file_name(file);
    if (!request) continue;
    media.path = sfx_sound_and_length(*request);
    changed = true;
  }
  return changed;
}

}  // namespace qm_engine::builtin
