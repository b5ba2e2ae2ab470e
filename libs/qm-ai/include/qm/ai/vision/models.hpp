// The folder of downloaded AI models and the downloadable model files in it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "qm/ai/vision/vision_error.hpp"

namespace qm_ai {

// QM_MODELS when set (even empty), else the data folder's "models"; read afresh at every call.
std::filesystem::path models_dir();

struct ModelFile {
  std::string_view file_name;
  std::string_view url;
  std::uint64_t size = 0;
  std::optional<std::string_view> sha256;  // 64 lower-case hexadecimal digits
};

// Lower-case hexadecimal SHA-256 of a file's bytes; none when it can't be read.
std::optional<std::string> file_sha256(const std::filesystem::path& path);

using Progress = std::function<void(float)>;

// The local path of the model file, downloaded with curl first when it is missing. A file whose
// digest differs from the catalogue's (a download or a file already present) is deleted and
// never used.
std::expected<std::filesystem::path, vision::VisionError> ensure_model_file(
    const ModelFile& model, const Progress& progress);

}  // namespace qm_ai
