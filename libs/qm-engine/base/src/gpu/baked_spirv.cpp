// The built-in shaders' SPIR-V, compiled when the engine was built (tools/spirv_bake.cpp) and
// linked in whole: records of the key (two 64-bit words), the word count (32 bits, then 32 of
// padding) and the words, after an 8-byte magic.
#include <cstring>
#include <map>
#include <utility>

#include "gpu/spirv_compile.hpp"

extern "C" {
extern const unsigned char qm_baked_spirv[];
extern const unsigned char qm_baked_spirv_end[];
}

namespace qm_engine::gpu {

namespace {

constexpr char kMagic[8] = {'Q', 'M', 'S', 'P', 'V', '1', 0, 0};

using Table = std::map<std::pair<std::uint64_t, std::uint64_t>, std::span<const std::uint32_t>>;

Table read_table() {
  Table out;
  const unsigned char* at = qm_baked_spirv;
  const unsigned char* const end = qm_baked_spirv_end;
  if (end - at < 8 || std::memcmp(at, kMagic, 8) != 0) return out;
  at += 8;
  while (end - at >= 24) {
    std::uint64_t a = 0, b = 0;
    std::uint32_t words = 0;
    std::memcpy(&a, at, 8);
    std::memcpy(&b, at + 8, 8);
    std::memcpy(&words, at + 16, 4);
    at += 24;
    if (static_cast<std::size_t>(end - at) / 4 < words) break;
    // The records are 8-byte aligned in the linked section, so the words are read in place.
    out.emplace(std::pair{a, b},
                std::span<const std::uint32_t>(reinterpret_cast<const std::uint32_t*>(at), words));
    at += (static_cast<std::size_t>(words) * 4 + 7) / 8 * 8;
  }
  return out;
}

}  // namespace

std::optional<std::span<const std::uint32_t>> baked_spirv(disk_cache::Key key) {
  static const Table table = read_table();
  const auto it = table.find({key.a, key.b});
  if (it == table.end()) return std::nullopt;
  return it->second;
}

}  // namespace qm_engine::gpu
