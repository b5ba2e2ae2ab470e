// Makes the program's built-in media from recipes, with the engine's own synthesis and drawing:
//
//   qm_asset_pack sounds MUSIC_DIR RECIPES.json... [--catalogue CATALOGUE.json]
//     each recipe rendered to a 16-bit stereo 48 kHz WAV body in MUSIC_DIR/<id>.qma: a sound
//     (id, title, group, seconds, layers of a designed sound) or a music bed (a track or loop:
//     tempo, beat grid, drum, bass and chord patterns); with CATALOGUE.json, the music catalogue
//     rows of what was made (length and the 48-slice peak outline) are written there too.
//   qm_asset_pack backgrounds CATALOGUE.json BACKGROUNDS_DIR
//     each backdrop of the catalogue drawn at 1920 x 1080 and stored as a JPEG body.
//   qm_asset_pack samples PICTURES_DIR
//     the sample project's three pictures (board.jpg, docs.jpg, reports.jpg), plain JPEG files.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <cairo.h>
#include <jpeglib.h>
#include <nlohmann/json.hpp>

#include "qm/engine/assets/asset_store.hpp"
#include "qm/engine/audio/builtin_sounds.hpp"
#include "qm/engine/picture/riff.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
namespace assets = qm_engine::assets;
namespace builtin = qm_engine::builtin;

namespace {

// Turns JSON recipes, catalogue rows and fixed drawings into media files, with main choosing one
// of three paths by the first argument. A sound or music recipe becomes a list of mix layers, is
// rendered to interleaved stereo floats, levelled, encoded as WAV, sealed under a nonce made from
// its id and written. A backdrop's id picks its palette, its motif and its random numbers; the
// cairo drawing is encoded as JPEG and sealed the same way. The sample pictures skip the sealing
// and are padded to a fixed size instead. The first failure ends the run with a message, leaving
// files already written in place.
constexpr int kRate = 48000;

// XORs each byte in and multiplies, in the manner of FNV-1a, relying on unsigned overflow to wrap.
// Nonces and the random numbers of the backdrops both come from here, so changing a constant
// changes every container and every backdrop. The salt gives different values for the same text.
std::uint64_t hash_of(std::string_view text, std::uint64_t salt = 0) {
  std::uint64_t h = 1469598103934665603ull ^ salt;
  // Unsigned, so that a byte above 127 isn't sign-extended over the upper bits of the hash.
  for (const unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  // The shifts and the extra multiplication spread the high bits into the low ones, which nonce_of
  // takes its last four bytes from.
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  return h ^ (h >> 32);
}

// Eight bytes come from the first hash and the low four from the second, lowest byte first
// whatever the machine's own byte order. The same id always gives the same nonce.
std::array<std::uint8_t, 12> nonce_of(std::string_view id) {
  std::array<std::uint8_t, 12> nonce{};
  const std::uint64_t a = hash_of(id, 1), b = hash_of(id, 2);
  for (int i = 0; i < 8; ++i) nonce[std::size_t(i)] = std::uint8_t(a >> (8 * i));
  for (int i = 0; i < 4; ++i) nonce[std::size_t(8 + i)] = std::uint8_t(b >> (8 * i));
  return nonce;
}

// The key every built-in container is sealed with (the same setting the programs read); the
// packing stops when it is missing, so no build ships containers nothing can open.
std::optional<std::array<std::uint8_t, 32>> sealing_key() {
  auto key = assets::container_key();
  if (!key) std::cerr << "qm_asset_pack: no container key (QM_ASSET_KEY or Resources/asset.key)\n";
  return key;
}

// Writes beside the target and then renames, so a reader sees the old file or the new one but not
// a half-written one. On a failed write the target is untouched and the .part file stays behind.
bool write_file(const fs::path& file, std::span<const std::uint8_t> bytes) {
  // The same folder as the target keeps the rename within one file system.
  const fs::path part = file.string() + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A file that couldn't be opened is caught here too, because the stream is then already in its
    // failed state.
    if (!out) return false;
  }
  // With an error code the rename reports a failure as false instead of throwing.
  std::error_code ec;
  fs::rename(part, file, ec);
  return !ec;
}

// Never throws on bad JSON: with exceptions off, parse returns a discarded value. A missing file
// reads as no text and ends the same way, so the callers' is_array() test covers both cases.
json read_json(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str(), nullptr, false);
}

// A key that is absent and one that holds something other than a number are treated alike, so a
// number written in quotes falls back to the caller's default without a message.
std::optional<float> maybe(const json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return std::nullopt;
  return it->get<float>();
}

// ---- sounds ----

builtin::Design design_of(const json& layers) {
  builtin::Design design;
  for (const json& o : layers) {
    builtin::MixLayer l;
    // Unlike maybe(), value() throws when the key is there with the wrong type.
    l.sound = o.value("sound", "");
    l.at = maybe(o, "at").value_or(0);
    l.gain = maybe(o, "gain").value_or(0);
    l.pitch = maybe(o, "pitch").value_or(1);
    // Stays optional, as do the two filters below: leaving the key out is different from giving 0.
    l.to = maybe(o, "to");
    l.fade_in = maybe(o, "fade_in").value_or(0);
    l.fade_out = maybe(o, "fade_out").value_or(0);
    l.lowpass = maybe(o, "lowpass");
    l.highpass = maybe(o, "highpass");
    l.reverse = o.value("reverse", false);
    l.seed = o.value("seed", 1u);
    design.layers.push_back(std::move(l));
  }
  return design;
}

// The recipe's sound at exactly its length: cut (with a 10 ms fade) or padded with silence.
std::optional<std::vector<float>> render_sound(const json& recipe) {
  // Both `layers` and `seconds` are required, as at() throws without them.
  auto samples = builtin::render_mix(design_of(recipe.at("layers")));
  if (!samples) return std::nullopt;
  const auto frames =
      static_cast<std::size_t>(std::lround(recipe.at("seconds").get<double>() * kRate));
  // Left and right alternate, so a frame is two floats. This has to be worked out before the
  // resize, which loses the rendered length.
  const bool cut = samples->size() / 2 > frames;
  samples->resize(2 * frames, 0.0f);
  if (cut) {
    // 480 frames are 10 ms at 48 kHz; a shorter sound fades over all of its length.
    const std::size_t fade = std::min<std::size_t>(480, frames);
    for (std::size_t i = 0; i < fade; ++i) {
      // Counted back from the end: the last frame gets 0 and the gain rises to 479/480 at the
      // start of the fade, so the cut doesn't click.
      const float g = float(i) / float(fade);
      samples->at(2 * (frames - 1 - i)) *= g;
      samples->at(2 * (frames - 1 - i) + 1) *= g;
    }
  }
  // The loudest 400 ms no louder than -14 dB RMS: beeps and steady tones sit beside the rest
  // rather than over them (every sound already peaks at -3 dBFS).
  const std::size_t window = std::min<std::size_t>(19200, frames);
  // A running sum of the mean power of both channels: each frame is added as it comes and the one
  // that drops out of the window is taken off, so the whole sound needs one pass.
  double sum = 0, loudest = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    sum += (double((*samples)[2 * i]) * (*samples)[2 * i] +
            double((*samples)[2 * i + 1]) * (*samples)[2 * i + 1]) /
           2;
    if (i >= window) {
      const std::size_t j = i - window;
      sum -= (double((*samples)[2 * j]) * (*samples)[2 * j] +
              double((*samples)[2 * j + 1]) * (*samples)[2 * j + 1]) /
             2;
    }
    // The divisor stays at the full 400 ms even for shorter sounds, so a short one may be louder:
    // 100 ms of a steady tone counts as a quarter of its power, about 6 dB less.
    loudest = std::max(loudest, sum / 19200.0);
  }
  // The floor keeps silence away from log10(0); it reads as -120 dB.
  const double db = 10 * std::log10(std::max(loudest, 1e-12));
  if (db > -14.0) {
    // The measure is a power (10 * log10) but the gain scales amplitudes, hence the 20. A sound at
    // -8 dB gets 10^(-6/20), about 0.5. Quieter sounds aren't raised.
    const auto gain = static_cast<float>(std::pow(10.0, (-14.0 - db) / 20.0));
    for (float& v : *samples) v *= gain;
  }
  return samples;
}

