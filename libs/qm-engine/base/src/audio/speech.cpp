/*
 * Turns audio into 16 kHz mono 16-bit samples, draws waveform levels from them and writes them as
 * WAV files. A file is decoded block by block, each group of six interleaved samples averaged into
 * one; a built-in sound is thinned out directly. Both paths of the waveform meet in the same
 * bucketing step. The writer puts a 44-byte header before the samples and sends everything through
 * one small buffer.
 */
#include "qm/engine/audio/speech.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include "qm/engine/audio/builtin_sounds.hpp"
#include "qm/engine/audio/reader.hpp"
#include "audio/sample_steps.hpp"

namespace qm_engine::audio {

namespace {

// 4800 stereo frames are 9600 samples, which divide evenly into 1600 groups of six, so full blocks
// leave no remainder between reads.
constexpr std::size_t kBlockFrames = 4800;
constexpr std::size_t kGroup = 6;  // three stereo frames at 48 kHz make one 16 kHz sample

std::int16_t to_i16(double v) {
  // Full scale is 32767 both ways: 1.0 gives 32767 and −1.0 gives −32767. The clamp keeps the cast
  // within the range of the type.
  const double scaled = std::clamp(v * 32767.0, -32768.0, 32767.0);
  return static_cast<std::int16_t>(scaled);  // truncated toward zero
}

void decimate(const std::vector<float>& block, std::vector<std::int16_t>& out) {
  // Averages both channels and three frames at once. Up to five samples at the end of a block that
  // don't fill a group are dropped, not carried over.
  for (std::size_t i = 0; i + kGroup <= block.size(); i += kGroup) {
    double sum = 0;
    for (std::size_t k = 0; k < kGroup; ++k) sum += block[i + k];
    out.push_back(to_i16(std::clamp(sum / kGroup, -1.0, 1.0)));
  }
}

void put_u16(unsigned char* at, std::uint16_t v) {
  at[0] = static_cast<unsigned char>(v & 0xff);
  at[1] = static_cast<unsigned char>(v >> 8);
}

void put_u32(unsigned char* at, std::uint32_t v) {
  // Written byte by byte, lowest first, so the header is little-endian on every machine.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

// Gives nothing when the file can't be opened. A decoder that fails later ends the loop, and what
// was decoded so far is returned. Zero samples at the end are trimmed, so a silent file gives an
// empty list.
std::optional<std::vector<std::int16_t>> speech_samples(
    const std::filesystem::path& path, const std::function<void(double)>& progress) {
  auto reader = AudioReader::open(path, Time{});
  if (!reader) return std::nullopt;
  // Zero stands for an unknown length and turns progress reports off.
  std::uint64_t expected = 0;
  if (const auto d = reader->duration(); d && d->us > 0) {
    const double n = static_cast<double>(d->us) / 1e6 * kSpeechRate;
    // Casting a double beyond the integer's range is undefined, so a huge duration is held at the
    // maximum first.
    expected = n >= static_cast<double>(std::numeric_limits<std::uint64_t>::max())
                   ? std::numeric_limits<std::uint64_t>::max()
                   : static_cast<std::uint64_t>(n);
  }
  std::vector<std::int16_t> out;
  // The reservation stops at 2²⁶ samples, so a wrong duration in the file can't claim huge memory;
  // the list still grows past it when needed.
  if (expected > 0)
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(expected, 1u << 26)));
  const auto report = [&] {
    // The length is an estimate that the decoded count may pass, so progress stops at 0.99 and
    // completion is left to the return.
    if (progress && expected > 0)
      progress(std::min(static_cast<double>(out.size()) / static_cast<double>(expected), 0.99));
  };
  while (!reader->failed()) {
    decimate(reader->read(kBlockFrames), out);
    report();
    if (reader->ended()) {
      // Whatever the decoder left beyond the last block, in blocks of the same size.
      const std::vector<float> rest = reader->take_buffered();
      for (std::size_t at = 0; at < rest.size(); at += 2 * kBlockFrames) {
        const auto end = std::min(rest.size(), at + 2 * kBlockFrames);
        decimate(std::vector<float>(rest.begin() + static_cast<std::ptrdiff_t>(at),
                                    rest.begin() + static_cast<std::ptrdiff_t>(end)),
                 out);
        report();
      }
      break;
    }
  }
  while (!out.empty() && out.back() == 0) out.pop_back();
  return out;
}

std::vector<std::uint8_t> waveform_levels(std::span<const std::int16_t> samples,
                                          std::size_t buckets) {
  std::vector<std::uint8_t> levels(buckets, 0);
  // Returning here also keeps the division by the bucket count below from meeting a zero.
  if (buckets == 0 || samples.empty()) return levels;
  // Chunks of the length that fills the buckets; the buckets past the last chunk stay 0.
  const std::size_t chunk = std::max<std::size_t>(1, (samples.size() + buckets - 1) / buckets);
  // Rounding the chunk up keeps the chunks within the buckets: 5 samples in 4 buckets give chunks
  // of 2, so three levels are filled and the fourth stays 0.
  const std::vector<std::uint8_t> bytes = peaks(samples, chunk);
  std::copy_n(bytes.begin(), std::min(bytes.size(), buckets), levels.begin());
  return levels;
}

std::optional<std::vector<std::uint8_t>> waveform(const std::string& path, std::size_t buckets) {
  std::vector<std::int16_t> samples;
  if (path.starts_with("qm:")) {
    const auto sound = builtin::builtin_audio_shared(path);
    if (!sound) return std::nullopt;
    samples.reserve(sound->size() / kGroup + 1);
    // Takes the first sample of each group of six without averaging, enough for a drawing.
    for (std::size_t i = 0; i < sound->size(); i += kGroup) samples.push_back(to_i16((*sound)[i]));
  } else {
    auto decoded = speech_samples(path);
    if (!decoded) return std::nullopt;
    samples = std::move(*decoded);
  }
  return waveform_levels(samples, buckets);
}

std::array<unsigned char, 44> wav_header(std::uint16_t channels, std::uint32_t rate,
                                         std::uint32_t data_bytes) {
  std::array<unsigned char, 44> h{};
  const auto tag = [&](std::size_t at, const char* four) {
    std::copy_n(four, 4, h.begin() + static_cast<std::ptrdiff_t>(at));
  };
  tag(0, "RIFF");
  // The RIFF size leaves out its own first 8 bytes: 44 − 8 = 36 header bytes plus the data.
  put_u32(&h[4], data_bytes + 36);
  tag(8, "WAVE");
  tag(12, "fmt ");
  // The format block is 16 bytes long; the 1 after it means plain PCM.
  put_u32(&h[16], 16);
  put_u16(&h[20], 1);
  put_u16(&h[22], channels);
  put_u32(&h[24], rate);
  // Bytes per second: 48000 Hz with 2 channels of 2 bytes gives 192000.
  put_u32(&h[28], rate * channels * 2u);
  put_u16(&h[32], static_cast<std::uint16_t>(channels * 2u));
  put_u16(&h[34], 16);
  tag(36, "data");
  put_u32(&h[40], data_bytes);
  return h;
}

std::array<unsigned char, 44> wav_header_stereo48(std::uint32_t data_bytes) {
  return wav_header(2, 48000, data_bytes);
}

std::expected<void, std::error_code> write_wav_mono16(const std::filesystem::path& path,
                                                      std::span<const std::int16_t> samples,
                                                      std::uint32_t rate) {
  // The RIFF sizes are 32-bit: a longer sound can't be described, so it is refused, not wrapped.
  if (samples.size() > (std::numeric_limits<std::uint32_t>::max() - 36u) / 2u)
    return std::unexpected(std::make_error_code(std::errc::file_too_large));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(last_error());
  std::vector<unsigned char> buffer;
  buffer.reserve(8192);
  std::error_code failed;
  // Keeps writing after short writes and interruptions until the buffer is out. After a first
  // failure it writes nothing more but still empties the buffer, so the loop below can run on and
  // the first error is the one reported.
  const auto flush = [&] {
    std::size_t done = 0;
    while (!failed && done < buffer.size()) {
      const ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        failed = n < 0 ? last_error() : std::make_error_code(std::errc::io_error);
      else
        done += static_cast<std::size_t>(n);
    }
    buffer.clear();
  };
  const auto header = wav_header(1, rate, static_cast<std::uint32_t>(samples.size() * 2));
  buffer.insert(buffer.end(), header.begin(), header.end());
  for (const std::int16_t s : samples) {
    // Making room before the two bytes go in keeps the buffer within the 8192 bytes reserved.
    if (buffer.size() + 2 > 8192) flush();
    const auto u = static_cast<std::uint16_t>(s);
    buffer.push_back(static_cast<unsigned char>(u & 0xff));
    buffer.push_back(static_cast<unsigned char>(u >> 8));
  }
  flush();
  // Closing can report a write error that was held back, so it counts as a failure unless an
  // earlier one is already kept.
  if (::close(fd) != 0 && !failed) failed = last_error();
  if (failed) return std::unexpected(failed);
  return {};
}

}  // namespace qm_engine::audio
