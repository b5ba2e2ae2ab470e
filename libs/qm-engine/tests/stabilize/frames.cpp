/*
 * Makes test pictures and clips by exchanging raw grey bytes with the ffmpeg program through files
 * in the caller's folder. One function reads back a single generated picture, the other writes
 * drawn frames and has them encoded.
 */
#include "stabilize/frames.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "decode/media_tools.hpp"

namespace qm_test::frames {

Gray lavfi_still(const std::filesystem::path& dir, const std::string& source, int width,
                 int height) {
  const auto raw = dir / "still.gray";
  Gray g{width, height, {}};
  // If ffmpeg fails, the size is set but there are no pixels.
  if (!media::ffmpeg({"-f", "lavfi", "-i", source, "-frames:v", "1", "-pix_fmt", "gray", "-f",
                      "rawvideo", raw.string()}))
    return g;
  std::ifstream in(raw, std::ios::binary);
  g.pixels.assign(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(g.pixels.size(), std::size_t(width) * height);
  // Keeps at() within bounds even after a short read.
  g.pixels.resize(std::size_t(width) * height);
  return g;
}

std::filesystem::path encode(const std::filesystem::path& dir, const std::string& name, int width,
                             int height, int count, int rate,
                             const std::function<void(int, Gray&)>& draw) {
  const auto raw = dir / (name + ".gray");
  {
    // The inner block closes the file, so all bytes are written before ffmpeg reads it.
    std::ofstream out(raw, std::ios::binary);
    Gray g{width, height, std::vector<std::uint8_t>(std::size_t(width) * height)};
    for (int k = 0; k < count; ++k) {
      // The same picture is reused, so draw finds the previous frame's pixels in it.
      draw(k, g);
      out.write(reinterpret_cast<const char*>(g.pixels.data()), std::streamsize(g.pixels.size()));
    }
  }
  const auto path = dir / (name + ".mkv");
  media::ffmpeg({"-f", "rawvideo", "-pix_fmt", "gray", "-s",
                 std::to_string(width) + "x" + std::to_string(height), "-r", std::to_string(rate),
                 "-i", raw.string(), "-c:v", "ffv1", "-pix_fmt", "yuv420p", path.string()});
  std::filesystem::remove(raw);
  return path;
}

}  // namespace qm_test::frames
