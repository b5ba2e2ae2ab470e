#pragma once

// Helpers of the preview's tests (the engine's and the desktop's) and its benchmark: JPEG read
// back by libjpeg, frames collected off a stream, the preview threads still running.

#include <dirent.h>
#include <jpeglib.h>

#include <fstream>
#include <string>
#include <string_view>

#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <initializer_list>
#include <vector>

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

namespace detail {
struct Jump {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};
inline void jump_out(j_common_ptr info) { std::longjmp(reinterpret_cast<Jump*>(info->err)->jump, 1); }
inline bool decode(const std::vector<std::uint8_t>& jpeg, Rgb& out) {
  jpeg_decompress_struct info;
  Jump err;
  info.err = jpeg_std_error(&err.base);
  err.base.error_exit = jump_out;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.width = info.output_width;
  out.height = info.output_height;
  out.pixels.resize(std::size_t{out.width} * out.height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.pixels.data() + std::size_t{info.output_scanline} * out.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}
}  // namespace detail

template <class Bytes>
inline Rgb decode_jpeg(const Bytes& bytes) {
  const std::vector<std::uint8_t> jpeg(bytes.begin(), bytes.end());
  Rgb out;
  if (!detail::decode(jpeg, out)) return {};
  return out;
}

inline std::vector<std::uint8_t> rgba_to_rgb(const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(rgba.size() / 4 * 3);
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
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

// Every frame the stream publishes for `span`, polled the way the page does.
inline std::vector<Frame> collect(LatestFrame& latest, std::chrono::milliseconds span) {
  std::vector<Frame> frames;
  const auto until = std::chrono::steady_clock::now() + span;
  std::uint64_t after = latest.sequence();
  while (std::chrono::steady_clock::now() < until) {
    auto poll = latest.wait_newer(after, std::chrono::milliseconds(500));
    if (auto* f = std::get_if<Frame>(&poll)) {
      after = f->sequence;
      frames.push_back(std::move(*f));
    }
  }
  return frames;
}

}  // namespace qm_engine::preview::testing

namespace qm_engine::preview {
class PreviewStream;
void warm_up(PreviewStream& stream, std::initializer_list<std::int64_t> times);
}  // namespace qm_engine::preview
