// Frames of a media file at chosen times, with what the device sees in them: the picture tags of
// each frame and, for the notes, the lines of text read in it. Frames are at most 1920 pixels
// wide; a still PNG is decoded here, anything else comes from the converter one frame per time.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qm/ai/collection.hpp"
#include "qm/ai/vision/frame_pipe.hpp"
#include "qm/ai/vision/tags.hpp"
#include "qm/ai/vision/text_reader.hpp"
#include "qm/ai/vision/vision_error.hpp"

namespace qm_ai::vision {

// The converter's arguments for one RGB frame at `time_us` (no "-ss" for a still).
std::vector<std::string> frame_grab_args(const std::string& media, std::int64_t time_us,
                                         bool still);

// One RGB frame at the time; none when the stream holds no frame there (past the end).
std::expected<std::optional<PixelFrame>, TextReadError> grab_frame(const std::string& media,
                                                                   std::int64_t time_us,
                                                                   bool still);

struct TaggedFrame {
  std::int64_t time_us = 0;
  PixelFrame picture;  // RGB
  std::vector<PictureTag> tags;
};

// The frames at the times, in their order (times without a frame left out), each tagged.
std::expected<std::vector<TaggedFrame>, TextReadError> grab_frames_with(
    tags_onnx::TagModel& model, const std::string& media, const std::vector<std::int64_t>& times,
    bool still, const std::atomic<bool>& stop);
// The same, loading the tag model first (fetched on first use).
std::expected<std::vector<TaggedFrame>, TextReadError> grab_frames(
    const std::string& media, const std::vector<std::int64_t>& times, bool still,
    const std::atomic<bool>& stop);

using FrameGrabber = std::function<std::expected<std::vector<TaggedFrame>, TextReadError>(
    const std::string&, const std::vector<std::int64_t>&, bool, const std::atomic<bool>&)>;

// A still gives one frame at 0 whatever the times; no times give no frames without any work;
// otherwise the grabber's answer for the times in the caller's order.
std::expected<std::vector<TaggedFrame>, TextReadError> frames_at_times(
    const std::string& media, const std::vector<std::int64_t>& times, bool still,
    const std::atomic<bool>& stop, const FrameGrabber& grabber = grab_frames);

struct FrameNotes {
  std::vector<std::string> texts;  // the lines read, from the top of the frame down
  std::vector<PictureTag> tags;
  std::int64_t time_us = 0;
  bool operator==(const FrameNotes&) const = default;
};

// Grey values of RGB pixels: (77 r + 150 g + 29 b) / 256.
std::vector<unsigned char> grey_of(const PixelFrame& rgb);

// The notes of each time that has a frame. Without a text reader the notes carry tags only.
std::expected<std::vector<FrameNotes>, TextReadError> note_frames_with(
    tags_onnx::TagModel& tags, TextReader* reader, const std::string& media,
    const std::vector<std::int64_t>& times, bool still, const std::atomic<bool>& stop);
// The same, loading both readers; a text reader that can't be had only leaves the texts out.
std::expected<std::vector<FrameNotes>, TextReadError> note_frames(
    const std::string& media, const std::vector<std::int64_t>& times, bool still,
    const std::atomic<bool>& stop);

}  // namespace qm_ai::vision
