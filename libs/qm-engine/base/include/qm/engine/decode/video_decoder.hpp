// The engine's one reader of pictures from media files: video, animated pictures and stills, on
// the file's main video stream, giving DecodedFrames, or the codec's own frames to readers that
// turn them into another form (the sprite pass's pictures, code frames, proxies). One decoder
// serves one file and one reader at a time; it has no locking of its own and may move between
// threads.
#pragma once

#include <atomic>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "qm/engine/decode/decode_error.hpp"
#include "qm/engine/decode/decoded_frame.hpp"
#include "qm/engine/picture/picture.hpp"

namespace qm_engine::decode {

// The frame to show at a time and the frame after it.
struct FramePair {
  std::optional<DecodedFrame> first;
  std::optional<DecodedFrame> second;
};

// A picture as the codec gave it, before any conversion: what a reader of codec frames keeps
// and turns into its own form. Reused between reads, it owns its picture buffers.
class CodecFrame {
 public:
  CodecFrame();
  CodecFrame(CodecFrame&&) noexcept;
  CodecFrame& operator=(CodecFrame&&) noexcept;
  ~CodecFrame();

  bool empty() const;
  int width() const;
  int height() const;
  // µs from the stream's own start (set by the decoder that gave it).
  std::int64_t time_us() const;
  // The picture as straight 8-bit RGBA, reduced by area averaging so the longer side is at most
  // max(size, 16) (never enlarged); YUV pictures read in their own matrix (untagged: BT.601 up
  // to 576 lines, else BT.709) and range. Nothing for an empty frame or a failed conversion.
  std::optional<sprite::Picture> picture(std::uint32_t size) const;

  struct State;
  State& state() const { return *s_; }

 private:
  std::unique_ptr<State> s_;
};

// Codec frames into the engine's own frames (NV12 in BT.709 limited range, with alpha when the
// picture has it), its scalers kept from one frame to the next.
class CodecFrameConverter {
 public:
  CodecFrameConverter();
  CodecFrameConverter(CodecFrameConverter&&) noexcept;
  CodecFrameConverter& operator=(CodecFrameConverter&&) noexcept;
  ~CodecFrameConverter();
  // `out`'s buffer is reused; an empty frame fails.
  std::expected<void, DecodeError> convert(const CodecFrame& frame, DecodedFrame& out);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// How a reader of codec frames wants the file read.
struct ReadOptions {
  // Decoding threads; 0 lets FFmpeg choose (pictures always decode on one).
  int threads = 0;
  // A large animation is read from the video it was turned into.
  bool converted_animation = true;
  // VP8/VP9 tagged as see-through are read with libvpx, which keeps their alpha.
  bool keep_alpha = true;
  // An HEVC stream is decoded into a format with alpha when the codec offers one.
  bool prefer_alpha_formats = true;
  // A stream that gives no size up front is refused.
  bool require_size = false;
  // A packet the codec refuses is skipped and reading goes on; otherwise it fails the read.
  bool skip_refused_packets = false;
  // The codec decodes on a hardware device (VA-API, else Vulkan) where one opens for it, each
  // frame brought back to system memory; where none opens it decodes in software.
  bool hardware_decoding = false;
  // While this holds, a frame already in the engine's colours and planar 4:2:0 stands for the
  // decoder's own picture, its NV12 planes packed only if something reads them
  // (`DecodedFrame::stand_for`): the reader passes the decoder's rows on as they are.
  std::shared_ptr<const std::atomic<bool>> planar_kept_while;

