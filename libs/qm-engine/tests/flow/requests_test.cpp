/*
 * Checks how waiting flow requests are chosen and renewed. The queue is a plain vector that both
 * functions change in place, and the time is passed in, so no test waits on a clock.
 */
#include "qm/engine/flow/requests.hpp"

#include <gtest/gtest.h>

namespace qm_engine::flow {
namespace {
using namespace std::chrono_literals;

const auto kMedia = qm_core::MediaId::random();
// One hour after the clock's zero point, so taking an age of some seconds off it stays positive.
const std::chrono::steady_clock::time_point kNow = std::chrono::steady_clock::time_point{} + 1h;

FlowRequest req(std::int64_t chunk, std::chrono::milliseconds age, bool urgent) {
  return {kNow - age, {kMedia, chunk}, urgent};
}

TEST(FlowRequests, WhichRequestIsTakenNext) {
  struct Case {
    const char* what;
    std::vector<FlowRequest> queue;
    bool busy;
    std::optional<std::int64_t> chunk;
    std::size_t left;
  };
  // left is the queue's size afterwards, without the request taken and those dropped. In the stale
  // case the plain request of 10 s is dropped and the urgent one of 12 s is still taken, which
  // leaves 0.
  const Case cases[] = {
      {"urgent first, lowest chunk",
       {req(1, 0ms, false), req(9, 0ms, true), req(4, 0ms, true)},
       false,
       4,
       2},
      {"fresh before old", {req(1, 2000ms, false), req(7, 100ms, false)}, false, 7, 1},
      {"lowest fresh chunk, last among equals",
       {req(5, 0ms, false), req(3, 0ms, false), req(3, 500ms, false)},
       false,
       3,
       2},
      {"only urgent while busy", {req(1, 0ms, false)}, true, std::nullopt, 1},
      {"urgent while busy", {req(1, 0ms, false), req(2, 0ms, true)}, true, 2, 1},
      {"stale ones are dropped", {req(1, 10000ms, false), req(2, 12000ms, true)}, false, 2, 0},
      {"empty", {}, false, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    // take_request removes entries, so it works on a copy of the constant case.
    auto queue = c.queue;
    const auto got = take_request(queue, kNow, c.busy);
    EXPECT_EQ(got ? std::optional(got->key.chunk) : std::nullopt, c.chunk) << c.what;
    EXPECT_EQ(queue.size(), c.left) << c.what;
  }
  // Among equal chunks the last queued is the one taken.
  std::vector<FlowRequest> ties{req(3, 0ms, false), req(3, 10ms, false)};
  const auto other = qm_core::MediaId::random();
  ties[1].key.media = other;
  EXPECT_EQ(take_request(ties, kNow, false)->key.media, other);
}

TEST(FlowRequests, RenewingKeepsOneRequestAndItsUrgency) {
  std::vector<FlowRequest> queue;
  enqueue_request(queue, {kMedia, 2}, true, kNow - 5s);
  // Renewing moves the time from kNow - 5s to kNow, but passing false does not take the urgency
  // away.
  enqueue_request(queue, {kMedia, 2}, false, kNow);
  enqueue_request(queue, {kMedia, 3}, false, kNow);
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0], (FlowRequest{kNow, {kMedia, 2}, true}));
}

}  // namespace
}  // namespace qm_engine::flow