// Expects interleaved stereo at kRate. The format fields are written as constants, so another rate
// or channel count means changing them together with the renderers.
std::vector<std::uint8_t> wav_of(const std::vector<float>& samples) {
  std::vector<std::uint8_t> fmt_chunk;
  // WAV numbers are little-endian; pushing the low byte first gives that on any machine.
  const auto put16 = [](std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(std::uint8_t(x));
    v.push_back(std::uint8_t(x >> 8));
  };
  const auto put32 = [&](std::vector<std::uint8_t>& v, std::uint32_t x) {
    put16(v, x & 0xffff);
    put16(v, x >> 16);
  };
  put16(fmt_chunk, 1);  // PCM
  put16(fmt_chunk, 2);
  put32(fmt_chunk, kRate);
  // Bytes per second: 48000 frames of 4 bytes, 192000. The 4 below is the size of one frame, two
  // channels of two bytes.
  put32(fmt_chunk, kRate * 4);
  put16(fmt_chunk, 4);
  put16(fmt_chunk, 16);
  std::vector<std::uint8_t> pcm;
  pcm.reserve(samples.size() * 2);
  for (const float v : samples) {
    // The clamp comes before the conversion, because a value beyond full scale wouldn't fit 16
    // bits. The range is symmetric: 1 gives 32767 and -1 gives -32767.
    const auto s = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
    put16(pcm, static_cast<std::uint16_t>(s));
  }
  // The RIFF chunk's content opens with its form type and then holds the other chunks, so the
  // inner ones are built first and wrapped at the end.
  std::vector<std::uint8_t> wave = {'W', 'A', 'V', 'E'};
  qm_engine::riff::append_chunk(wave, qm_engine::riff::fourcc("fmt "), fmt_chunk);
  qm_engine::riff::append_chunk(wave, qm_engine::riff::fourcc("data"), pcm);
  std::vector<std::uint8_t> file;
  qm_engine::riff::append_chunk(file, qm_engine::riff::fourcc("RIFF"), wave);
  return file;
}

// Gives 48 values from 0 to 255, each the loudest sample of either channel in its slice. An empty
// sound gives 48 zeros.
std::vector<int> peaks_of(const std::vector<float>& samples) {
  const std::size_t frames = samples.size() / 2;
  std::vector<int> peaks(48, 0);
  for (std::size_t k = 0; k < 48; ++k) {
    // Multiplying before dividing spreads the remainder over the slices: 100 frames give 0-2, 2-4,
    // 4-6 and so on, with no frame left out at the end. Under 48 frames some slices would be
    // empty, so each is made at least one frame long and neighbours may share it.
    const std::size_t a = frames * k / 48, b = std::max(a + 1, frames * (k + 1) / 48);
    float peak = 0;
    for (std::size_t i = a; i < b && i < frames; ++i)
      peak = std::max({peak, std::fabs(samples[2 * i]), std::fabs(samples[2 * i + 1])});
    // A bed that peaks at 0.708 shows as 181.
    peaks[k] = int(std::lround(std::min(peak, 1.0f) * 255.0f));
  }
  return peaks;
}

// ---- music beds ----

// A bed is a pattern of drum hits, bass notes and chords laid out as a designed sound: the
// recipe gives the tempo, where the first beat falls and which beat starts a bar, sixteen-step
// patterns per bar for kick, snare and hats, a chord per bar (semitones over the root) and the
// bass's steps. A track ends on a last hit at `end_beat` that rings to its length; a loop's
// tails are folded back onto its start, so it plays round without a seam.
struct Bed {
  // Times are in seconds and `root` is in Hz. `first` is where beat 0 falls, and the other beat
  // counts start from there.
  double bpm = 120, first = 0, seconds = 0, root = 220;
  // `bar_offset` is the number of beats before the first downbeat, and `end_beat` the number of
  // beats the patterns play for.
  int bar_offset = 0, end_beat = 0;
  bool loop = false;
  std::string kick, snare, hat, bass, arp;
  // One list of semitones per bar, used in turn and started over when the bars outnumber the
  // lists.
  std::vector<std::vector<int>> chords;
};

// The tempo, length, kind and chords are required; the rest has defaults, and a pattern left out
// is silent.
Bed bed_of(const json& r) {
  Bed b;
  b.bpm = r.at("bpm").get<double>();
  b.first = r.value("first_us", 0) / 1e6;
  b.seconds = r.at("seconds").get<double>();
  b.root = r.value("root", 220.0);
  b.bar_offset = r.value("bar_offset", 0);
  b.loop = r.at("kind") == "loop";
  // By default the patterns fill the whole length: 30 s at 120 beats a minute with `first` at 0
  // gives 60 beats. A track that should ring out needs a smaller number in its recipe.
  b.end_beat = r.value("end_beat", int(std::lround((b.seconds - b.first) * b.bpm / 60.0)));
  b.kick = r.value("kick", "");
  b.snare = r.value("snare", "");
  b.hat = r.value("hat", "");
  b.bass = r.value("bass", "");
  b.arp = r.value("arp", "");
  // There must be at least one chord and each needs at least one tone: render_bed divides by both
  // counts and reads the first tone for the bass.
  for (const json& c : r.at("chords")) b.chords.push_back(c.get<std::vector<int>>());
  return b;
}

builtin::MixLayer hit(std::string sound, double at, float gain) {
  builtin::MixLayer l;
  l.sound = std::move(sound);
  l.at = float(at);
  l.gain = gain;
  return l;
}

// A note of a tonal voice: `base_hz` is what the voice plays at pitch 1, `hz` the note wanted.
builtin::MixLayer note(std::string sound, double base_hz, double at, double hz, double length,
                       float gain) {
  builtin::MixLayer l = hit(std::move(sound), at, gain);
  // Pitch is a ratio: a 110 Hz note on the 250 Hz beep is 0.44.
  l.pitch = float(hz / base_hz);
  // `to` is measured in the source, not in the mix: 0.24 s at pitch 0.44 uses the first 0.106 s of
  // the source.
  l.to = float(length * l.pitch);  // the source is read faster when pitched up
  // The short fades keep a note from clicking where it starts and is cut. Under 0.12 s the fade
  // out shrinks to a third of the note.
  l.fade_in = 0.004f;
  l.fade_out = float(std::min(0.04, length / 3));
  return l;
}

// Equal temperament: 12 steps double the frequency, so 220 Hz and 12 give 440, and negative steps
// go down.
double semitones(double hz, int steps) { return hz * std::pow(2.0, steps / 12.0); }

