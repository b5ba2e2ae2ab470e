// The text shown in a whole video, read on the device: eight grey frames a second from the
// converter, of which only the frames that changed (or scrolled) since the last read are read.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm/ai/privacy/privacy.hpp"
#include "qm/ai/vision/text_reader.hpp"
#include "qm/ai/vision/vision_error.hpp"

namespace qm_ai::vision {

using privacy::FrameText;

struct TextScan {
  std::vector<FrameText> frames;
  std::int64_t duration_us = 0;
};

std::vector<unsigned char> frame_thumbnail(std::uint32_t w, std::uint32_t h,
                                           std::span<const unsigned char> pixels);
std::vector<float> row_profile(std::uint32_t w, std::uint32_t h, std::uint32_t stride,
                               std::span<const unsigned char> pixels);
bool looks_scrolled(std::span<const float> previous, std::span<const float> current);

// The converter's idea of the video's length, in seconds.
std::optional<double> probe_duration_seconds(const std::string& path);

std::expected<TextScan, TextReadError> scan_video_text(
    const std::string& path, const std::shared_ptr<std::atomic<bool>>& stop,
    const std::function<void(float)>& progress);

}  // namespace qm_ai::vision
