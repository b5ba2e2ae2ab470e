#include "decode/read_ahead.hpp"
#include "qm/engine/thread_name.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <vector>

namespace qm_engine::decode {

std::unique_ptr<ReadAhead> ReadAhead::start(std::optional<VideoDecoder>& decoder, std::size_t depth,
                                            std::size_t held) {
  if (!decoder) return nullptr;
  auto ra = std::unique_ptr<ReadAhead>(new ReadAhead());
  ra->shared_->depth = std::clamp<std::size_t>(depth, 1, capacity);
  ra->shared_->held = held;
  ra->shared_->decoder = std::move(decoder);
  decoder.reset();
  try {
    ra->thread_ = std::jthread([sh = ra->shared_] { run(*sh); });
  } catch (const std::system_error&) {
    decoder = std::move(ra->shared_->decoder);
    return nullptr;
  }
  return ra;
}

void ReadAhead::run(Shared& sh) {
  qm_engine::name_this_thread("qm-decode-read");
  std::optional<VideoDecoder> dec;
  {
    std::lock_guard lock(sh.m);
    dec = std::move(sh.decoder);
    sh.decoder.reset();
  }
  // The frames handed out, kept to be decoded into again once every reader has let go of
  // them: a frame's planes are then not a fresh allocation (and fresh pages) each time.
  std::vector<DecodedFrame> lent;
  const auto recycled = [&] {
    const auto free =
        std::ranges::find_if(lent, [](const DecodedFrame& f) { return !f.buffer_shared(); });
    if (free == lent.end()) return DecodedFrame{};
    // Readers on other threads dropped their shares; their reads come before our writes.
    std::atomic_thread_fence(std::memory_order_acquire);
    DecodedFrame f = std::move(*free);
    lent.erase(free);
    return f;
  };
  try {
    while (dec) {
      DecodedFrame frame = recycled();
      auto got = dec->next_frame_into(frame);
      // A frame that stands for its decoder's picture is not kept, and the queue holds the only
      // share of it: once its readers let go, the decoder's buffer goes straight back to the
      // decoder, to be decoded into again there.
      if (got && *got && !frame.planar_rows()) {
        if (lent.size() >= sh.depth + sh.held) lent.erase(lent.begin());
        lent.push_back(frame);
      }
      Item item = got ? Item(*got ? std::optional<DecodedFrame>(std::move(frame)) : std::nullopt)
                      : Item(std::unexpected(got.error()));
      const bool more = item.has_value() && item->has_value();
      std::unique_lock lock(sh.m);
      sh.cv.wait(lock, [&] { return sh.receiver_closed || sh.queue.size() < sh.depth; });
      if (sh.receiver_closed) break;
      sh.queue.push_back(std::move(item));
      sh.cv.notify_all();
      if (!more) break;
    }
  } catch (...) {
    // An unexpected failure loses the decoder; the reader then meets the end of the stream.
    dec.reset();
  }
  std::lock_guard lock(sh.m);
  sh.decoder = std::move(dec);
  sh.sender_done = true;
  sh.cv.notify_all();
}

ReadAhead::Item ReadAhead::receive() {
  std::unique_lock lock(shared_->m);
  shared_->cv.wait(lock, [&] { return !shared_->queue.empty() || shared_->sender_done; });
  if (shared_->queue.empty()) return std::optional<DecodedFrame>{};
  Item item = std::move(shared_->queue.front());
  shared_->queue.pop_front();
  shared_->cv.notify_all();
  return item;
}

std::optional<ReadAhead::Item> ReadAhead::receive_within(std::chrono::milliseconds limit) {
  std::unique_lock lock(shared_->m);
  if (!shared_->cv.wait_for(lock, limit,
                            [&] { return !shared_->queue.empty() || shared_->sender_done; })) {
    shared_->receiver_closed = true;
    shared_->cv.notify_all();
    lock.unlock();
    // The thread holds its own share of the channel and ends by itself if the decoder returns.
    if (thread_.joinable()) thread_.detach();
    return std::nullopt;
  }
  if (shared_->queue.empty()) return std::optional<DecodedFrame>{};
  Item item = std::move(shared_->queue.front());
  shared_->queue.pop_front();
  shared_->cv.notify_all();
  return item;
}

std::optional<VideoDecoder> ReadAhead::stop() {
  {
    std::lock_guard lock(shared_->m);
    shared_->receiver_closed = true;
    shared_->queue.clear();
    shared_->cv.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(shared_->m);
  std::optional<VideoDecoder> dec = std::move(shared_->decoder);
  shared_->decoder.reset();
  return dec;
}

ReadAhead::~ReadAhead() { stop(); }

}  // namespace qm_engine::decode
