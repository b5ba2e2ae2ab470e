// Outpainting: a picture kept as it is in the middle while Stability AI or Gemini paints its
// surroundings, so a still fills a wider or taller frame.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "qm/ai/cloud.hpp"

namespace qm_ai::outpaint {

enum class OutpaintProvider : std::uint8_t { Stability = 0, Gemini = 1 };

struct OutpaintRequest {
  std::filesystem::path image{};  // a PNG file
  std::string aspect = "16:9";
  std::string prompt{};
  std::uint32_t left = 0, right = 0, up = 0, down = 0;  // pixels to add (Stability AI)
  OutpaintProvider provider = OutpaintProvider::Stability;
};

std::expected<std::filesystem::path, cloud::CloudError> outpaint_picture(
    const OutpaintRequest& request, const std::filesystem::path& output,
    const cloud::RunOptions& options = {});
// The providers with a key, Stability AI first.
std::vector<OutpaintProvider> outpaint_providers();

}  // namespace qm_ai::outpaint
