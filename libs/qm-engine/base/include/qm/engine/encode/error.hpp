// Why writing a video file or its sound failed; the texts are shown to the person as they stand.
#pragma once

#include <string>
#include <variant>

namespace qm_engine::encode {

// An FFmpeg call failed; `code` is FFmpeg's (negative) error code.
struct Ffmpeg {
  int code = 0;
  bool operator==(const Ffmpeg&) const = default;
};

// The named encoder (or "hardware frames") does not exist or cannot work here.
struct Unavailable {
  std::string name;
  bool operator==(const Unavailable&) const = default;
};

struct ProResMacOnly {
  bool operator==(const ProResMacOnly&) const = default;
};

struct NoHardwareEncoder {
  bool operator==(const NoHardwareEncoder&) const = default;
};

// A picture handed to the writer does not fit the size or layout the encoder was opened with.
struct PictureMismatch {
  std::string detail;
  bool operator==(const PictureMismatch&) const = default;
};

// One error type serves the video writer and every stage of its sound track.
using EncoderError =
    std::variant<Ffmpeg, Unavailable, ProResMacOnly, NoHardwareEncoder, PictureMismatch>;

std::string to_text(const EncoderError& error);

// FFmpeg's own message for an error code.
std::string ffmpeg_error_text(int code);
// A failed FFmpeg call as the person reads it: "ffmpeg: " and FFmpeg's message, except that
// memory that ran out is said so (not as FFmpeg's "Cannot allocate memory").
std::string ffmpeg_failure_text(int code);

}  // namespace qm_engine::encode