// Walks through the bed in sixteenth-note steps, adding a layer for each hit or note, then mixes
// everything at once. What follows the mix must keep its order: fold or cut to length first, then
// set the level, then fade, since folding adds samples together and can raise the peak.
std::optional<std::vector<float>> render_bed(const json& recipe) {
  const Bed b = bed_of(recipe);
  // At 120 beats a minute a beat is 0.5 s and a step 0.125 s.
  const double beat = 60.0 / b.bpm, step = beat / 4;
  // The voices: a thud for the kick, a struck knock for the snare, ticks for the hats, a held
  // beep for the bass (250 Hz before pitch) and struck bells for chords and arpeggios (C4 and C5).
  const std::string kick = "qm:sfx/thud?ms=450&p=100&s=1", snare = "qm:sfx/knock?ms=150&p=120&s=2",
                    hat = "qm:sfx/tick?ms=50&p=150&s=3", bass = "qm:sfx/beep?ms=150&p=25&s=0",
                    bell = "qm:sfx/ding?ms=2200&p=25&s=0", pluck = "qm:sfx/ding?ms=700&p=50&s=0";
  // A pattern shorter than a bar repeats: "x..." hits on steps 0, 4, 8 and 12. The callers pass
  // the step within the bar, so characters past the sixteenth are never read.
  const auto on = [](const std::string& pattern, int k) {
    return !pattern.empty() && pattern[std::size_t(k) % pattern.size()] == 'x';
  };
  // A capital X is the same hit played stronger; on() doesn't match it, so the callers ask for
  // both.
  const auto accent = [](const std::string& pattern, int k) {
    return !pattern.empty() && pattern[std::size_t(k) % pattern.size()] == 'X';
  };
  builtin::Design design;
  const int steps = 4 * b.end_beat;
  for (int k = 0; k < steps; ++k) {
    // Worked out from the step number each time, so rounding errors don't add up over a long bed.
    const double at = b.first + k * step;
    // Steps counted from the first downbeat; a pickup before it plays the end of a bar.
    const int in_bars = k - 4 * b.bar_offset;
    // Division rounds towards zero and would put the steps of a pickup in bar 0, so they are given
    // bar -1 by hand.
    const int bar = in_bars >= 0 ? in_bars / 16 : -1;
    // The remainder of a negative number is negative in C++, so 16 is added. With a pickup of one
    // beat, step 0 is -4 in bars and plays position 12, the last beat of a bar.
    const int pos = ((in_bars % 16) + 16) % 16;
    // Adding the count first turns bar -1 into the last chord: with four chords the pickup uses
    // chord 3, and bar 5 uses chord 1. The casts keep the sum signed, as it would otherwise wrap.
    const auto& chord = b.chords[std::size_t((bar + int(b.chords.size())) % int(b.chords.size()))];
    if (on(b.kick, pos) || accent(b.kick, pos))
      design.layers.push_back(hit(kick, at, accent(b.kick, pos) ? 0 : -2));
    if (on(b.snare, pos) || accent(b.snare, pos)) {
      auto l = hit(snare, at, accent(b.snare, pos) ? -3 : -6);
      l.highpass = 180;
      design.layers.push_back(l);
    }
    if (on(b.hat, pos) || accent(b.hat, pos)) {
      auto l = hit(hat, at, accent(b.hat, pos) ? -12 : -17);
      l.highpass = 5000;
      design.layers.push_back(l);
    }
    if (on(b.bass, pos) || accent(b.bass, pos)) {
      // The bass follows the chord's first tone an octave below the root; an accent lifts it back
      // up by an octave.
      const double hz = semitones(b.root / 2, chord[0] + (accent(b.bass, pos) ? 12 : 0));
      // A note lasts a little under two steps, 0.225 s at 120 beats a minute, and is held to 0.24
      // s at tempos slower than 112.5.
      design.layers.push_back(note(bass, 250, at, hz, std::min(1.8 * step, 0.24), -5));
    }
    if (on(b.arp, pos)) {
      // Moves to the next chord tone every two steps, and plays one beat an octave up and the next
      // beat as written. With the chord 0, 4, 7, step 2 gives 4 + 12 and step 6 is back at 0. It
      // counts from the start of the bed, not of the bar, so the figure runs on over bar lines.
      const int tone = chord[std::size_t(k / 2) % chord.size()] + (k % 8 < 4 ? 12 : 0);
      auto l = note(pluck, 523.25, at, semitones(b.root, tone), 0.45, -17);
      l.lowpass = 4000;
      design.layers.push_back(l);
    }
    // A chord is struck at the start of each bar, and also on the very first step when the bed
    // opens with a pickup, which would otherwise have no chord under it.
    if (pos == 0 || (k == 0 && bar < 0))
      for (const int tone : chord) {
        // Each chord rings on under the next one's strike, so the bar line has no gap.
        auto l = note(bell, 261.63, at, semitones(b.root, tone), 4 * beat + 0.4, -12);
        // Replaces the short fade that note() sets, which would end the overlap abruptly.
        l.fade_out = 0.5f;
        l.lowpass = 2500;
        design.layers.push_back(l);
      }
  }
  if (!b.loop) {
    // The last hit: kick, snare and the first chord held to the end.
    const double at = b.first + b.end_beat * beat;
    // `end_beat` lies one step past the loop above, so this hit never doubles one from the
    // patterns.
    design.layers.push_back(hit(kick, at, 0));
    design.layers.push_back(hit(snare, at, -4));
    for (const int tone : b.chords.front()) {
      // At least 0.3 s even when the last beat falls right at the end; the resize below cuts what
      // goes past the length.
      auto l = note(bell, 261.63, at, semitones(b.root, tone), std::max(0.3, b.seconds - at), -11);
      l.fade_out = float(std::max(0.2, (b.seconds - at) * 0.6));
      l.lowpass = 2500;
      design.layers.push_back(l);
    }
  }
  auto samples = builtin::render_mix(design);
  if (!samples) return std::nullopt;
  const auto frames = static_cast<std::size_t>(std::lround(b.seconds * kRate));
  if (b.loop) {
    // A sample past the end is added at its place from the start: in an 8 s loop of 768000 floats,
    // number 768010 lands on 10. The size is even, so left stays left and right stays right. The
    // length must come to at least one frame, since it is the divisor.
    std::vector<float> folded(2 * frames, 0.0f);
    for (std::size_t i = 0; i < samples->size(); ++i) folded[i % folded.size()] += (*samples)[i];
    *samples = std::move(folded);
  }
  // Cuts or pads a track; a folded loop already has this size.
  samples->resize(2 * frames, 0.0f);
  // Back to the mix's own ceiling (-3 dBFS) once folded or cut.
  float peak = 0;
  for (const float v : *samples) peak = std::max(peak, std::fabs(v));
  // A silent mix is left alone, which avoids dividing by zero.
  if (peak > 0)
    for (float& v : *samples) v *= 0.708f / peak;
  // Just a track fades over its last 100 ms; in a loop this would be heard as a dip each time
  // round.
  if (!b.loop) {
    const std::size_t fade = std::min<std::size_t>(4800, frames);
    for (std::size_t i = 0; i < fade; ++i) {
      const float g = float(i) / float(fade);
      (*samples)[2 * (frames - 1 - i)] *= g;
      (*samples)[2 * (frames - 1 - i) + 1] *= g;
    }
  }
  return samples;
}

// Every recipe of every file, rendered and sealed into MUSIC_DIR; the catalogue rows of all of
// them (beds first when their file comes first) written to `catalogue_out` when given.
int make_sounds(const std::vector<fs::path>& recipe_files, const fs::path& dir,
                const char* catalogue_out) {
  // Asked for before any rendering, so a missing key costs no time and writes nothing.
  const auto key = sealing_key();
  if (!key) return 1;
  fs::create_directories(dir);
  json rows = json::array();
  for (const fs::path& recipes_file : recipe_files) {
    const json recipes = read_json(recipes_file);
    if (!recipes.is_array()) {
      std::cerr << "qm_asset_pack: " << recipes_file << " is not a list of recipes\n";
      return 1;
    }
    for (const json& recipe : recipes) {
      // The id names the output file and the entry inside the container, and also feeds the nonce,
      // so each recipe needs an id of its own; a repeated one overwrites the earlier file.
      const std::string id = recipe.at("id").get<std::string>();
      const std::string kind = recipe.value("kind", "sound");
      // A recipe without a kind is a sound. Any other kind is rendered as a bed, and bed_of treats
      // all but "loop" as a track.
      const auto samples = kind == "sound" ? render_sound(recipe) : render_bed(recipe);
      if (!samples) {
        std::cerr << "qm_asset_pack: " << id << " makes no sound\n";
        return 1;
      }
      const auto body = wav_of(*samples);
      const auto sealed = assets::seal_asset_container(body, id + ".wav", nonce_of(id), *key);
      if (!write_file(dir / (id + ".qma"), sealed)) {
        std::cerr << "qm_asset_pack: couldn't write " << (dir / (id + ".qma")) << "\n";
        return 1;
      }
      json row = {{"id", id}, {"title", recipe.at("title")}, {"kind", kind}};
      if (kind == "sound") row["group"] = recipe.at("group");
      row["moods"] = recipe.value("moods", json::array());
      row["energy"] = recipe.value("energy", 3);
      // Taken from the rendered samples rather than the recipe and rounded to milliseconds: a
      // recipe of 3.14159 s gives 150796 frames and is listed as 3.142.
      row["seconds"] = std::round(double(samples->size() / 2) / kRate * 1000.0) / 1000.0;
      // A sound has no tempo and is listed with 0; for a bed the key is required.
      row["bpm"] = kind == "sound" ? 0.0 : recipe.at("bpm").get<double>();
      row["first_us"] = recipe.value("first_us", 0);
      row["bar_offset"] = recipe.value("bar_offset", 0);
      row["peaks"] = peaks_of(*samples);
      rows.push_back(std::move(row));
    }
  }
  // Reached once every recipe has succeeded, so a failed run leaves an existing catalogue as it
  // was.
  if (catalogue_out) {
    std::ofstream out(catalogue_out, std::ios::trunc);
    out << "[\n";
    // The brackets and commas are written by hand to get one compact row per line, which dumping
    // the whole array wouldn't give.
    for (std::size_t i = 0; i < rows.size(); ++i)
      out << " " << rows[i].dump() << (i + 1 < rows.size() ? ",\n" : "\n");
    out << "]\n";
  }
  return 0;
}