  // The file itself read as a picture source: a size up front, formats as the codec gives
  // them, refused packets skipped; see-through VP8/VP9 with their alpha when `keep_alpha`.
  static ReadOptions picture_source(bool keep_alpha, int threads);
};

// Decoding threads of the decoders that draw the live preview and its pictures. Each of a
// decoder's frame threads holds frames and a codec state of its own, so the count FFmpeg picks
// on a large machine (up to 16) costs tens of megabytes a decoder and makes no frame of a
// preview-sized picture sooner than a few do.
inline constexpr int kPreviewDecodeThreads = 4;
// The same for an export's decoders. Their frames are wanted at the encoder's pace, which two
// frame threads keep well ahead of at 1080p (several hundred frames a second of H.264); each
// thread past that adds hand-offs between threads, processor time the encoder then lacks.
inline constexpr int kExportDecodeThreads = 2;
// A lean export's (one beside the window): each frame thread of a 1080 x 1920 stream holds
// frames of its own, a dozen megabytes, and the window leaves it only some of the processor.
inline constexpr int kLeanExportDecodeThreads = 1;
// The same for readers that take frames at scattered times (the media index's samples): each
// seek starts the frame threads over, so FFmpeg's count mostly adds frames held (tens of
// megabytes at 1080 x 1920) while the window plays or exports beside it.
inline constexpr int kSamplingDecodeThreads = 4;

class VideoDecoder {
 public:
  // Opens the best video stream of a file. Decoding is done in software with frame threads
  // unless the options ask for hardware decoding; `hw_wanted` is recorded, and `hardware()`
  // tells whether a hardware device decodes.
  static std::expected<VideoDecoder, DecodeError> open(const std::string& path, bool hw_wanted);
  // The same, read as `options` asks.
  static std::expected<VideoDecoder, DecodeError> open(const std::string& path, bool hw_wanted,
                                                       const ReadOptions& options);

  VideoDecoder(VideoDecoder&&) noexcept;
  VideoDecoder& operator=(VideoDecoder&&) noexcept;
  ~VideoDecoder();

  bool hardware() const;
  bool has_alpha() const;
  bool is_still() const;
  // The stream's average frame rate; 0/0 when unknown.
  int frame_rate_num() const;
  int frame_rate_den() const;
  // The coded size of the stream (before taking down to even).
  std::uint32_t width() const;
  std::uint32_t height() const;

  // The next frame in presentation order; nothing at the end of the stream.
  std::expected<std::optional<DecodedFrame>, DecodeError> next_frame();
  // The same into a caller's frame whose buffer is reused: true filled, false end of stream
  // (the frame is left untouched).
  std::expected<bool, DecodeError> next_frame_into(DecodedFrame& frame);
  // The last frame at or before t + 2 ms (the first frame when every frame is later) and the
  // frame after it; the decoder then stands just after them. A still picture answers its one
  // frame for every t.
  std::expected<FramePair, DecodeError> frames_at(std::int64_t t_us);
  // The frame showing at t: frames_at(t).first.
  std::expected<std::optional<DecodedFrame>, DecodeError> seek_frame(std::int64_t t_us);

  // The next frame in decoding order as the codec gave it, into `frame` (its buffers reused):
  // true filled, false at the end of the stream (the frame is left empty). A read that fails
  // before the end is an error; see ReadOptions for refused packets.
  std::expected<bool, DecodeError> next_codec_frame(CodecFrame& frame);
  // Moves the reading to the last key point at or before t (a file that can't seek by time is
  // read again from its start); the codec is flushed and next_codec_frame goes on from there.
  void seek_before(std::int64_t t_us);
  // The stream's average frame rate, else FFmpeg's guess of its base rate; 0/0 when neither.
  int nominal_rate_num() const;
  int nominal_rate_den() const;
  // The container's short name as FFmpeg knows it ("gif", "apng", "matroska,webm", ...).
  std::string container() const;

  // Frames decoded since the decoder was opened (every frame received from the codec).
  std::uint64_t frames_decoded() const;

 private:
  friend struct DecoderAccess;
  struct State;
  explicit VideoDecoder(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

// The process-wide hardware-decoding switch ("editor.hwDecode"), on at start.
void set_hw_decode_enabled(bool on);
bool hw_decode_enabled();

}  // namespace qm_engine::decode
