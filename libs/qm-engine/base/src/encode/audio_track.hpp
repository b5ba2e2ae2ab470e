// The sound track of a video file: takes the export's mix in chunks, encodes it on a pipeline of
// threads (block cutter, peak guard stages, final encoder) and writes the packets into the file
// between the video packets. Used by every video file writer.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "encode/sound_codec.hpp"
#include "qm/engine/encode/error.hpp"
#include "qm/engine/encode/video_encoder.hpp"

struct AVFormatContext;

namespace qm_engine::encode {

class AudioTrack {
 public:
  // An absent track: the file has no sound and every call does nothing.
  AudioTrack();
  AudioTrack(AudioTrack&&) noexcept;
  AudioTrack& operator=(AudioTrack&&) noexcept;
  // A running pipeline is closed and its threads joined.
  ~AudioTrack();

  // Opens the final encoder and adds its stream; call after the video stream is added and
  // before the header is written.
  static std::expected<AudioTrack, EncoderError> add_stream(AVFormatContext* out,
                                                            bool global_header, SoundCodec codec);

  bool present() const;
  // Rounds of two peak guard stages, and the ceiling they keep the decoded sound under.
  void set_peak_guard(std::uint32_t passes, float ceiling_db);
  // The muxer may change the stream's time base while writing the header.
  void header_written(AVFormatContext* out);

  std::expected<void, EncoderError> push_samples(std::span<const float> samples,
                                                 AVFormatContext* out);
  std::expected<AudioTrackSummary, EncoderError> finish(AVFormatContext* out);

  // Names of the pipeline's threads in start order (empty until the pipeline starts).
  std::vector<std::string> thread_names() const;

 private:
  // Starts the pipeline from the configured state; the track is finished if that fails.
  std::expected<void, EncoderError> start();

  struct Configured;
  struct Running;
  std::unique_ptr<Configured> configured_;
  std::unique_ptr<Running> running_;
  std::vector<std::string> thread_names_;
  int stream_index_ = -1;
  int tb_num_ = 1;
  int tb_den_ = 48000;
};

}  // namespace qm_engine::encode
