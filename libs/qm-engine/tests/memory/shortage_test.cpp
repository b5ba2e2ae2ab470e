// Running out of memory as an address-space limit shows it: which failures are named as memory,
// with room left and with none.
#include "qm/engine/memory/shortage.hpp"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <system_error>

extern "C" {
#include <libavutil/error.h>
}

#include "encode/ffmpeg_handles.hpp"
#include "memory/address_space_cap.hpp"

namespace qm_engine {
namespace {

struct Named {
  bool no_room = false, short_of_memory = false, thread_failure = false, bad_alloc = false,
       enomem = false;
  std::string invalid, broken_pipe;  // codec failures as they are answered
};

Named named_now() {
  Named n;
  n.no_room = no_room_for_a_thread();
  n.short_of_memory = memory_short();
  n.thread_failure = ran_out_of_memory(
      std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)));
  n.bad_alloc = ran_out_of_memory(std::bad_alloc());
  n.enomem =
      ran_out_of_memory(std::system_error(std::make_error_code(std::errc::not_enough_memory)));
  n.invalid = encode::to_text(encode::ffmpeg_failure(AVERROR(EINVAL)).error());
  n.broken_pipe = encode::to_text(encode::ffmpeg_failure(AVERROR(EPIPE)).error());
  return n;
}

// With room left a thread that couldn't start was stopped by the limit on threads, and a codec
// that says its input was invalid means it; with no room both are the memory that ran out, and
// said so in words, not as FFmpeg's "Cannot allocate memory". A failure that names its cause (a
// broken pipe) keeps it either way.
TEST(MemoryShortage, FailuresAreNamedAsMemoryOnlyWhileThereIsNoRoom) {
  const Named roomy = named_now();
  Named starved;
  {
    const testing::AddressSpaceCap cap(2u << 20);
    starved = named_now();
  }
  EXPECT_FALSE(roomy.no_room);
  EXPECT_FALSE(roomy.short_of_memory);
  EXPECT_FALSE(roomy.thread_failure);
  EXPECT_EQ(roomy.invalid, "ffmpeg: Invalid argument");

  EXPECT_TRUE(starved.no_room);
  EXPECT_TRUE(starved.short_of_memory);
  EXPECT_TRUE(starved.thread_failure);
  EXPECT_EQ(starved.invalid,
            "the computer ran out of memory: close other programs or ask for less at once (a "
            "smaller size or a shorter range), then try again");

  const Named* both[] = {&roomy, &starved};
  for (const Named* n : both) {
    EXPECT_TRUE(n->bad_alloc);
    EXPECT_TRUE(n->enomem);
    EXPECT_EQ(n->broken_pipe, "ffmpeg: Broken pipe");
  }
}

}  // namespace
}  // namespace qm_engine
