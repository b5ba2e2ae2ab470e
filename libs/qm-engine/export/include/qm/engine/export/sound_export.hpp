// A project's program sound alone, as a 16-bit stereo 48 kHz PCM WAV file: the same mix, loudness
// levelling and limiting as a video's sound track, without encoding it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>

#include "qm/engine/export/frame_loop.hpp"

namespace qm_engine::export_ {

class ProjectSound;

struct SoundFileWritten {
  std::uint64_t frames = 0;  // sample frames at 48 kHz
  double seconds = 0;
  std::uint64_t bytes = 0;  // of the whole file
};

struct SoundFileSilent {};
struct SoundFileTooLong {};
struct SoundFileCancelled {};
struct SoundFileWriteFailed {
  std::string text;  // the system's reason
};
using SoundFileError =
    std::variant<SoundFileSilent, SoundFileTooLong, SoundFileCancelled, SoundFileWriteFailed>;

// The person-facing sentence of a failure (a write failure names the path).
std::string sound_file_error_text(const SoundFileError& error, const std::filesystem::path& path);

// Writes the span's sound to `path`, through "<path>.part" renamed into place once complete, so a
// failed or stopped run leaves no file and an earlier file as it was. `go_on` is told the share
// done (0..1) after each tenth of a second of sound; false stops the run.
std::expected<SoundFileWritten, SoundFileError> export_sound_file(
    ProjectSound& sound, Range span, const std::filesystem::path& path,
    const std::function<bool(double)>& go_on = {});

}  // namespace qm_engine::export_
