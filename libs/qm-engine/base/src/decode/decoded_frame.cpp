#include "qm/engine/decode/decoded_frame.hpp"

#include <algorithm>
#include <cstring>

#include "decode/frame_slack.hpp"

namespace qm_engine::decode {

namespace {

// A buffer for `n` bytes of planes and the slack after them.
std::unique_ptr<std::uint8_t[]> planes_buffer(std::size_t n) {
  return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[n + kFrameTailSlack]);
}

}  // namespace

DecodedFrame DecodedFrame::try_clone() const {
  DecodedFrame copy = *this;
  if (buffer_) {
    const std::size_t n = total_size();
    auto b = std::make_shared<Bytes>();
    b->data = planes_buffer(n);
    b->capacity = n;
    if (n) std::memcpy(b->data.get(), buffer_->data.get(), n);
    copy.buffer_ = std::move(b);
  }
  return copy;
}

std::span<std::uint8_t> DecodedFrame::reshape(std::uint32_t width, std::uint32_t height,
                                              bool alpha) {
  width_ = width;
  height_ = height;
  has_alpha_ = alpha;
  const std::size_t n = total_size();
  if (!buffer_ || buffer_.use_count() > 1 || buffer_->capacity < n) {
    auto b = std::make_shared<Bytes>();
    b->data = planes_buffer(n);
    b->capacity = n;
    buffer_ = std::move(b);
  }
  return {buffer_->data.get(), n};
}

std::optional<std::vector<float>> DecodedFrame::luma_grid(std::uint32_t n, std::uint32_t columns,
                                                          std::uint32_t rows) const {
  n = std::max<std::uint32_t>(n, 1);
  if (columns == 0) return std::nullopt;
  const std::uint64_t stride = width_;
  const std::uint64_t need_rows = std::uint64_t{rows} * n;
  if (height_ < need_rows) return std::nullopt;
  if (need_rows > 0 && std::uint64_t{n} * columns > stride) return std::nullopt;
  auto y = luma();
  std::vector<float> out;
  out.reserve(std::size_t{columns} * rows);
  const float scale = 1.0f / (static_cast<float>(n) * static_cast<float>(n) * 255.0f);
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < columns; ++c) {
      std::uint64_t sum = 0;
      for (std::uint32_t j = 0; j < n; ++j) {
        const std::uint8_t* row =
            y.data() + (std::uint64_t{r} * n + j) * stride + std::uint64_t{c} * n;
        for (std::uint32_t i = 0; i < n; ++i) sum += row[i];
      }
      out.push_back(static_cast<float>(sum) * scale);
    }
  }
  return out;
}

bool operator==(const DecodedFrame& a, const DecodedFrame& b) {
  if (a.time_us_ != b.time_us_ || a.width_ != b.width_ || a.height_ != b.height_ ||
      a.has_alpha_ != b.has_alpha_)
    return false;
  auto x = a.bytes();
  auto y = b.bytes();
  return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size()) == 0);
}

}  // namespace qm_engine::decode
