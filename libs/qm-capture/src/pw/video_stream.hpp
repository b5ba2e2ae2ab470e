// A video stream from a PipeWire node (a screen cast): each picture that arrives is handed to
// the callback on the connection's loop thread, in 8-bit four-byte pixels.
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

struct VideoFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;
  PixelOrder order = PixelOrder::bgrx;
  std::span<const std::uint8_t> bytes;
};

using FrameSink = std::function<void(const VideoFrame&)>;

class VideoStream {
 public:
  // Connects to node `node_id` over `connection` (which must outlive the stream).
  static std::expected<std::unique_ptr<VideoStream>, std::string> open(Connection& connection,
                                                                       std::uint32_t node_id,
                                                                       FrameSink sink);
  // Connects to the node of that name (a camera) on the server of `connection`.
  static std::expected<std::unique_ptr<VideoStream>, std::string> open_named(Connection& connection,
                                                                             const std::string& node_name,
                                                                             FrameSink sink);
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
                                                                       FrameSink sink);
  explicit VideoStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace qm_capture::pw
