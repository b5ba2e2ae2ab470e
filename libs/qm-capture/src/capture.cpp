/*
 * Offers two fixed portal entries as things to record, turns PipeWire nodes into lists of cameras
 * and microphones, and tidies a media folder after an interrupted recording. The listing functions
 * keep no state between calls. The tidying step goes by whether a file can be probed as media, and
 * it changes nothing but file names.
 */
#include "qm/capture/capture.hpp"

#include <cstdio>

#include "pw/audio_stream.hpp"
#include "qm/capture/file_names.hpp"
#include "qm/engine/decode/probe.hpp"

namespace qm_capture {

namespace fs = std::filesystem;

// The argument is ignored and nothing is queried: both entries carry the same constant bounds of
// 1920 by 1080.
std::expected<std::vector<CaptureSource>, CaptureError> sources(bool) {
  return std::vector<CaptureSource>{
      {"display:portal", "display", "Screen", std::nullopt, 0.0, 0.0, 1920.0, 1080.0, 1.0},
      {"window:portal", "window", "Window", std::nullopt, 0.0, 0.0, 1920.0, 1080.0, 1.0},
  };
}

std::vector<AudioInput> cameras() {
  std::vector<AudioInput> out;
  for (auto& node : pw::camera_nodes()) out.push_back({"camera:" + node.name, node.description});
  return out;
}

std::vector<AudioInput> microphones() {
  std::vector<AudioInput> out;
  for (auto& node : pw::audio_inputs()) out.push_back({node.name, node.description});
  return out;
}

// A folder that can't be opened gives an empty result, because the iterator reports through ec and
// the loop has nothing to visit.
std::vector<std::string> finalise_interrupted_media(const fs::path& media_folder) {
  std::vector<std::string> moved;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(media_folder, ec)) {
    const fs::path& p = entry.path();
    const bool numbered = recording_file_number(p, "screen") || recording_file_number(p, "broll") ||
                          recording_file_number(p, "mic") || recording_file_number(p, "system");
    if (!numbered) continue;
    if (qm_engine::probe::probe_media_streams(p.string())) continue;
    fs::path aside = p;
    // screen-3.mov becomes screen-3.cut-off.mov. Its number part then reads "3.cut-off", which
    // recording_file_number refuses, so a later run skips it.
    aside.replace_extension("cut-off" + p.extension().string());
    std::error_code rename_error;
    fs::rename(p, aside, rename_error);
    if (rename_error) {
      std::fprintf(stderr, "[capture] %s: %s\n", p.c_str(), rename_error.message().c_str());
      continue;
    }
    // The result holds the name before the rename.
    moved.push_back(p.filename().string());
  }
  // The camera's take: the camera file once it opens, unless the camera file is there already.
  const fs::path take = media_folder / "camera.take.mp4";
  if (fs::is_regular_file(take, ec)) {
    const fs::path camera = media_folder / "camera.mov";
    const bool opens = qm_engine::probe::probe_media_streams(take.string()).has_value();
    if (!opens) {
      fs::rename(take, media_folder / "camera.take.cut-off.mp4", ec);
      if (!ec) moved.push_back(take.filename().string());
    } else if (!fs::exists(camera, ec) && !fs::exists(media_folder / "camera.mp4", ec)) {
      // Reached only when neither camera file exists, so a finished one is not overwritten. This
      // rename is not reported in the result.
      fs::rename(take, camera, ec);
      if (ec) std::fprintf(stderr, "[capture] %s: %s\n", take.c_str(), ec.message().c_str());
    }
  }
  return moved;
}

}  // namespace qm_capture
