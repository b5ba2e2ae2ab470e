#pragma once

// Whole files decoded into memory, and the two caches of them, kept by the caches' owner bound
// to the calling thread (the process's own when none is).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace qm_engine::audio {

// Interleaved stereo f32 at 48 kHz, shared and never changed after creation.
using DecodedAudio = std::shared_ptr<const std::vector<float>>;

// The whole file as engine sound; none when it cannot be opened or yields no sample.
std::optional<std::vector<float>> decode_audio_file(const std::filesystem::path& path);

// Through the unbounded cache (short sounds); a failure is remembered too.
std::optional<DecodedAudio> decoded_file(const std::filesystem::path& path);

// Through the cache of the four most recent files (looped-clip preloading).
std::optional<DecodedAudio> decoded_file_recent(const std::filesystem::path& path);

// A file's own sample peak, and the stretches where its waveform was cut off there.
struct FilePeak {
  float peak_db = -120.0f;  // as the file holds it: a one-channel file is heard 3 dB under it
  std::uint32_t flat_tops = 0;  // separate stretches held within 1 % of the peak
  std::int64_t first_flat_us = 0;
  // Cut off at full scale: a peak within 0.5 dB of it, reached and held three times or more.
  bool clips() const { return peak_db >= -0.5f && flat_tops >= 3; }
};

// From the decoded sound (engine sound, interleaved stereo at 48 kHz) of a file of
// `channels` channels.
FilePeak file_peak(std::span<const float> samples, int channels);
// None when the file can't be read.
std::optional<FilePeak> file_peak(const std::filesystem::path& path);

}  // namespace qm_engine::audio
