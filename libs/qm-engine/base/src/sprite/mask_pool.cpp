/*
 * Recycles byte buffers through a separate pool for each thread, so no locking is needed.
 * `mask_pool` wraps that pool: `take` reuses or allocates, `give` hands storage back up to a fixed
 * count.
 */
#include <algorithm>
#include <optional>
#include <vector>

#include "qm/engine/sprite/path_sprite.hpp"

namespace qm_engine::sprite {

SpriteBufferPool& SpriteBufferPool::local() {
  thread_local SpriteBufferPool pool;
  return pool;
}

// Best fit: the smallest capacity that holds `n` wins, keeping large buffers for large requests.
std::optional<std::vector<std::uint8_t>> SpriteBufferPool::take(std::size_t n) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < buffers_.size(); ++i)
    if (buffers_[i].capacity() >= n &&
        (!best || buffers_[i].capacity() < buffers_[*best].capacity()))
      best = i;
  if (!best) return std::nullopt;
  auto out = std::move(buffers_[*best]);
  if (*best + 1 != buffers_.size()) buffers_[*best] = std::move(buffers_.back());
  buffers_.pop_back();
  return out;
}

void SpriteBufferPool::give_back(std::vector<std::uint8_t> buffer) {
  if (buffers_.size() >= kMaxBuffers) return;
  buffers_.push_back(std::move(buffer));
}

namespace mask_pool {

namespace {

SpriteBufferPool& pool() { return SpriteBufferPool::local(); }

}  // namespace

std::vector<std::uint8_t> take(std::size_t bytes) {
  auto out = pool().take(bytes);
  if (!out) return std::vector<std::uint8_t>(bytes);
  // A reused buffer keeps old bytes, unlike a new one, which is zeroed.
  out->resize(bytes);
  return std::move(*out);
}

void give(std::vector<std::uint8_t>&& buffer) {
  if (buffer.capacity() == 0) return;
  pool().give_back(std::move(buffer));
}

std::size_t held() { return pool().size(); }

void clear() {
  // Every capacity satisfies a request for 0, so this drains the pool.
  while (pool().take(0)) {
  }
}

}  // namespace mask_pool

}  // namespace qm_engine::sprite
