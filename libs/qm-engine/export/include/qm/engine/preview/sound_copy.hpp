// A media file's whole sound as a 16-bit stereo 48 kHz WAV file (the preview's sound copy),
// aligned to the media's time 0. Written a buffer at a time into "<name>.part" beside the
// destination and renamed into place only when complete, so a copy that was stopped or killed
// never leaves a file that looks whole. The caller can stop it between buffers.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace qm_engine::preview {

enum class SoundCopyStatus : std::uint8_t { Written, NoSound, Cancelled };

// `keep_going` is asked between buffers; false stops the copy (Cancelled, nothing left behind).
// Errors are the file's I/O failures and "too long for a sound copy" (over 6 hours).
std::expected<SoundCopyStatus, std::string> write_sound_copy(
    const std::filesystem::path& source, const std::filesystem::path& destination,
    const std::function<bool()>& keep_going);

}  // namespace qm_engine::preview
