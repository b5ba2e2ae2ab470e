// Several submissions in flight on the software device: a buffer written or an object released
// while an earlier submission may still use it changes nothing that submission sees, every
// submission sees the writes made before it, and reading one waits for it and those before.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/lavapipe.hpp"
#include "qm/engine/gpu/context.hpp"

namespace gpu_queue_order_test {

using namespace qm_engine::gpu;

class QueueOrder : public qm_engine::gpu::testing::LavapipeTest {};

std::vector<std::byte> filled(std::size_t n, std::uint8_t value) {
  return std::vector<std::byte>(n, std::byte{value});
}

// Each round copies a source buffer out, writes new bytes into it and releases it before the
// copy can have run, then copies a texture written in the same way; nothing is waited for until
// every round is submitted. Enough rounds to fill every submission slot more than once.
TEST_F(QueueOrder, WritesAndReleasesBetweenSubmissionsKeepQueueOrder) {
  Device& d = *ctx.device;
  constexpr std::size_t kSize = 1024;  // a 16 x 16 RGBA picture, rows 64 bytes apart
  constexpr int kRounds = 12;
  struct Round {
    Owned<Buffer> first, second, picture;
    SubmissionIndex copied = 0, copied_again = 0, drawn = 0;
  };
  std::vector<Round> rounds(kRounds);
  for (int r = 0; r < kRounds; ++r) {
    Round& round = rounds[r];
    const auto usage = buffer_usage::MapRead | buffer_usage::CopyDst;
    round.first = Owned<Buffer>{&d, d.create_buffer({"first", kSize, usage})};
    round.second = Owned<Buffer>{&d, d.create_buffer({"second", kSize, usage})};
    round.picture = Owned<Buffer>{&d, d.create_buffer({"picture", 256 * 16, usage})};
    const Buffer source =
        d.create_buffer({"source", kSize, buffer_usage::CopySrc | buffer_usage::CopyDst});
    d.write_buffer(source, 0, filled(kSize, std::uint8_t(2 * r + 1)));
    CommandList first;
    first.push(cmd::CopyBufferToBuffer{source, 0, round.first.get(), 0, kSize});
    round.copied = d.submit(first);
    // The copy above must still read the old bytes; the next submission reads these.
    d.write_buffer(source, 0, filled(kSize, std::uint8_t(2 * r + 2)));
    CommandList second;
    second.push(cmd::CopyBufferToBuffer{source, 0, round.second.get(), 0, kSize});
    round.copied_again = d.submit(second);
    d.release(source.id);

    const Texture texture = d.create_texture({"texture", 16, 16, 1, 1, TextureFormat::Rgba8Unorm,
                                              texture_usage::CopyDst | texture_usage::CopySrc});
    d.write_texture(texture, filled(kSize, std::uint8_t(100 + r)), 64, 16, 16);
    CommandList drawn;
    drawn.push(cmd::CopyTextureToBuffer{texture, 0, round.picture.get(), 0, 256, 16, 16});
    round.drawn = d.submit(drawn);
    d.release(texture.id);
  }
  for (int r = 0; r < kRounds; ++r) {
    SCOPED_TRACE("round " + std::to_string(r));
    Round& round = rounds[r];
    const struct {
      Buffer buffer;
      SubmissionIndex index;
      std::uint8_t value;
      std::size_t rows, row_bytes, pitch;
    } reads[] = {{round.first.get(), round.copied, std::uint8_t(2 * r + 1), 1, kSize, kSize},
                 {round.second.get(), round.copied_again, std::uint8_t(2 * r + 2), 1, kSize, kSize},
                 {round.picture.get(), round.drawn, std::uint8_t(100 + r), 16, 64, 256}};
    for (const auto& read : reads) {
      const auto mapped = d.map_read(read.buffer, read.index, kReadbackWaitMs);
      ASSERT_TRUE(mapped) << mapped.error();
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(mapped->data());
      std::size_t wrong = 0;
      for (std::size_t row = 0; row < read.rows; ++row)
        for (std::size_t i = 0; i < read.row_bytes; ++i)
          wrong += bytes[row * read.pitch + i] != read.value;
      EXPECT_EQ(wrong, 0u) << "expected " << int(read.value) << ", first byte " << int(bytes[0]);
      d.unmap(read.buffer);
    }
  }
  EXPECT_FALSE(
      d.map_read(rounds[0].first.get(), rounds.back().drawn + 1, kReadbackWaitMs).has_value());
}

}  // namespace gpu_queue_order_test
