#pragma once
// Small conversions of a media file's sound: 16 kHz mono 16-bit samples for transcription, a
// compact waveform for the library, import and level views, and 16-bit WAV files.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace qm_engine::audio {

inline constexpr int kSpeechRate = 16000;

// The file's sound at 16,000 Hz mono (each output sample the mean of three 48 kHz stereo
// frames), trailing exact zeros removed; none when the file cannot be opened. `progress`, when
// given, receives the fraction made so far (at most 0.99) while the container's duration is known.
std::optional<std::vector<std::int16_t>> speech_samples(
    const std::filesystem::path& path, const std::function<void(double)>& progress = {});

// Exactly `buckets` levels 0..255: the square root of each run's peak, scaled. A "qm:" path
// takes the built-in sound. None when the file cannot be opened or the built-in sound does not
// exist.
std::optional<std::vector<std::uint8_t>> waveform(const std::string& path, std::size_t buckets);

// The levels of 16-bit samples split into `buckets` runs of ceil(samples / buckets); zeros after
// the last run and for no samples.
std::vector<std::uint8_t> waveform_levels(std::span<const std::int16_t> samples,
                                          std::size_t buckets);

// The 44-byte PCM 16-bit header of a RIFF WAVE file.
std::array<unsigned char, 44> wav_header(std::uint16_t channels, std::uint32_t rate,
                                         std::uint32_t data_bytes);
// The header of a 2-channel 48,000 Hz 16-bit file with this many data bytes.
std::array<unsigned char, 44> wav_header_stereo48(std::uint32_t data_bytes);

// Creates or truncates `path` (0666 before the umask) and writes a mono 16-bit WAV file; the
// operating system's error when a write fails.
std::expected<void, std::error_code> write_wav_mono16(const std::filesystem::path& path,
                                                      std::span<const std::int16_t> samples,
                                                      std::uint32_t rate);

}  // namespace qm_engine::audio
