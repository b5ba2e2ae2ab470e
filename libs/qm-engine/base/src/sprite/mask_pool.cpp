#include <algorithm>

#include "qm/engine/sprite/path_sprite.hpp"

namespace qm_engine::sprite::mask_pool {

namespace {

std::vector<std::vector<std::uint8_t>>& pool() {
  thread_local std::vector<std::vector<std::uint8_t>> buffers;
  return buffers;
}

}  // namespace

std::vector<std::uint8_t> take(std::size_t bytes) {
  auto& p = pool();
  // The smallest held buffer that fits, so a small mask doesn't take a large picture's buffer.
  auto best = p.end();
  for (auto it = p.begin(); it != p.end(); ++it)
    if (it->capacity() >= bytes && (best == p.end() || it->capacity() < best->capacity()))
      best = it;
  if (best == p.end()) return std::vector<std::uint8_t>(bytes);
  std::vector<std::uint8_t> out = std::move(*best);
  *best = std::move(p.back());
  p.pop_back();
  out.resize(bytes);
  return out;
}

void give(std::vector<std::uint8_t>&& buffer) {
  if (buffer.capacity() == 0) return;
  auto& p = pool();
  if (p.size() < kKept) {
    p.push_back(std::move(buffer));
    return;
  }
  // Full: a larger buffer replaces the smallest held one.
  auto smallest = std::ranges::min_element(p, {}, [](const auto& b) { return b.capacity(); });
  if (smallest->capacity() < buffer.capacity()) *smallest = std::move(buffer);
}

std::size_t held() { return pool().size(); }

void clear() { pool().clear(); }

}  // namespace qm_engine::sprite::mask_pool
