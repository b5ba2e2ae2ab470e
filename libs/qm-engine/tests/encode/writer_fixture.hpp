// Writing whole test files through the video writer, and running a write in a child process
// under a size limit or as an unprivileged user.
#pragma once

#include <sys/resource.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qm/engine/encode/video_encoder.hpp"

namespace qm_engine::encode::testing {

struct WriteJob {
  VideoEncoderSettings settings;
  int frames = 30;
  // Interleaved stereo samples spread over the frames in frame-sized chunks (empty: none).
  std::vector<float> sound;
  std::uint32_t guard_passes = 0;
  float ceiling_db = -1.0f;
};

inline WriteJob video_job(VideoEncoderSettings settings, int frames) {
  WriteJob job;
  job.settings = std::move(settings);
  job.frames = frames;
  return job;
}

std::expected<std::optional<AudioTrackSummary>, EncoderError> write_file(const WriteJob& job);

struct ChildLimits {
  std::optional<rlim_t> file_size;  // RLIMIT_FSIZE in bytes
  bool unprivileged = false;        // run as nobody in a new user namespace
};

// Runs `body` in a forked child and answers the text it returned ("" when the child died).
std::string in_child(const ChildLimits& limits, const std::function<std::string()>& body);

}  // namespace qm_engine::encode::testing
