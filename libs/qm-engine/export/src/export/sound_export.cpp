/*
 * Writes a project's sound as a 16-bit stereo WAV file at 48 kHz. The length is worked out first,
 * so the header can carry the final size from the start; the samples are then mixed and written
 * piece by piece. All of it goes to a .part file that takes the target's name only after a
 * successful close, and a failed write or a cancel removes that file.
 */
#include "qm/engine/export/sound_export.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "qm/core/text/utf8.hpp"
#include "qm/engine/audio/speech.hpp"
#include "qm/engine/export/entry_steps.hpp"
#include "qm/engine/export/project_source.hpp"

namespace qm_engine::export_ {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kRate = 48'000;

// Reads errno as it stands. The callers below pass this text to give_up as an argument, so it is
// taken before closing and removing the file can change errno.
std::string system_text() { return std::error_code(errno, std::generic_category()).message(); }

}  // namespace

std::string sound_file_error_text(const SoundFileError& error, const fs::path& path) {
  struct Text {
    const fs::path& path;
    std::string operator()(const SoundFileSilent&) const {
      return "There's no sound in this project to export.";
    }
    std::string operator()(const SoundFileTooLong&) const {
      return "The sound is too long for a WAV file (about 6 hours at most): export a shorter "
             "part.";
    }
    std::string operator()(const SoundFileCancelled&) const { return "export cancelled"; }
    std::string operator()(const SoundFileWriteFailed& w) const {
      return fmt::format("couldn't write {}: {}", qm_core::text::utf8::path_text(path), w.text);
    }
  };
  // The visitor needs an overload for each kind of error, so a new kind without a text won't
  // compile.
  return std::visit(Text{path}, error);
}

std::expected<SoundFileWritten, SoundFileError> export_sound_file(
    ProjectSound& sound, Range span, const fs::path& path,
    const std::function<bool(double)>& go_on) {
  if (!sound.has_sound()) return std::unexpected(SoundFileSilent{});
  const std::int64_t length_us = std::max<std::int64_t>(span.end_us - span.start_us, 0);
  // Rounds down to whole frames: 1.5 s gives 72'000. A span that ends before it starts counts as
  // empty and gives a file with a header alone.
  const std::uint64_t total_frames = static_cast<std::uint64_t>(length_us) * kRate / 1'000'000;
  const std::uint64_t data_bytes = total_frames * 4;
  // A WAV file's size field has 32 bits and counts 36 header bytes besides the data. At 192'000
  // bytes a second that allows about 6.2 hours.
  if (data_bytes > 0xFFFFFFFFull - 36) return std::unexpected(SoundFileTooLong{});
  // Has to come before the first render, which uses the leveller made here.
  sound.prepare(span.start_us, span.end_us);

  const fs::path part = fs::path(path.string() + ".part");
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  const auto give_up =
      [&](SoundFileError error) -> std::expected<SoundFileWritten, SoundFileError> {
    out.close();
    std::error_code ec;
    fs::remove(part, ec);
    return std::unexpected(std::move(error));
  };
  if (!out) return give_up(SoundFileWriteFailed{system_text()});
  const auto header = audio::wav_header_stereo48(static_cast<std::uint32_t>(data_bytes));
  out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));

  // A tenth of a second at a time; 4800 frames start on a whole microsecond.
  constexpr std::uint64_t step = kRate / 10;
  // Rounds up so the rest gets a piece of its own: 10'000 frames make three pieces, the last of
  // 400.
  const std::uint64_t chunks = (total_frames + step - 1) / step;
  std::string bytes;
  for (std::uint64_t i = 0; i < chunks; ++i) {
    const std::uint64_t first = i * step;
    const std::size_t frames = static_cast<std::size_t>(std::min(step, total_frames - first));
    const std::vector<float> mixed =
        sound.render(span.start_us + static_cast<std::int64_t>(first * 1'000'000 / kRate), frames);
    bytes.assign(frames * 4, '\0');
    for (std::size_t k = 0; k < frames * 2; ++k) {
      // Samples the mixer didn't return, or that aren't finite, become silence. The clamp keeps
      // the product within 16 bits, where a louder sample would wrap.
      const float v =
          k < mixed.size() && std::isfinite(mixed[k]) ? std::clamp(mixed[k], -1.0f, 1.0f) : 0.0f;
      const auto sample = static_cast<std::int16_t>(std::lround(v * 32767.0f));
      // WAV wants the low byte first; writing the bytes one by one gives that on any machine.
      bytes[2 * k] = static_cast<char>(sample & 0xFF);
      bytes[2 * k + 1] = static_cast<char>((sample >> 8) & 0xFF);
    }
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) return give_up(SoundFileWriteFailed{system_text()});
    if (go_on && !go_on(static_cast<double>(i + 1) / static_cast<double>(chunks)))
      return give_up(SoundFileCancelled{});
  }
  out.close();
  // Closing flushes what the stream still holds, so a full disk may show only here.
  if (!out) return give_up(SoundFileWriteFailed{system_text()});
  std::error_code ec;
  fs::rename(part, path, ec);
  if (ec) {
    fs::remove(part, ec);
    return std::unexpected(SoundFileWriteFailed{ec.message()});
  }
  return SoundFileWritten{total_frames, static_cast<double>(total_frames) / kRate,
                          file_len(path.string())};
}

}  // namespace qm_engine::export_