// ---- backdrops ----

struct Rgb {
  // Each from 0 to 1, as cairo takes them.
  double r, g, b;
};

// Takes 0xRRGGBB: 0x2bd9a6 becomes 43/255, 217/255 and 166/255.
Rgb hex(std::uint32_t v) {
  return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}

// Three colours per backdrop: ground, main and accent.
struct Palette {
  Rgb ground, main, accent;
};

// The word must stand between hyphens: "soft-dawn-veil" gets the dawn colours, while "dawn-veil"
// gets the default ones at the end.
Palette palette_of(const std::string& id) {
  struct Row {
    const char* word;
    std::uint32_t a, b, c;
  };
  static constexpr Row rows[] = {
      {"prismatic", 0x241a4a, 0x5f7cff, 0xff7ac8},  {"dawn", 0xf6b48f, 0xe07a5f, 0x7a4e8c},
      {"arctic", 0xdff3fb, 0x7cc6e8, 0x2e6f9e},     {"midnight", 0x0b1030, 0x2bd9a6, 0x7b4dff},
      {"copper", 0x2a140c, 0xc46a32, 0xf3b27a},     {"cloud", 0xe8eefc, 0xb9c7f5, 0xf7c6d9},
      {"pacific", 0x0f3b57, 0x2f8fb3, 0x9fe0e8},    {"obsidian", 0x0c0c12, 0x3d3d55, 0xb59cff},
      {"citrus", 0xfff1b8, 0xffb22e, 0x6cc24a},     {"alpine", 0xdfe7ee, 0x8aa6bf, 0x44617d},
      {"opal", 0xe4f1f0, 0x9ad6cf, 0xd7b8f3},       {"solar", 0x3b1208, 0xff7a1a, 0xffd36e},
      {"quiet", 0xf2efe9, 0xd9d2c5, 0x8f877a},      {"ivory", 0xf8f4ea, 0xe3d8bf, 0xb89f74},
      {"graphite", 0x2b2d31, 0x55585e, 0xa3a6ab},   {"sand", 0xf1e4cf, 0xd8bf98, 0x8c6f4a},
      {"hour", 0x1c2c55, 0x3f5e9c, 0xa9bfe8},       {"sage", 0xe5eadf, 0xa9b79a, 0x5f6f52},
      {"pearl", 0xf4f2f0, 0xe2dcd6, 0xbfb3c7},      {"stone", 0xe9e6e1, 0xb9b2a8, 0x6e675e},
      {"tide", 0xe6f0f3, 0x9cc2cf, 0x4f7f93},       {"ink", 0xf5f3ee, 0x22252b, 0x7d8594},
      {"fog", 0xe9ecef, 0xc9d0d6, 0x98a3ad},        {"dusk", 0x2d2140, 0xc76b7e, 0xf2b880},
      {"peach", 0xffe5d6, 0xffc2a6, 0xf59d8a},      {"lavender", 0xece6fb, 0xcbbcf2, 0xa99ae6},
      {"mint", 0xe3f7ef, 0xb4ead5, 0x84d2bf},       {"rose", 0xfde6ec, 0xf7bccb, 0xe993ad},
      {"butter", 0xfff8dc, 0xffe9a3, 0xf7cf6d},     {"powder", 0xe4f0fb, 0xbcd8f3, 0x93bde6},
      {"apricot", 0xfff0e0, 0xffd0a3, 0xf4a77a},    {"lilac", 0xf3e8fa, 0xdcc3ef, 0xbf9ee0},
      {"pistachio", 0xeef6df, 0xcfe6b0, 0xa8cf86},  {"pastel", 0xfdf0f6, 0xc8e7f8, 0xf8e0b5},
      {"periwinkle", 0xe9ebfd, 0xc3c9f6, 0x9aa3ee}, {"guava", 0xffe8e2, 0xffb3a7, 0xf78b86},
      {"cobalt", 0x060d24, 0x1f4bd8, 0x35d0ff},     {"quantum", 0x07061a, 0x6a3cff, 0x2ee6d6},
      {"silicon", 0x0a1410, 0x1e8f5a, 0x7cffb2},    {"neon", 0x0d0520, 0xff2e9a, 0x28d7ff},
      {"hologram", 0x0b0f1f, 0x7af0ff, 0xff9cf5},   {"data", 0x041018, 0x0fa3b1, 0x8cf2ff},
      {"chrome", 0x101216, 0x8e99a8, 0xe6ecf2},     {"digital", 0x08080c, 0x3a4cff, 0xff4d6d},
      {"plasma", 0x12031e, 0xb32bff, 0xff6a3d},     {"hex", 0x061015, 0x1d6f8c, 0x52f0c8},
      {"photon", 0x050814, 0xffd24a, 0x3aa0ff},     {"carbon", 0x0e0f10, 0x2f3336, 0x4fd1c5},
  };
  // The first row that matches wins, so for an id with two of these words the order of the table
  // decides.
  for (const auto& row : rows)
    if (id.find(std::string("-") + row.word + "-") != std::string::npos)
      return {hex(row.a), hex(row.b), hex(row.c)};
  return {hex(0x202030), hex(0x6080ff), hex(0xff80c0)};
}

// A linear congruential generator with its whole state in one number. It is passed by reference so
// that each draw moves on; a copy would repeat the same numbers.
struct Random {
  std::uint64_t state;
  double next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Uses the upper 53 bits, as many as a double holds exactly and the better mixed ones of such
    // a generator. The result is at least 0 and always below 1, so int(next() * 4) is 0 to 3.
    return double(state >> 11) / double(1ull << 53);
  }
};

