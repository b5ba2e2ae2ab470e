// The frame stream cut back into frames, and the converter as a child process: real ffmpeg
// output, and stand-in programs that hang or die mid-frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <signal.h>

#include "qm/ai/vision/frame_pipe.hpp"

namespace {

using namespace qm_ai::vision;

// The bytes and the read position sit behind shared pointers, so they outlive this function and
// every copy of the reader moves the same position.
FrameStream stream_of(std::string bytes) {
  auto data = std::make_shared<std::string>(std::move(bytes));
  auto at = std::make_shared<std::size_t>(0);
  // Hands out at most 7 bytes a time, so tokens and pixels cross buffer refills.
  return FrameStream(
      [data, at](std::span<unsigned char> into) -> std::expected<std::size_t, std::error_code> {
        // Once the data is used up the middle term is 0, so the reader returns 0 bytes, which
        // stands for the end of the stream and not for an error.
        std::size_t n = std::min({into.size(), data->size() - *at, std::size_t{7}});
        std::copy_n(data->data() + *at, n, into.data());
        *at += n;
        return n;
      });
}

std::string error_of(const std::expected<std::optional<PixelFrame>, VisionError>& r) {
  return r ? std::string("no error") : error_text(r.error());
}

TEST(FramePipe, HeadersAndFrames) {
  // The first frame carries 640 × 360 × 3 = 691200 bytes, and the next header follows its last
  // pixel with nothing between, so reading one byte too many would spoil the second frame. That
  // one needs 2 × 1 × 3 = 6 bytes, exactly "abcdef".
  auto s =
      stream_of("P6\n640\n360\n255\n" + std::string(640 * 360 * 3, '\x07') + "P6 +2 1 255 abcdef");
  auto first = read_pixel_frame(s, "P6", 3);
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->width, 640u);
  EXPECT_EQ((*first)->height, 360u);
  EXPECT_EQ((*first)->pixels.size(), 691200u);
  auto second = read_pixel_frame(s, "P6", 3);  // a width with a plus sign is a number
  ASSERT_TRUE(second && *second);
  EXPECT_EQ(std::string((*second)->pixels.begin(), (*second)->pixels.end()), "abcdef");
  auto end = read_pixel_frame(s, "P6", 3);
  // A clean end is a success holding an empty optional, so the outer and the inner value are
  // checked apart.
  ASSERT_TRUE(end);
  EXPECT_FALSE(*end);
}

TEST(FramePipe, BadHeadersAndShortStreams) {
  const std::string bad = "couldn't read the video's frames";
  struct Case {
    std::string bytes, magic;
    std::string error;  // empty: the end of the stream
  } cases[] = {
      {"P6 4 4 65535 ", "P6", bad},
      {"P6 -4 4 255 ", "P6", bad},
      {"P6 0 4 255 ", "P6", bad},
      {"P6 + 4 255 ", "P6", bad},
      {"P5 2 2 255 abcd", "P6", bad},
      {"P6 4294967296 1 255 ", "P6", bad},
      {"P6 8193 8193 255 ", "P6", bad},  // more than the largest frame
      {"P6 12345678901234567890 1 255 ", "P6", bad},
      {"P6 640", "P6", ""},
      {"", "P5", ""},
      {"P5 4 4 255 abc", "P5",
       "couldn't run background removal: " + std::make_error_code(std::errc::io_error).message()},
  };
  // Where the bytes run out decides the result. "P6 640" stops inside the header and counts as the
  // end of the stream, while "P5 4 4 255 abc" has a whole header but 3 of its 16 pixel bytes,
  // which is an I/O error. The width 4294967296 is 2^32, which would wrap to 0 in 32 bits if it
  // weren't refused.
  for (const auto& c : cases) {
    auto s = stream_of(c.bytes);
    auto r = read_pixel_frame(s, c.magic, c.magic == "P6" ? 3 : 1);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.bytes;
      EXPECT_FALSE(*r) << c.bytes;
    } else {
      EXPECT_EQ(error_of(r), c.error) << c.bytes;
    }
  }
}

TEST(FramePipe, RealConverterFrames) {
  auto args =
      converter_args({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=8:duration=0.5"}, true);
  auto conv = Converter::start(args);
  ASSERT_TRUE(conv) << error_text(conv.error());
  int frames = 0;
  for (;;) {
    auto f = conv->read_frame("P5", 1);
    ASSERT_TRUE(f) << error_text(f.error());
    if (!*f) break;
    EXPECT_EQ((*f)->width, 160u);
    EXPECT_EQ((*f)->height, 90u);
    ++frames;
  }
  // The exit code is asked for after the stream has been read to its end, as a child with output
  // left to write can block on a full pipe.
  EXPECT_EQ(conv->wait(), 0);
  EXPECT_EQ(frames, 4);  // ffprobe counts 4 frames in 0.5 s at 8 per second
}

// The process id in the name keeps test programs running side by side from overwriting each
// other's script. The temporary stream closes at the end of its statement, so the text is on disk
// before anything runs it.
std::string script(const std::string& name, const std::string& body) {
  auto path =
      std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()) + ".sh");
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path.string();
}

TEST(FramePipe, AConverterThatHangsIsEnded) {
  // Two of the 16 pixel bytes arrive and then nothing. With exec the sleep takes over the shell's
  // own process, so ending that one process leaves no child holding the pipe open.
  Converter::set_program_for_tests(script("hang", "printf 'P5 4 4 255 ab'; exec sleep 30"));
  auto conv = Converter::start({}, std::chrono::milliseconds(300));
  // The override is taken back before the first assertion that could leave the test, or later
  // tests would start this script too.
  Converter::set_program_for_tests(std::nullopt);
  ASSERT_TRUE(conv);
  auto f = conv->read_frame("P5", 1);
  EXPECT_EQ(error_of(f), "the frame converter stopped answering and was ended");
  EXPECT_FALSE(conv->running());
}

TEST(FramePipe, AConverterThatDiesMidFrameIsAnError) {
  // $$ is the shell's own process id, so the script kills itself after 8 of the 16 bytes its
  // header promises.
  Converter::set_program_for_tests(script("die", "printf 'P5 4 4 255 abcdefgh'; kill -9 $$"));
  auto conv = Converter::start({});
  Converter::set_program_for_tests(std::nullopt);
  ASSERT_TRUE(conv);
  auto f = conv->read_frame("P5", 1);
  EXPECT_EQ(error_of(f), "couldn't run background removal: " +
                             std::make_error_code(std::errc::io_error).message());
  // Death by a signal is reported the way shells do it, as 128 plus the signal's number: 128 + 9 =
  // 137.
  EXPECT_EQ(conv->wait(), 128 + SIGKILL);
}

}  // namespace
