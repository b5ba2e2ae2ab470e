#pragma once

// Helpers of the preview's tests (the engine's and the desktop's) and its benchmark: JPEG read
// back (libjpeg, through the picture area's reader), frames collected off a stream, the preview
// threads still running.

#include <dirent.h>

#include <fstream>
#include <string>
#include <string_view>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "qm/engine/picture/jpeg_read.hpp"
#include "qm/engine/preview/latest_frame.hpp"

namespace qm_engine::preview::testing {

struct Rgb {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // RGB
  double mean() const {
    double sum = 0;
    for (auto v : pixels) sum += v;
    return pixels.empty() ? 0 : sum / static_cast<double>(pixels.size());
  }
};

template <class Bytes>
inline Rgb decode_jpeg(const Bytes& bytes) {
  const std::vector<std::uint8_t> jpeg(bytes.begin(), bytes.end());
  auto read = sprite::read_jpeg(jpeg);
  if (!read) return {};
  return Rgb{read->width, read->height, std::move(read->rgb)};
}

inline std::vector<std::uint8_t> rgba_to_rgb(const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(rgba.size() / 4 * 3);
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
    rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
  return rgb;
}

// Threads of this process whose name starts so.
inline int threads_named(std::string_view prefix) {
  int n = 0;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return -1;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name.starts_with(prefix)) ++n;
  }
  closedir(dir);
  return n;
}

// Every frame the stream publishes, polled the way the page does, up to the first one for which
// `last` holds (or a minute passed: the test's own deadline).
template <class Last>
inline std::vector<Frame> collect_until(LatestFrame& latest, Last last) {
  std::vector<Frame> frames;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  std::uint64_t after = latest.sequence();
  while (std::chrono::steady_clock::now() < give_up) {
    auto poll = latest.wait_newer(after, std::chrono::milliseconds(500));
    if (auto* f = std::get_if<Frame>(&poll)) {
      after = f->sequence;
      frames.push_back(std::move(*f));
      if (last(frames.back())) break;
    }
  }
  return frames;
}

}  // namespace qm_engine::preview::testing

namespace qm_engine::preview {
class PreviewStream;
void warm_up(PreviewStream& stream, std::initializer_list<std::int64_t> times);
}  // namespace qm_engine::preview
