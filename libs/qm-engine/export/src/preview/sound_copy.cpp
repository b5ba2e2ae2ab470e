/*
 * Writes a source's sound as a 48 kHz, 16-bit stereo WAV whose first sample stands for time 0. The
 * first loop finds where the sound begins and pads with silence or sets how much to drop, then the
 * second converts and writes until the reader ends. The data goes to a .part file that is renamed
 * at the end, and PartFile removes it on the earlier returns. The header is written twice, since
 * the length is known only at the end.
 */
#include "qm/engine/preview/sound_copy.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "qm/engine/audio/reader.hpp"
#include "qm/engine/audio/speech.hpp"

namespace qm_engine::preview {

namespace {

// 6 * 3600 * 48000 frames; at 4 bytes each that is 4,147,200,000, below the 32-bit limit of
// 4,294,967,295.
constexpr std::uint64_t kMaxFrames = 1036800000;  // 6 hours at 48 kHz

// 2 channels of 16 bits at 48 kHz; the longest copy (kMaxFrames) still fits the 32-bit sizes.
std::array<unsigned char, 44> wav_header(std::uint64_t frames) {
  return audio::wav_header_stereo48(static_cast<std::uint32_t>(frames * 4));
}

// The temporary file: closed and removed unless it was renamed into place.
struct PartFile {
  std::filesystem::path path;
  std::FILE* file = nullptr;
  bool keep = false;
  ~PartFile() {
    if (file) std::fclose(file);
    if (!keep) {
      std::error_code ec;
      std::filesystem::remove(path, ec);
    }
  }
};

// Reads errno, so call it straight after the failing call.
std::string io_error(const char* what, const std::filesystem::path& path) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

// Full scale is symmetric: 1.0 gives 32767, -1.0 gives -32767 and 0.5 gives 16384. Louder samples
// are clipped instead of wrapping round.
std::int16_t to_s16(float x) {
  const float v = std::round(std::clamp(x, -1.0f, 1.0f) * 32767.0f);
  return static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
}

}  // namespace

std::expected<SoundCopyStatus, std::string> write_sound_copy(
    const std::filesystem::path& source, const std::filesystem::path& destination,
    const std::function<bool()>& keep_going) {
  auto reader = audio::AudioReader::open(source, qm_core::Time{0});
  // A source that can't be opened for audio counts as having no sound, not as an error.
  if (!reader) return SoundCopyStatus::NoSound;

  PartFile part;
  part.path = destination;
  // The same folder as the destination, so the rename doesn't have to cross file systems.
  part.path.replace_extension("part");
  part.file = std::fopen(part.path.c_str(), "wb");
  if (!part.file) return std::unexpected(io_error("can't create", part.path));
  std::setvbuf(part.file, nullptr, _IOFBF, 8192);
  const auto write = [&](const void* bytes, std::size_t n) {
    return std::fwrite(bytes, 1, n, part.file) == n;
  };
  // Holds the place of the real header, which is written over it at the end.
  if (!write(wav_header(0).data(), 44)) return std::unexpected(io_error("can't write", part.path));

  // Lead-in: silence up to the first decoded frame's time, or the frames before 0 dropped.
  std::vector<float> buffered;
  std::uint64_t frames = 0, skip = 0;
  // Runs until the first step that yields samples; only that step's time decides the lead-in.
  while (!reader->ended() && !reader->failed()) {
    const auto [timed, first_time] = reader->decode_step();
    buffered = reader->take_buffered();
    if (buffered.empty()) continue;
    double lead_frames = timed ? std::round(first_time * 48000.0) : 0.0;
    if (std::isnan(lead_frames)) lead_frames = 0;
    // Converting a double outside the range of int64 is undefined, so values near the limits are
    // replaced by the limits.
    const std::int64_t lead = lead_frames >= 9.2e18    ? std::numeric_limits<std::int64_t>::max()
                              : lead_frames <= -9.2e18 ? std::numeric_limits<std::int64_t>::min()
                                                       : static_cast<std::int64_t>(lead_frames);
    if (lead > static_cast<std::int64_t>(kMaxFrames))
      return std::unexpected("too long for a sound copy");
    if (lead > 0) {
      static const std::array<unsigned char, 16384> zeros{};
      // Four bytes a frame: sound starting at 0.5 s gets 24,000 frames, or 96,000 bytes, of
      // silence.
      std::uint64_t left = static_cast<std::uint64_t>(lead) * 4;
      while (left > 0) {
        if (!keep_going()) return SoundCopyStatus::Cancelled;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
        if (!write(zeros.data(), n)) return std::unexpected(io_error("can't write", part.path));
        left -= n;
      }
      frames = static_cast<std::uint64_t>(lead);
    } else if (lead < 0) {
      // The lowest int64 has no positive counterpart, so its size is given directly.
      const std::uint64_t f = lead == std::numeric_limits<std::int64_t>::min()
                                  ? std::uint64_t{1} << 63
                                  : static_cast<std::uint64_t>(-lead);
      // Counts samples, two a frame: a start at -0.01 s drops 480 frames, so skip is 960. Doubling
      // stops at the maximum instead of overflowing.
      skip = f > std::numeric_limits<std::uint64_t>::max() / 2
                 ? std::numeric_limits<std::uint64_t>::max()
                 : 2 * f;
    }
    break;
  }

  std::vector<std::int16_t> out;
  for (;;) {
    // The part to drop may be longer than one buffer; the rest carries over to the next round.
    const std::size_t dropped =
        static_cast<std::size_t>(std::min<std::uint64_t>(skip, buffered.size()));
    skip -= dropped;
    // Only whole stereo frames are written. Of 7 samples 6 go out, and the last waits for its
    // partner from the next step.
    const std::size_t whole = (buffered.size() - dropped) / 2 * 2;
    out.resize(whole);
    for (std::size_t i = 0; i < whole; ++i) out[i] = to_s16(buffered[dropped + i]);
    // Little-endian on disk, as on this machine.
    if (whole > 0 && !write(out.data(), whole * 2))
      return std::unexpected(io_error("can't write", part.path));
    buffered.erase(buffered.begin(),
                   buffered.begin() + static_cast<std::ptrdiff_t>(dropped + whole));
    // Tested before ended, so a broken read isn't taken for a complete copy.
    if (reader->failed()) return std::unexpected("source audio read failed");
    frames += whole / 2;
    if (frames > kMaxFrames) return std::unexpected("too long for a sound copy");
    if (reader->ended()) break;
    if (!keep_going()) return SoundCopyStatus::Cancelled;
    reader->decode_step();
    auto more = reader->take_buffered();
    buffered.insert(buffered.end(), more.begin(), more.end());
  }

  if (frames == 0) return SoundCopyStatus::NoSound;
  if (std::fflush(part.file) != 0 || std::fseek(part.file, 0, SEEK_SET) != 0 ||
      !write(wav_header(frames).data(), 44) || std::fflush(part.file) != 0)
    return std::unexpected(io_error("can't write", part.path));
  const int closed = std::fclose(part.file);
  // Keeps the destructor from closing the file a second time, also when closing failed.
  part.file = nullptr;
  if (closed != 0) return std::unexpected(io_error("can't close", part.path));
  std::error_code ec;
  std::filesystem::rename(part.path, destination, ec);
  if (ec) {
    // Only the rename failed, so the finished copy stays on disk under its .part name.
    part.keep = true;
    return std::unexpected("can't rename " + part.path.string() + ": " + ec.message());
  }
  part.keep = true;
  return SoundCopyStatus::Written;
}

}  // namespace qm_engine::preview
