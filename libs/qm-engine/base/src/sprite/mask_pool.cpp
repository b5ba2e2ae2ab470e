#include <algorithm>

#include "qm/engine/encode/banded_loop.hpp"
#include "qm/engine/sprite/path_sprite.hpp"

namespace qm_engine::sprite::mask_pool {

namespace {

encode::SpriteBufferPool& pool() { return encode::SpriteBufferPool::local(); }

}  // namespace

std::vector<std::uint8_t> take(std::size_t bytes) {
  auto out = pool().take(bytes);
  if (!out) return std::vector<std::uint8_t>(bytes);
  out->resize(bytes);
  return std::move(*out);
}

void give(std::vector<std::uint8_t>&& buffer) {
  if (buffer.capacity() == 0) return;
  pool().give_back(std::move(buffer));
}

std::size_t held() { return pool().size(); }

void clear() {
  while (pool().take(0)) {
  }
}

}  // namespace qm_engine::sprite::mask_pool
