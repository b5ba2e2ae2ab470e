// Background mattes made on this computer: the cached file a media file's matte is kept under
// (the same name for the same file and subject choice in every run), and the maker itself.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm_ai::vision {

// Which subjects to keep: spots (fractions of the upright frame from the top left) at `at`
// seconds into the source.
struct MatteKeep {
  double at = 0;
  std::vector<std::pair<double, double>> points;
};

// "x,y" of each point, clamped to 0..1 with four decimals.
std::vector<std::string> matte_point_texts(const std::vector<std::pair<double, double>>& points);

// A matte model's output as an 8-bit mask: (v − low) / span clamped to 0..1, times 255, halves
// away from zero; a value that is not a number gives 0.
std::vector<unsigned char> mask_bytes(std::span<const float> values, float low, float span);

// <folder>/<stem> <6 hex of the path>[ <8 hex of the choice>](.matte.mov | " cutout.png").
std::filesystem::path matte_cache_path(const std::filesystem::path& folder,
                                       const std::filesystem::path& media, bool still,
                                       const std::optional<MatteKeep>& keep);

// Makes the matte of `media` at `matte` with the on-device matte model: a grey matte video
// (white where the picture is kept) for a video, a cut-out PNG with transparency for a still.
// Answers the matte's path, or the text of why it couldn't.
std::expected<std::filesystem::path, std::string> make_matte(
    const std::filesystem::path& media, bool still, const std::filesystem::path& matte,
    const std::optional<MatteKeep>& keep, const std::function<void(float)>& progress);

}  // namespace qm_ai::vision
