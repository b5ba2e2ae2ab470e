// A "qm-decode-read" thread that decodes the following frames of one decoder into a queue (of
// three unless told fewer) while a reader plays the file forward. The thread owns the decoder while
// it runs; the decoder comes back when the reader stops it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "qm/engine/decode/video_decoder.hpp"

namespace qm_engine::decode {

class ReadAhead {
 public:
  using Item = std::expected<std::optional<DecodedFrame>, DecodeError>;
  static constexpr std::size_t capacity = 3;
  // Frames kept for decoding into again besides the queue's: the one being decoded and the few
  // a reader holds (the current frame, the one after it and the one last drawn).
  static constexpr std::size_t held_by_reader = 4;
  // Besides those, in an export: the frames whose planes are lent on to its encoder (the frames
  // in flight, the queue to the encoder and the one it reads).
  static constexpr std::size_t lent_to_encoder = 8;

  // Starts the thread, queueing up to `depth` frames (1 to capacity) and keeping `held` frames
  // besides the queue's for decoding into again; when it cannot be started the decoder is handed
  // back in `decoder`.
  static std::unique_ptr<ReadAhead> start(std::optional<VideoDecoder>& decoder,
                                          std::size_t depth = capacity,
                                          std::size_t held = held_by_reader);

  // The next result, waiting as long as it takes; nothing (end of stream) once the thread has
  // ended and the queue is empty.
  Item receive();
  // The same, waiting up to `limit`: none when the thread gave nothing in that time. The thread
  // is then let go with its decoder (stop gives none back and joins nothing), since a decoder
  // that hangs may never come back.
  std::optional<Item> receive_within(std::chrono::milliseconds limit);
  // Closes the channel, joins the thread and gives the decoder back (none when the thread
  // ended abnormally).
  std::optional<VideoDecoder> stop();
  ~ReadAhead();

 private:
  struct Shared {
    std::mutex m;
    std::condition_variable cv;
    std::deque<Item> queue;
    bool receiver_closed = false;
    bool sender_done = false;
    std::optional<VideoDecoder> decoder;
    std::size_t depth = capacity;
    std::size_t held = held_by_reader;
  };
  static void run(Shared& sh);

  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::jthread thread_;
};

}  // namespace qm_engine::decode
