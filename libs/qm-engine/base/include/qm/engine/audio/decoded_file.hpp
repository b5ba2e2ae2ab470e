#pragma once

// Whole files decoded into memory, and the two caches of them, kept by the caches' owner bound
// to the calling thread (the process's own when none is).

#include <filesystem>
#include <memory>
#include <optional>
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

}  // namespace qm_engine::audio
