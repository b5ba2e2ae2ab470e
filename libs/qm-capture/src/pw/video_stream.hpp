// A video stream from a PipeWire node (a screen cast or a camera): each picture that arrives is
// handed to the callback on the connection's loop thread. A screen cast sends 8-bit four-byte
// pixels; a camera may also send YUY2, NV12, I420 or MJPG pictures.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "pw/connection.hpp"

namespace qm_capture::pw {

// Byte order of a pixel in memory.
enum class PixelOrder : std::uint8_t { bgrx, rgbx };

// How a picture's bytes hold it. Cameras may send, beside four-byte pixels: YUY2 (two bytes a
// pixel, Y U Y V for each pair, `stride` bytes a row); NV12 and I420, their planes one after
// another without gaps (a luma plane of `width` bytes a row, then the chroma of (height + 1) / 2
// rows: U and V interleaved for NV12, a U plane and a V plane of (width + 1) / 2 bytes a row for
// I420); and MJPG, one JPEG picture.
enum class PictureKind : std::uint8_t { four_byte, yuy2, nv12, i420, mjpg };

struct VideoFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;
  PixelOrder order = PixelOrder::bgrx;  // of four-byte pixels
  std::span<const std::uint8_t> bytes;
  PictureKind kind = PictureKind::four_byte;
};

using FrameSink = std::function<void(const VideoFrame&)>;

class VideoStream {
 public:
  // Connects to node `node_id` over `connection` (which must outlive the stream).
  static std::expected<std::unique_ptr<VideoStream>, std::string> open(Connection& connection,
                                                                       std::uint32_t node_id,
                                                                       FrameSink sink);
  // Connects to the node of that name (a camera) on the server of `connection`, taking its
  // four-byte, YUY2, NV12, I420 or MJPG pictures.
  static std::expected<std::unique_ptr<VideoStream>, std::string> open_named(
      Connection& connection, const std::string& node_name, FrameSink sink);
  ~VideoStream();
  VideoStream(const VideoStream&) = delete;
  VideoStream& operator=(const VideoStream&) = delete;

  // The stream ended or failed (the source went away).
  bool broken() const;

  struct State;

 private:
  static std::expected<std::unique_ptr<VideoStream>, std::string> open(Connection& connection,
                                                                       std::uint32_t node_id,
                                                                       const std::string& target,
                                                                       bool camera, FrameSink sink);
  explicit VideoStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace qm_capture::pw
