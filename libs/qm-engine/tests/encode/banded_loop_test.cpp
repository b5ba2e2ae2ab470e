/*
 * Runs banded_loop with a band function that records what each call received, to check how rows
 * and buffer bytes are shared out and that one bad band fails the whole loop. It also checks the
 * band height chosen for a picture, and a buffer pool that hands back the smallest fit and belongs
 * to one thread.
 */
#include "qm/engine/encode/banded_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>

#include "qm/engine/sprite/path_sprite.hpp"

namespace qm_engine::encode {
namespace {

using sprite::SpriteBufferPool;

// Every byte is written by exactly the band that owns its row; bands never overlap.
TEST(BandedLoop, BandsCoverTheRowsOnce) {
  struct Case {
    std::size_t height, band_rows, row_bytes, buffer;
  };
  // The second case needs four bands, the last with 266 rows instead of 272. In the third, 5 rows
  // fit in one band of 10. In the last, 20 bytes hold 5 of the 7 rows, so three bands run instead
  // of four.
  for (const auto c :
       {Case{1080, 270, 8, 1080 * 8}, Case{1082, 272, 3, 1082 * 3}, Case{5, 10, 4, 20},
        Case{7, 2, 4, 20}}) {  // the buffer runs out before the rows
    std::vector<std::uint8_t> buffer(c.buffer, 0);
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::vector<std::pair<std::size_t, std::size_t>> bands;
    const bool ok =
        banded_loop({buffer, c.band_rows, c.row_bytes, c.height,
                     [&](std::size_t first, std::size_t end, std::span<std::uint8_t> part) {
                       // Bands share no bytes, so this needs no lock; the set and the vector below
                       // do.
                       for (auto& b : part) ++b;
                       std::lock_guard g(lock);
                       threads.insert(std::this_thread::get_id());
                       bands.emplace_back(first, end);
                       return part.size() <= (end - first) * c.row_bytes;
                     }});
    EXPECT_TRUE(ok);
    for (const auto b : buffer) ASSERT_EQ(b, 1) << c.height;
    // Bands finish in no fixed order, so sorting puts the lowest rows first and makes back() the
    // last band.
    std::ranges::sort(bands);
    const std::size_t expected =
        std::min((c.height + c.band_rows - 1) / c.band_rows,
                 (c.buffer + c.band_rows * c.row_bytes - 1) / (c.band_rows * c.row_bytes));
    ASSERT_EQ(bands.size(), expected) << c.height;
    // The end counts whole bands, not buffered rows: with 7 rows in bands of 2, three bands end at
    // row 6 though the buffer stops after row 5.
    EXPECT_EQ(bands.back().second, std::min(c.height, expected * c.band_rows));
    EXPECT_EQ(threads.size(), bands.size());
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
  }
}

TEST(BandedLoop, AFailingOrThrowingBandFailsTheLoop) {
  std::vector<std::uint8_t> buffer(400);
  EXPECT_FALSE(
      banded_loop({buffer, 25, 4, 100, [](std::size_t first, std::size_t, std::span<std::uint8_t>) {
                     // Bands start at rows 0, 25, 50 and 75, so just the third one fails.
                     return first != 50;
                   }}));
  EXPECT_FALSE(
      banded_loop({buffer, 25, 4, 100, [](std::size_t first, std::size_t, std::span<std::uint8_t>) {
                     // The exception has to come back to the caller as false, not escape from the
                     // band's thread.
                     if (first == 25) throw std::runtime_error("band");
                     return true;
                   }}));
}

TEST(BandedLoop, ConversionBands) {
  EXPECT_EQ(conversion_band_rows(1920, 1080), 270u);
  EXPECT_EQ(conversion_band_rows(1920, 1082), 272u);
  EXPECT_EQ(conversion_band_rows(316, 316), std::nullopt);   // 99,856 pixels: one piece
  EXPECT_EQ(conversion_band_rows(100000, 1), std::nullopt);  // one band would cover it all
}

TEST(SpriteBufferPool, SmallestFittingBufferAndAtMostThree) {
  SpriteBufferPool pool;
  // The 4000 buffer goes in before the 2000 one, so taking the first that fits 1500 would return
  // the wrong buffer.
  for (const std::size_t n : {1000, 4000, 2000}) {
    std::vector<std::uint8_t> b;
    b.reserve(n);
    pool.give_back(std::move(b));
  }
  EXPECT_FALSE(pool.take(5000));
  auto got = pool.take(1500);
  ASSERT_TRUE(got);
  EXPECT_GE(got->capacity(), 2000u);
  EXPECT_LT(got->capacity(), 4000u);
  pool.give_back(std::move(*got));
  pool.give_back(std::vector<std::uint8_t>(10));  // a fourth buffer is released
  EXPECT_EQ(pool.size(), 3u);
  // Each thread has its own pool.
  SpriteBufferPool::local().give_back(std::vector<std::uint8_t>(8));
  // Starts at a value the pool can't report here, so the 0 below must come from the other thread.
  std::size_t other = 99;
  std::jthread([&] { other = SpriteBufferPool::local().size(); }).join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(SpriteBufferPool::local().size(), 1u);
}

}  // namespace
}  // namespace qm_engine::encode
