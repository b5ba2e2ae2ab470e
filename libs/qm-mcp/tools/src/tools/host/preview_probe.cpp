/*
 * Tests for a working video encoder by opening a small one on a temporary file, and keeps the
 * answer for the life of the process.
 */
#include "tools/host/preview_probe.hpp"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "qm/engine/encode/video_encoder.hpp"

namespace qm_mcp::preview {

namespace fs = std::filesystem;

std::uint8_t probe_preview_encoder() {
  std::error_code ec;
  fs::path folder = fs::temp_directory_path(ec);
  if (ec) folder = "/tmp";
  // The process id keeps two processes that probe at once off each other's file.
  const fs::path file = folder / ("qm-preview-probe-" + std::to_string(::getpid()) + ".mp4");

  qm_engine::encode::VideoEncoderSettings settings;
  settings.path = file.string();
  settings.width = 64;
  settings.height = 64;
  settings.fps = 30;
  settings.bitrate = 1'000'000;
  bool opened = false;
  {
    // Dropped unfinished at the end of the block: no frame is written.
    auto encoder = qm_engine::encode::VideoEncoder::open(settings);
    opened = encoder.has_value();
  }
  // Placed after the block, so the encoder is gone before its file is removed.
  fs::remove(file, ec);
  return opened ? 0 : 3;
}

std::uint8_t preview_encoder_choice() {
  static const std::uint8_t choice = probe_preview_encoder();
  return choice;
}

}  // namespace qm_mcp::preview
