// What a media file holds, looked at once: its streams, and the project media entry made from
// them on import.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "qm/core/model/clip/grade.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/time/longest.hpp"

namespace qm_engine::probe {

struct StreamInfo {
  std::optional<std::int64_t> duration_us;
  std::optional<double> frame_rate;
  // Width already corrected by the sample aspect ratio; stored size, before rotation.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  std::uint16_t rotation = 0;  // the clockwise turn that shows the picture upright
  bool has_video = false;
  bool has_audio = false;
  // Of the sound the engine plays (the best audio stream); 0 without sound. The engine hears a
  // one-channel file on both sides at −3 dB each, so its own peak is 3 dB above what it hears.
  int audio_channels = 0;
  bool is_picture = false;
  bool has_alpha = false;
  std::optional<qm_core::model::clip::FootageKind> footage;  // hlg or pq only
  bool operator==(const StreamInfo&) const = default;
};

struct ProbeError {
  enum class Kind { no_streams, ffmpeg };
  Kind kind = Kind::ffmpeg;
  int av_code = 0;
  std::string detail;  // FFmpeg's text
  // "no video, audio or image in this file" or "can't read this file: " + FFmpeg's text.
  std::string text() const;
  bool operator==(const ProbeError&) const = default;
};

// The longest a video or sound file may run, µs: one that says it runs longer is refused, as
// is a picture, animation or video with a side past `gpu::kMaxTextureDimension2D` or more than
// `sprite::kMostPicturePixels`. No longer than the longest timeline, which must hold it.
inline constexpr std::int64_t kMostMediaDuration = qm_core::time::longest_timeline.us;

// An animated picture (GIF, PNG or WebP of two frames or more) is answered from its frames alone:
// a video without sound, as long as its frame delays add up to.
std::expected<StreamInfo, ProbeError> probe_media_streams(const std::string& path);

// A new media entry with a fresh id. Built-in "qm:" sources are not available yet and answer
// the no-streams error. For a large animation it makes the video the decoder reads it through
// (`animated::video_path`); the entry is the same whether or not that video could be made.
std::expected<qm_core::model::media::MediaRef, ProbeError> probe_media(const std::string& path);

// The quick transparency test; false whenever anything fails.
bool media_has_alpha(const std::string& path);

// The input log of a recording, as text, when it exists: the piece's own "<stem>.input.json",
// else the "input.json" of its folder.
std::optional<std::string> input_log_path(const std::string& path);

// For an entry whose input log is there but doesn't read: what an import says about it, the log
// named by its path and the reader's reason. Such a log is kept as the entry's input and passed
// over by its readers (no pointer, clicks or keys are drawn from it). None for every other entry.
std::optional<std::string> unread_input_log(const qm_core::model::media::MediaRef& entry);

}  // namespace qm_engine::probe
