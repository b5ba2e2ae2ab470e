// The sound encoder of export files, the decode-back check that measures what it made, and the
// final encoding stage of the sound pipeline. Named for AAC, the usual codec; a WebM file's
// sound goes through the same road as Opus.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "encode/ffmpeg_handles.hpp"
#include "encode/sound_codec.hpp"
#include "qm/engine/audio/dsp.hpp"

namespace qm_engine::encode::aac {

inline constexpr int kSampleRate = 48000;
inline constexpr std::int64_t kBitRate = 192000;

class AacEncoder {
 public:
  // 48 kHz stereo at 192 kbit/s; AAC with perceptual noise substitution off, or Opus.
  static std::expected<AacEncoder, EncoderError> open(bool global_header, SoundCodec codec);

  // Encodes one frame of `frames` frames from interleaved samples; missing samples are silence
  // and samples past the frame are ignored.
  std::expected<void, EncoderError> send_block(std::span<const float> samples,
                                               std::uint64_t frames);
  std::expected<void, EncoderError> send_end();
  // Appends every packet the encoder has ready (timestamps in 1/48000).
  void drain_packets(std::vector<PacketPtr>& into);

  // Frames per block: the encoder's frame size when it needs whole frames of that size (Opus),
  // else the larger of its frame size and 1024.
  std::uint64_t block_frames() const;
  AVCodecContext* context() const { return context_.get(); }
  std::uint64_t next_pts() const { return next_pts_; }

 private:
  std::shared_ptr<AVCodecContext> context_;
  std::uint64_t next_pts_ = 0;
};

// Receives (frame index, value): each decoded frame's sample peak, and true-peak estimates six
// frames behind; index k is the encoder's input frame k.
using PeakSink = std::function<void(std::uint64_t, float)>;

class AacDecodeCheck {
 public:
  static std::expected<AacDecodeCheck, EncoderError> create(const AacEncoder& encoder);

  // A packet, or the end when null.
  std::expected<void, EncoderError> feed(const AVPacket* packet, const PeakSink& sink);
  std::uint64_t decoded_frames() const { return decoded_frames_; }

 private:
  CodecContextPtr decoder_;
  FramePtr frame_;
  std::unique_ptr<dsp::TruePeakInterpolator> true_peak_;
  // One decoded frame's stereo samples and their true peaks, kept between frames.
  std::vector<float> stereo_, true_peaks_;
  std::int64_t position_ = 0;
  std::uint64_t decoded_frames_ = 0;
};

class FinalAacStage {
 public:
  static std::expected<FinalAacStage, EncoderError> create(AacEncoder encoder, bool measure);

  // A block, or the end (given once, last) when none.
  std::expected<std::vector<PacketPtr>, EncoderError> encode(
      std::optional<std::span<const float>> block);
  // (measured, peak in dB), read after the end.
  std::pair<bool, float> output_peak_db() const;

 private:
  FinalAacStage(AacEncoder encoder) : encoder_(std::move(encoder)) {}
  AacEncoder encoder_;
  std::uint64_t block_frames_ = 1024;
  std::optional<AacDecodeCheck> check_;
  float peak_ = 0.0f;
};

// 20·log10(x), or −120 at 0.000001 and below.
float level_db(float linear);

}  // namespace qm_engine::encode::aac
