// The video file writer: picks an encoder for the codec asked for, writes pictures and the mixed
// sound into one file, and puts the file in place only once it is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qm/engine/encode/error.hpp"
#include "qm/engine/encode/lent_planes.hpp"

namespace qm_engine::encode {

enum class VideoCodec : std::uint8_t { H264 = 0, Hevc = 1, ProRes = 2, Vp9 = 3 };

// Rate control of one opening try.
struct Quality {
  std::uint8_t value = 100;  // 0..100, higher is better; larger values count as 100
  bool operator==(const Quality&) const = default;
};
struct Constant {
  bool operator==(const Constant&) const = default;
};
struct Capped {
  std::uint64_t max_rate = 0;  // bits per second
  bool operator==(const Capped&) const = default;
};
using Rate = std::variant<Quality, Constant, Capped>;

struct Attempt {
  Rate rate = Constant{};
  bool allow_sw = false;
  bool operator==(const Attempt&) const = default;
};

struct Chapter {
  std::int64_t start_us = 0;
  std::int64_t end_us = 0;
  std::string title;
  bool operator==(const Chapter&) const = default;
};

struct VideoEncoderSettings {
  std::string path;  // the container follows from the extension
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t fps = 30;
  std::uint64_t bitrate = 8'000'000;  // bits per second
  bool constant_quality = true;
  std::uint8_t quality = 80;
  VideoCodec codec = VideoCodec::Vp9;
  bool with_audio = false;
  std::vector<Chapter> chapters;
  // Written in place (no temporary name) as fragments of one second, each opening with a key
  // picture and flushed as it is made, so a file cut off by a crash plays up to its last whole
  // second. MP4 and MOV only; such a file is kept when the encoder is dropped unfinished.
  bool fragmented = false;
  // The most encoding threads, when not 0 (see `encoder_threads`).
  std::uint32_t max_threads = 0;
  // The pages of the encoder's large blocks still zero once it has opened are given back to
  // the system (the same file is written; see zeroed_pages.hpp).
  bool give_back_zeroed = false;
};

// One picture in NV12: a luma plane and an interleaved chroma plane (U then V per pair) of
// height/2 rows, each plane with its own row stride in bytes.
struct Nv12Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> luma;
  std::size_t luma_stride = 0;
  std::span<const std::uint8_t> chroma;
  std::size_t chroma_stride = 0;
};

// What the sound track's peak checks found.
struct AudioTrackSummary {
  bool measured = false;
  float output_peak_db = -120.0f;  // meaningful only when measured
  std::uint64_t probed_blocks = 0;
  std::uint64_t reduced_blocks = 0;
  float deepest_reduction_db = 0.0f;
  bool operator==(const AudioTrackSummary&) const = default;
};

// The codec's name as ffprobe gives a stream of it: "h264", "hevc", "prores", "vp9".
std::string_view codec_name(VideoCodec codec);

// Whether a hardware encoder for `codec` opens on this computer for pictures of width x height;
// false for the codecs written in software. Nothing is written.
bool hardware_encoder_opens(VideoCodec codec, std::uint32_t width, std::uint32_t height);

class VideoEncoder {
 public:
  static std::expected<VideoEncoder, EncoderError> open(const VideoEncoderSettings& settings);

  VideoEncoder(VideoEncoder&&) noexcept;
  VideoEncoder& operator=(VideoEncoder&&) noexcept;
  // Dropping an encoder that was not finished removes its unfinished file; an earlier file at
  // the path stays as it was.
  ~VideoEncoder();

  // One line for the person: the rate mode and, for hardware, which interface.
  std::string describe() const;
  const std::string& encoder_name() const;
  const Attempt& attempt() const;

  // Peak guard of the sound: `passes` rounds of two guard stages under `ceiling_db`.
  // Set before the first sound is written.
  void set_peak_guard(std::uint32_t passes, float ceiling_db);

  std::expected<void, EncoderError> write_frame(const Nv12Picture& picture);
  // The same for a picture of packed rows (both strides the width) whose planes the encoder
  // takes instead of copying: it reads them in place for as long as it needs them. A plane
  // taken comes back holding bytes the encoder is done with, or none, for the next picture to
  // be packed into. The chroma is copied instead, and stays the caller's, where the VP9 writer's
  // libvpx is older than those known to read its interleaved pairs.
  std::expected<void, EncoderError> write_frame(std::vector<std::uint8_t>& luma,
                                                std::vector<std::uint8_t>& chroma);
  // The same for planes lent by their holder: read in place, `planes.keeper` held until the
  // encoder is done with them (the chroma copied instead where it would be above).
  std::expected<void, EncoderError> write_frame(const LentPlanes& planes);
  // Interleaved stereo float samples at 48 kHz, any length; does nothing without sound.
  std::expected<void, EncoderError> write_audio(std::span<const float> samples);
  // Ends the file and moves it into place; the encoder is released whatever the outcome.
  std::expected<std::optional<AudioTrackSummary>, EncoderError> finish() &&;

  // Opaque: the FFmpeg side of the file.
  struct State;

 private:
  explicit VideoEncoder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace qm_engine::encode
