// Test footage drawn frame by frame: grey pictures written raw and encoded losslessly by the
// ffmpeg program, so every frame's content position is known exactly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qm_test::frames {

struct Gray {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::uint8_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// ffmpeg's own first frame of a lavfi source (for instance "testsrc2=size=640x360"), as grey.
Gray lavfi_still(const std::filesystem::path& dir, const std::string& source, int width,
                 int height);

// Encodes `count` frames of `width` x `height` drawn by `draw` (frame index, picture to fill)
// at `rate` frames per second into `dir`/`name`.mkv (FFV1, yuv420p); the path.
std::filesystem::path encode(const std::filesystem::path& dir, const std::string& name, int width,
                             int height, int count, int rate,
                             const std::function<void(int, Gray&)>& draw);

}  // namespace qm_test::frames
