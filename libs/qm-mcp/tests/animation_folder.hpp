// Large animations' videos go into the folder a test names while it runs, and back to the
// program's own folder after.
#pragma once

#include <filesystem>

#include "qm/engine/picture/animated.hpp"

namespace tools_support {

struct AnimationVideoFolder {
  explicit AnimationVideoFolder(const std::filesystem::path& folder) {
    qm_engine::animated::set_video_folder(folder);
  }
  ~AnimationVideoFolder() { qm_engine::animated::set_video_folder({}); }
  AnimationVideoFolder(const AnimationVideoFolder&) = delete;
  AnimationVideoFolder& operator=(const AnimationVideoFolder&) = delete;
};

}  // namespace tools_support