void set(cairo_t* cr, Rgb c, double a = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// Goes from the first colour at 0 to the second at 1.
Rgb mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

void ground(cairo_t* cr, const Palette& p, double w, double h, double angle) {
  cairo_pattern_t* g =
      cairo_pattern_create_linear(0, 0, w * std::cos(angle), h * std::sin(angle) + h * 0.2);
  cairo_pattern_add_color_stop_rgb(g, 0, p.ground.r, p.ground.g, p.ground.b);
  // The far end goes less than halfway to the main colour, so the motifs drawn in that colour
  // still stand out. Beyond its end points a cairo gradient goes on with the end colours.
  const Rgb m = mix(p.ground, p.main, 0.45);
  cairo_pattern_add_color_stop_rgb(g, 1, m.r, m.g, m.b);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  // The context holds its own reference to the pattern from cairo_set_source, so this one can be
  // dropped, here and in the functions below.
  cairo_pattern_destroy(g);
}

void blob(cairo_t* cr, double x, double y, double r, Rgb c, double a) {
  cairo_pattern_t* g = cairo_pattern_create_radial(x, y, 0, x, y, r);
  cairo_pattern_add_color_stop_rgba(g, 0, c.r, c.g, c.b, a);
  // The same colour at no opacity, at the radius the circle is filled to, so the light has no
  // visible edge.
  cairo_pattern_add_color_stop_rgba(g, 1, c.r, c.g, c.b, 0);
  cairo_set_source(cr, g);
  cairo_arc(cr, x, y, r, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

void bands(cairo_t* cr, const Palette& p, double w, double h, Random& rnd, int count) {
  for (int k = 0; k < count; ++k) {
    // Spreads the bands from 0.2 to 0.8 of the height: five sit at 0.2, 0.35, 0.5, 0.65 and 0.8.
    // The max keeps a single band from dividing by zero.
    const double y0 = h * (0.2 + 0.6 * k / std::max(1, count - 1)),
                 amp = h * (0.08 + 0.12 * rnd.next());
    const double phase = rnd.next() * 6.28, thick = h * (0.06 + 0.1 * rnd.next());
    cairo_new_path(cr);
    // The upper edge runs left to right and the lower one comes back, which makes one closed
    // outline. The first cairo_line_to on a new path acts as a move.
    for (int i = 0; i <= 64; ++i) {
      const double x = w * i / 64.0;
      cairo_line_to(cr, x, y0 + amp * std::sin(phase + 5.0 * i / 64.0));
    }
    for (int i = 64; i >= 0; --i) {
      const double x = w * i / 64.0;
      // The 0.6 shift in phase makes the band swell and narrow instead of keeping one thickness.
      cairo_line_to(cr, x, y0 + thick + amp * std::sin(phase + 0.6 + 5.0 * i / 64.0));
    }
    cairo_close_path(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w, 0);
    const Rgb a = k % 2 ? p.main : p.accent;
    cairo_pattern_add_color_stop_rgba(g, 0, a.r, a.g, a.b, 0.0);
    cairo_pattern_add_color_stop_rgba(g, 0.5, a.r, a.g, a.b, 0.55);
    cairo_pattern_add_color_stop_rgba(g, 1, a.r, a.g, a.b, 0.1);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
  }
}

void hills(cairo_t* cr, const Palette& p, double w, double h, Random& rnd, int count) {
  for (int k = 0; k < count; ++k) {
    // Each hill starts lower than the one before and is painted over it, so the nearest comes
    // last: four have their bases at 0.45, 0.575, 0.7 and 0.825 of the height.
    const double base = h * (0.45 + 0.5 * k / count), amp = h * (0.05 + 0.06 * rnd.next());
    const double phase = rnd.next() * 6.28, freq = 1.5 + 2 * rnd.next();
    cairo_new_path(cr);
    // The outline starts and ends in the bottom corners, so the fill reaches the lower edge of the
    // picture.
    cairo_move_to(cr, 0, h);
    for (int i = 0; i <= 80; ++i) {
      const double x = w * i / 80.0;
      cairo_line_to(cr, x, base + amp * std::sin(phase + freq * 6.28 * i / 80.0));
    }
    cairo_line_to(cr, w, h);
    cairo_close_path(cr);
    set(cr, mix(p.main, p.accent, double(k) / count), 0.55 + 0.4 * k / count);
    cairo_fill(cr);
  }
}

void rings(cairo_t* cr, const Palette& p, double w, double h, Random& rnd, bool glow) {
  const double cx = w * (0.35 + 0.3 * rnd.next()), cy = h * (0.35 + 0.3 * rnd.next());
  for (int k = 0; k < 9; ++k) {
    // Nine rings from 0.12 to 0.84 of the height. With glow they thin from 6 to 2.8 pixels and
    // fade from 0.7 to 0.22 on the way out; without it all look alike.
    const double r = h * (0.12 + 0.09 * k);
    set(cr, mix(p.main, p.accent, k / 9.0), glow ? 0.7 - k * 0.06 : 0.35);
    cairo_set_line_width(cr, glow ? 6 - k * 0.4 : 3);
    cairo_arc(cr, cx, cy, r, 0, 2 * std::numbers::pi);
    cairo_stroke(cr);
  }
  if (glow) blob(cr, cx, cy, h * 0.35, p.accent, 0.5);
}

void arc(cairo_t* cr, const Palette& p, double w, double h, Random& rnd) {
  // The centre lies below the picture, so just the top of the disc shows, reaching up to 0.35 of
  // the height; the line above it reaches 0.28.
  const double cx = w * (0.5 + 0.3 * (rnd.next() - 0.5)), cy = h * 1.1;
  set(cr, p.main, 0.9);
  cairo_arc(cr, cx, cy, h * 0.75, 0, 2 * std::numbers::pi);
  cairo_fill(cr);
  set(cr, p.accent, 0.9);
  cairo_set_line_width(cr, 4);
  // The y axis points down in cairo, so the angles from pi to 2 pi are the upper half.
  cairo_arc(cr, cx, cy, h * 0.82, std::numbers::pi, 2 * std::numbers::pi);
  cairo_stroke(cr);
}

void grid(cairo_t* cr, const Palette& p, double w, double h, Random& rnd, bool hexes) {
  cairo_set_line_width(cr, 1.5);
  if (hexes) {
    const double s = 60;
    // Hexagons of side 60 standing on a point: rows are 1.5 sides apart, columns 1.732, and odd
    // rows move half a column, so neighbours share their edges.
    for (double y = 0, row = 0; y < h + s; y += s * 1.5, ++row)
      for (double x = (int(row) % 2) * s * 0.866; x < w + s; x += s * 1.732) {
        // The line opacity is 0.65 near a point right of the middle and falls off to 0.15 far from
        // it.
        const double light = 0.15 + 0.5 * std::exp(-std::pow((x - w * 0.6) / (w * 0.3), 2) -
                                                   std::pow((y - h * 0.5) / (h * 0.4), 2));
        set(cr, p.accent, light);
        // Seven points for six corners: the last repeats the first and closes the shape.
        for (int i = 0; i <= 6; ++i) {
          const double a = std::numbers::pi / 3 * i + std::numbers::pi / 6;
          if (i == 0)
            cairo_move_to(cr, x + s * std::cos(a), y + s * std::sin(a));
          else
            cairo_line_to(cr, x + s * std::cos(a), y + s * std::sin(a));
        }
        cairo_stroke(cr);
      }
    return;
  }
  set(cr, p.main, 0.25);
  for (double x = 0; x < w; x += 64) {
    cairo_move_to(cr, x, 0);
    cairo_line_to(cr, x, h);
  }
  for (double y = 0; y < h; y += 64) {
    cairo_move_to(cr, 0, y);
    cairo_line_to(cr, w, y);
  }
  // All the lines are stroked as one path, so the half-transparent colour isn't doubled where they
  // cross.
  cairo_stroke(cr);
  cairo_set_line_width(cr, 3);
  for (int k = 0; k < 26; ++k) {
    // Starts on a crossing of the 64-pixel grid. The steps below are whole cells too, so each
    // trace stays on the grid lines.
    double x = std::round(rnd.next() * w / 64) * 64, y = std::round(rnd.next() * h / 64) * 64;
    set(cr, k % 3 ? p.accent : p.main, 0.85);
    cairo_move_to(cr, x, y);
    for (int s = 0; s < 4; ++s) {
      // A trace moves just right, by 1 to 4 cells, or down, by 1 to 3, so it never runs back over
      // itself. It may leave the picture.
      if (rnd.next() < 0.5)
        x += 64 * (1 + int(rnd.next() * 4));
      else
        y += 64 * (1 + int(rnd.next() * 3));
      cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
    cairo_arc(cr, x, y, 6, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
  }
}

void shards(cairo_t* cr, const Palette& p, double w, double h, Random& rnd) {
  for (int k = 0; k < 7; ++k) {
    const double x = w * rnd.next(), y = h * rnd.next(), s = h * (0.3 + 0.5 * rnd.next());
    cairo_move_to(cr, x, y - s / 2);
    cairo_line_to(cr, x + s * 0.6, y + s / 2);
    cairo_line_to(cr, x - s * 0.6, y + s / 2);
    cairo_close_path(cr);
    set(cr, k % 2 ? p.main : p.accent, 0.28);
    cairo_fill(cr);
  }
}

void draw_backdrop(cairo_t* cr, const std::string& id, const std::string& group, double w,
                   double h) {
  const Palette p = palette_of(id);
  // The id is the seed, and all the drawing below takes numbers from this one sequence. An extra
  // draw anywhere shifts what comes after it and so changes the existing backdrops.
  Random rnd{hash_of(id)};
  ground(cr, p, w, h, 0.3 + rnd.next());
  // Finds the word anywhere in the id, inside longer words as well, unlike palette_of, which wants
  // hyphens around it.
  const auto has = [&](const char* word) { return id.find(word) != std::string::npos; };
  // Soft light first, the motif over it.
  const int lights = group == "minimal" ? 1 : 4;
  for (int k = 0; k < lights; ++k)
    blob(cr, w * rnd.next(), h * rnd.next(), h * (0.5 + 0.5 * rnd.next()),
         k % 2 ? p.accent : p.main, group == "tech" ? 0.35 : 0.6);
  // The first branch that matches decides the motif, so the order of the tests counts when an id
  // holds words from several; an id with none of them gets shards.
  if (has("silk") || has("satin") || has("aurora") || has("current") || has("veil") ||
      has("wave") || has("flow") || has("tide") || has("mist") || has("fold"))
    bands(cr, p, w, h, rnd, group == "minimal" ? 2 : 5);
  else if (has("dunes") || has("valley") || has("horizon") || has("plane") || has("haze"))
    hills(cr, p, w, h, rnd, group == "minimal" ? 2 : 4);
  else if (has("orbit") || has("halo") || has("ring") || has("gate") || has("ripple") ||
           has("contours") || has("bloom"))
    rings(cr, p, w, h, rnd, group == "tech" || group == "desktop");
  else if (has("arc") || has("curve") || has("balance") || has("line") || has("hour"))
    arc(cr, p, w, h, rnd);
  else if (has("circuit") || has("monolith") || has("data") || has("surface"))
    grid(cr, p, w, h, rnd, has("hex"));
  else
    shards(cr, p, w, h, rnd);
}

// Expects a CAIRO_FORMAT_RGB24 surface that has been flushed. The default error handler of libjpeg
// ends the program on a fatal error, so there is no failure to return.
std::vector<std::uint8_t> jpeg_of(cairo_surface_t* surface, int quality = 88) {
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  // Rows are found by the stride, which may be larger than four bytes times the width.
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  jpeg_compress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  // libjpeg allocates and grows this buffer itself. Destroying the compressor doesn't release it,
  // so it is freed by hand below.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = JDIMENSION(w);
  info.image_height = JDIMENSION(h);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first, and they reset the
  // quality tables, so the quality comes after.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(std::size_t(w) * 3);
  while (info.next_scanline < info.image_height) {
    // Each pixel is a 32-bit number in the machine's own byte order, so reading it whole and
    // shifting gives red, green and blue on any machine.
    const auto* px = reinterpret_cast<const std::uint32_t*>(data + std::size_t(info.next_scanline) *
                                                                       std::size_t(stride));
    for (int x = 0; x < w; ++x) {
      row[std::size_t(3 * x)] = (px[x] >> 16) & 255;
      row[std::size_t(3 * x + 1)] = (px[x] >> 8) & 255;
      row[std::size_t(3 * x + 2)] = px[x] & 255;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  // Copied after the compressor has finished, since the address and size are final just then.
  std::vector<std::uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return bytes;
}

int make_backgrounds(const fs::path& catalogue_file, const fs::path& dir) {
  const json rows = read_json(catalogue_file);
  if (!rows.is_array()) {
    std::cerr << "qm_asset_pack: " << catalogue_file << " is not a list of backdrops\n";
    return 1;
  }
  const auto key = sealing_key();
  if (!key) return 1;
  fs::create_directories(dir);
  for (const json& row : rows) {
    const std::string id = row.at("id").get<std::string>();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1920, 1080);
    cairo_t* cr = cairo_create(surface);
    draw_backdrop(cr, id, row.at("group").get<std::string>(), 1920, 1080);
    cairo_destroy(cr);
    // Cairo asks for a flush before the pixels are read directly, as jpeg_of does.
    cairo_surface_flush(surface);
    const auto body = jpeg_of(surface);
    cairo_surface_destroy(surface);
    const auto sealed = assets::seal_asset_container(body, id + ".jpg", nonce_of(id), *key);
    if (!write_file(dir / (id + ".qma"), sealed)) {
      std::cerr << "qm_asset_pack: couldn't write " << (dir / (id + ".qma")) << "\n";
      return 1;
    }
  }
  return 0;
}

// ---- the sample project's pictures ----
//
// Three screens of a made-up team app (a task board, a document beside its tasks, a report
// dashboard), drawn flat at 1600 x 900 with bars standing for text. Each JPEG is padded with
// comment segments to its exact size, so the files are the same on every build.

constexpr int kSampleWidth = 1600, kSampleHeight = 900;

void rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Held to half the shorter side, so a radius of h / 2 gives round ends and a very short bar
  // doesn't turn inside out.
  r = std::min({r, w / 2, h / 2});
  // Without this cairo would draw a line from the current point to the first corner. The four arcs
  // are joined by straight lines on their own.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -std::numbers::pi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, std::numbers::pi / 2);
  cairo_arc(cr, x + r, y + h - r, r, std::numbers::pi / 2, std::numbers::pi);
  cairo_arc(cr, x + r, y + r, r, std::numbers::pi, 1.5 * std::numbers::pi);
  cairo_close_path(cr);
}

void fill_rounded(cairo_t* cr, double x, double y, double w, double h, double r, Rgb c,
                  double a = 1) {
  rounded(cr, x, y, w, h, r);
  set(cr, c, a);
  cairo_fill(cr);
}

// A card: a soft shadow under a white rounded panel.
void card(cairo_t* cr, double x, double y, double w, double h) {
  fill_rounded(cr, x, y + 3, w, h, 12, hex(0x1d2233), 0.08);
  fill_rounded(cr, x, y, w, h, 12, hex(0xffffff));
}

// A line of text, as a bar.
void words(cairo_t* cr, double x, double y, double w, double h, Rgb c) {
  fill_rounded(cr, x, y, w, h, h / 2, c);
}

void dot(cairo_t* cr, double x, double y, double r, Rgb c) {
  // Relies on the path being empty, which a fill or stroke before it leaves; otherwise a line
  // would lead to the circle.
  cairo_arc(cr, x, y, r, 0, 2 * std::numbers::pi);
  set(cr, c);
  cairo_fill(cr);
}

const Rgb kInk = hex(0x2b3145), kMuted = hex(0xc5cad6), kFaint = hex(0xe4e7ee);
// The drawings pick from these with % 5, so the number of colours and those remainders change
// together.
const std::array<Rgb, 5> kTags = {hex(0x5f7cff), hex(0xff7a8a), hex(0x2bbf8a), hex(0xffb22e),
                                  hex(0xa070ff)};

// The app around every screen: a top bar, a side bar of places with one chosen.
void app_frame(cairo_t* cr, int chosen) {
  set(cr, hex(0xf4f5f8));
  cairo_paint(cr);
  set(cr, hex(0x1d2233));
  cairo_rectangle(cr, 0, 0, kSampleWidth, 64);
  cairo_fill(cr);
  dot(cr, 40, 32, 14, kTags[0]);
  words(cr, 66, 26, 120, 12, hex(0xe8ebf5));
  fill_rounded(cr, 560, 16, 480, 32, 16, hex(0x2f3650));
  for (int i = 0; i < 3; ++i) dot(cr, 1480 + 36.0 * i, 32, 13, kTags[std::size_t(i + 1)]);
  set(cr, hex(0xeceef3));
  cairo_rectangle(cr, 0, 64, 220, kSampleHeight - 64);
  cairo_fill(cr);
  for (int i = 0; i < 7; ++i) {
    const double y = 96 + 48.0 * i;
    // Drawn before the icon and the label, which lie on top of it.
    if (i == chosen) fill_rounded(cr, 12, y - 12, 196, 40, 10, hex(0xdde3ff));
    fill_rounded(cr, 28, y, 16, 16, 4, i == chosen ? kTags[0] : kMuted);
    // (i * 5) % 7 runs through 0 to 6 in mixed order, so the seven labels all differ in length:
    // 70, 135, 109 and so on.
    words(cr, 56, y + 3, 70 + 13.0 * ((i * 5) % 7), 10, i == chosen ? kTags[0] : hex(0x9aa1b2));
  }
}

void draw_board(cairo_t* cr) {
  app_frame(cr, 1);
  words(cr, 260, 92, 260, 22, kInk);
  words(cr, 260, 126, 180, 10, hex(0x9aa1b2));
  // A fixed seed, so the cards are the same on every run; the same holds for the other two
  // screens.
  Random rnd{0x626f617264ull};
  // The four columns start at 260, 592, 924 and 1256, and the last ends at 1568, inside the 1600.
  const double column_w = 312, gap = 20;
  for (int c = 0; c < 4; ++c) {
    const double x = 260 + c * (column_w + gap);
    fill_rounded(cr, x, 160, column_w, 720, 16, hex(0xe9ecf2));
    dot(cr, x + 22, 186, 6, kTags[std::size_t(c)]);
    words(cr, x + 38, 180, 90 + 20.0 * c, 12, kInk);
    fill_rounded(cr, x + column_w - 50, 176, 32, 20, 10, hex(0xd5dae6));
    double y = 214;
    for (int k = 0; k < 5; ++k) {
      // One to three lines, so a card is 88, 106 or 124 high.
      const int lines = 1 + int(rnd.next() * 3);
      const double h = 70 + 18.0 * lines;
      // Stops before a card would come closer than 14 pixels to the column's lower end at 880.
      if (y + h > 866) break;
      card(cr, x + 12, y, column_w - 24, h);
      const Rgb tag = kTags[std::size_t((c + k * 2) % 5)];
      fill_rounded(cr, x + 28, y + 16, 64, 18, 9, tag, 0.2);
      words(cr, x + 36, y + 22, 48, 6, tag);
      for (int l = 0; l < lines; ++l)
        words(cr, x + 28, y + 46 + 18.0 * l, (column_w - 90) * (0.55 + 0.45 * rnd.next()), 9,
              l == 0 ? kInk : kMuted);
      const double base = y + h - 20;
      dot(cr, x + 38, base, 10, kTags[std::size_t((c + k + 3) % 5)]);
      if (lines > 1) dot(cr, x + 56, base, 10, kTags[std::size_t((c + k + 1) % 5)]);
      words(cr, x + column_w - 96, base - 4, 56, 8, kFaint);
      y += h + 14;
    }
  }
}

void draw_docs(cairo_t* cr) {
  app_frame(cr, 2);
  // The document.
  card(cr, 250, 88, 780, 792);
  words(cr, 300, 132, 420, 26, kInk);
  words(cr, 300, 176, 260, 10, hex(0x9aa1b2));
  Random rnd{0x646f6373ull};
  double y = 220;
  for (int paragraph = 0; paragraph < 2; ++paragraph) {
    for (int l = 0; l < 4; ++l)
      words(cr, 300, y + 20.0 * l, l == 3 ? 380 : 640 + 40 * rnd.next(), 10, hex(0x8d94a6));
    // Four lines of 20 and a gap of 24.
    y += 104;
  }
  words(cr, 300, y, 220, 16, kInk);
  y += 38;
  for (int i = 0; i < 4; ++i) {
    const bool done = i < 2;
    // Leaves just the path: a done item fills it and an open one strokes it below.
    rounded(cr, 300, y - 3, 18, 18, 5);
    if (done) {
      set(cr, kTags[2]);
      cairo_fill(cr);
      set(cr, hex(0xffffff));
      cairo_set_line_width(cr, 3);
      cairo_move_to(cr, 304, y + 6);
      cairo_line_to(cr, 308, y + 10);
      cairo_line_to(cr, 315, y + 1);
      cairo_stroke(cr);
    } else {
      set(cr, kMuted);
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
    }
    words(cr, 332, y + 1, 240 + 60 * rnd.next(), 10, done ? kMuted : hex(0x5b6275));
    y += 32;
  }
  y += 12;
  fill_rounded(cr, 300, y, 680, 150, 10, hex(0x1d2233));
  for (int l = 0; l < 5; ++l) {
    double x = 324 + (l % 2 ? 28 : 0);
    for (int t = 0; t < 3; ++t) {
      const double w = 40 + 90 * rnd.next();
      words(cr, x, y + 22 + 24.0 * l, w, 9, kTags[std::size_t((l + t) % 5)]);
      x += w + 14;
    }
  }
  // The work beside it: the tasks this page belongs to.
  card(cr, 1060, 88, 510, 792);
  words(cr, 1090, 124, 180, 16, kInk);
  fill_rounded(cr, 1480, 118, 64, 28, 14, kTags[0]);
  // One letter per task below, choosing its colour: d and r have their own and any other letter
  // gets the first. The loop mustn't count past its end.
  const char* states = "ddrttt";
  for (int i = 0; i < 6; ++i) {
    const double ty = 172 + 112.0 * i;
    fill_rounded(cr, 1084, ty, 462, 96, 12, i == 1 ? hex(0xeef1ff) : hex(0xf6f7fa));
    // The outline goes over the filled panel, so it needs a path of its own; the fill has used up
    // the first.
    if (i == 1) {
      rounded(cr, 1084, ty, 462, 96, 12);
      set(cr, kTags[0]);
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
    }
    const Rgb state = states[i] == 'd' ? kTags[2] : states[i] == 'r' ? kTags[3] : kTags[0];
    fill_rounded(cr, 1104, ty + 18, 74, 20, 10, state, 0.2);
    words(cr, 1114, ty + 24, 54, 8, state);
    words(cr, 1104, ty + 52, 220 + 160 * rnd.next(), 11, kInk);
    words(cr, 1104, ty + 74, 140, 8, kMuted);
    dot(cr, 1516, ty + 30, 12, kTags[std::size_t((i + 3) % 5)]);
  }
}

void draw_reports(cairo_t* cr) {
  app_frame(cr, 4);
  words(cr, 260, 92, 220, 22, kInk);
  fill_rounded(cr, 1360, 88, 210, 36, 10, hex(0xffffff));
  words(cr, 1380, 102, 120, 9, hex(0x8d94a6));
  // The figures.
  for (int i = 0; i < 4; ++i) {
    const double x = 250 + 334.0 * i;
    card(cr, x, 144, 314, 132);
    words(cr, x + 24, 168, 110, 10, hex(0x9aa1b2));
    words(cr, x + 24, 196, 120 + 25.0 * i, 30, kInk);
    const Rgb trend = i == 2 ? kTags[1] : kTags[2];
    fill_rounded(cr, x + 24, 242, 70, 20, 10, trend, 0.2);
    words(cr, x + 34, 248, 50, 8, trend);
  }
  Random rnd{0x7265706f727473ull};
  // The weeks: two lines over a grid, the first filled below.
  const double cx = 250, cy = 300, cw = 860, ch = 360;
  card(cr, cx, cy, cw, ch);
  words(cr, cx + 24, cy + 24, 200, 14, kInk);
  cairo_set_line_width(cr, 1);
  set(cr, kFaint);
  for (int g = 0; g < 5; ++g) {
    cairo_move_to(cr, cx + 60, cy + 80 + 60.0 * g);
    cairo_line_to(cr, cx + cw - 30, cy + 80 + 60.0 * g);
  }
  cairo_stroke(cr);
  for (int series = 0; series < 2; ++series) {
    std::vector<std::pair<double, double>> points;
    double v = series ? 0.3 : 0.45;
    for (int k = 0; k <= 12; ++k) {
      // A random walk that tends upwards: a step lies between -0.072 and 0.108. The clamp keeps
      // the line inside the grid.
      v = std::clamp(v + (rnd.next() - 0.4) * 0.18, 0.08, 0.95);
      // Puts 0 on the lowest grid line and 1 on the highest, 240 pixels above it.
      points.emplace_back(cx + 60 + (cw - 90) * k / 12.0, cy + 320 - 240 * v);
    }
    const Rgb c = kTags[std::size_t(series ? 4 : 0)];
    // The area is closed along the lowest grid line and filled first, so the line and its dots lie
    // over it.
    if (!series) {
      cairo_move_to(cr, points.front().first, cy + 320);
      for (auto [px, py] : points) cairo_line_to(cr, px, py);
      cairo_line_to(cr, points.back().first, cy + 320);
      cairo_close_path(cr);
      set(cr, c, 0.15);
      cairo_fill(cr);
    }
    for (std::size_t k = 0; k < points.size(); ++k)
      (k ? cairo_line_to : cairo_move_to)(cr, points[k].first, points[k].second);
    set(cr, c);
    cairo_set_line_width(cr, 4);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    for (auto [px, py] : points) dot(cr, px, py, 5, c);
  }
  // Who did what: a donut.
  const double dx = 1130, dw = 440;
  card(cr, dx, cy, dw, ch);
  words(cr, dx + 24, cy + 24, 160, 14, kInk);
  // The shares add up to 1, so the ring closes.
  const double shares[] = {0.38, 0.27, 0.2, 0.15};
  // Starts at the top; the angles grow clockwise because y points down.
  double from = -std::numbers::pi / 2;
  cairo_set_line_width(cr, 34);
  for (std::size_t i = 0; i < 4; ++i) {
    const double to = from + 2 * std::numbers::pi * shares[i];
    // Taking 0.03 radians off both ends leaves a narrow gap between the parts.
    cairo_arc(cr, dx + 150, cy + 200, 96, from + 0.03, to - 0.03);
    set(cr, kTags[i]);
    cairo_stroke(cr);
    dot(cr, dx + 290, cy + 120 + 44.0 * double(i), 7, kTags[i]);
    words(cr, dx + 306, cy + 115 + 44.0 * double(i), 90, 10, hex(0x8d94a6));
    from = to;
  }
  words(cr, dx + 112, cy + 188, 76, 24, kInk);
  // The week's work by team: bars.
  card(cr, cx, 684, 1320, 196);
  words(cr, cx + 24, 706, 180, 14, kInk);
  for (int b = 0; b < 20; ++b) {
    const double h = 30 + 100 * rnd.next();
    // The bars grow up from a common foot at 860, so the top is the foot less the height.
    fill_rounded(cr, cx + 40 + 62.0 * b, 860 - h, 34, h, 6, kTags[std::size_t(b % 3 == 2 ? 3 : 0)],
                 b % 3 == 2 ? 1 : 0.85);
  }
}

// Pads a JPEG to exactly `size` bytes with comment segments after its first header; false when
// the picture is already larger or can't reach the size.
bool pad_jpeg(std::vector<std::uint8_t>& jpeg, std::size_t size) {
  // Wants the start marker and another marker after it; six bytes are needed to read that
  // segment's length.
  if (jpeg.size() < 6 || jpeg[0] != 0xff || jpeg[1] != 0xd8 || jpeg[2] != 0xff) return false;
  if (jpeg.size() > size) return false;
  std::size_t gap = size - jpeg.size();
  // A comment segment takes at least four bytes, two of marker and two of length, so a gap of one
  // to three can't be filled.
  if (gap > 0 && gap < 4) return false;
  // After the JFIF header, which must come first.
  const std::size_t at = jpeg[3] == 0xe0 ? 4 + (std::size_t(jpeg[4]) << 8 | jpeg[5]) : 2;
  std::vector<std::uint8_t> comments;
  while (gap > 0) {
    // The length field reaches 65535 and leaves out the two marker bytes, so 65537 is the largest
    // segment.
    std::size_t take = std::min<std::size_t>(gap, 65537);
    // Keeps the rest fillable: a gap of 65539 would leave 2, so this segment takes 65533 and the
    // next one 6.
    if (gap - take > 0 && gap - take < 4) take -= 4;
    // The length counts its own two bytes but not the marker, so the filler is two bytes shorter
    // still.
    const std::size_t length = take - 2;
    comments.insert(comments.end(),
                    {0xff, 0xfe, std::uint8_t(length >> 8), std::uint8_t(length & 255)});
    comments.insert(comments.end(), take - 4, std::uint8_t(' '));
    gap -= take;
  }
  // `at` is just past the header segment: four bytes and its length field, so 20 for the usual
  // length of 16.
  jpeg.insert(jpeg.begin() + std::ptrdiff_t(at), comments.begin(), comments.end());
  return jpeg.size() == size;
}

int make_samples(const fs::path& dir) {
  struct Picture {
    const char* file;
    // The exact size in bytes the finished file must have.
    std::size_t size;
    void (*draw)(cairo_t*);
  };
  static constexpr Picture pictures[] = {{"board.jpg", 82387, draw_board},
                                         {"docs.jpg", 83951, draw_docs},
                                         {"reports.jpg", 76619, draw_reports}};
  fs::create_directories(dir);
  for (const Picture& p : pictures) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSampleWidth, kSampleHeight);
    cairo_t* cr = cairo_create(surface);
    p.draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    // The best quality that still fits the size.
    std::vector<std::uint8_t> jpeg;
    // Encodes again at each step down until pad_jpeg accepts the result. It also turns down a
    // picture one to three bytes short, and the next lower quality is tried then.
    for (int quality = 95; quality >= 40; --quality) {
      jpeg = jpeg_of(surface, quality);
      if (pad_jpeg(jpeg, p.size)) break;
      // An empty buffer after the loop is the sign that no quality down to 40 would do.
      jpeg.clear();
    }
    // Released before the check, so the error return doesn't leak it.
    cairo_surface_destroy(surface);
    if (jpeg.empty()) {
      std::cerr << "qm_asset_pack: " << p.file << " doesn't fit in " << p.size << " bytes\n";
      return 1;
    }
    if (!write_file(dir / p.file, jpeg)) {
      std::cerr << "qm_asset_pack: couldn't write " << (dir / p.file) << "\n";
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Without arguments the mode is empty and the usage text is printed.
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "sounds" && argc >= 4) {
    // sounds MUSIC_DIR RECIPES.json... [--catalogue CATALOGUE.json]
    std::vector<fs::path> recipes;
    const char* catalogue = nullptr;
    for (int i = 3; i < argc; ++i) {
      // The option may stand anywhere among the recipes and takes the next argument with it. As
      // the very last argument it has no value and is read as a recipe file name.
      if (std::string_view(argv[i]) == "--catalogue" && i + 1 < argc)
        catalogue = argv[++i];
      else
        recipes.emplace_back(argv[i]);
    }
    // With a catalogue but no recipes this falls through to the usage text.
    if (!recipes.empty()) return make_sounds(recipes, argv[2], catalogue);
  }
  if (mode == "backgrounds" && argc == 4) return make_backgrounds(argv[2], argv[3]);
  if (mode == "samples" && argc == 3) return make_samples(argv[2]);
  std::cerr
      << "usage: qm_asset_pack sounds MUSIC_DIR RECIPES.json... [--catalogue CATALOGUE.json]\n"
         "       qm_asset_pack backgrounds CATALOGUE.json BACKGROUNDS_DIR\n"
         "       qm_asset_pack samples PICTURES_DIR\n";
  // 2 means a wrong call, as opposed to the 1 of a run that failed.
  return 2;
}
