// Writes what the engine makes of a saved project, for comparing two builds byte for byte:
// a VP9 + AAC MP4 of the whole project (the sound track's road, which the command line can't
// take without a hardware H.264 encoder) and JPEG frames at the times given.
//
// usage: qm_engine_outputs PACKAGE OUT_DIR WIDTH HEIGHT FPS [TIME_US...]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "qm/engine/export/frame_loop.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/export/project_source.hpp"
#include "qm/library/package/package.hpp"

namespace engine = qm_engine::export_;

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s PACKAGE OUT_DIR WIDTH HEIGHT FPS [TIME_US...]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[2];
  const auto width = std::uint32_t(std::atoi(argv[3]));
  const auto height = std::uint32_t(std::atoi(argv[4]));
  const auto fps = std::uint32_t(std::atoi(argv[5]));
  auto project = qm_library::package::open_project_package_simple(argv[1]);
  if (!project) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  std::filesystem::create_directories(out);
  {
    auto renderer = engine::FrameRenderer::create(width, height);
    if (!renderer) {
      std::fprintf(stderr, "renderer: %s\n", engine::to_text(renderer.error()).c_str());
      return 1;
    }
    for (int i = 6; i < argc; ++i) {
      const std::int64_t t = std::atoll(argv[i]);
      auto jpeg = renderer->render_jpeg(*project, t);
      if (!jpeg) {
        std::fprintf(stderr, "frame %s: %s\n", argv[i], engine::to_text(jpeg.error()).c_str());
        return 1;
      }
      std::ofstream(out / ("frame-" + std::string(argv[i]) + ".jpg"), std::ios::binary)
          .write(reinterpret_cast<const char*>(jpeg->data()), std::streamsize(jpeg->size()));
    }
  }
  engine::ProjectFrames frames(*project);
  engine::ProjectSound sound(*project);
  engine::ExportSettings settings;
  settings.path = (out / "export.mp4").native();
  settings.width = width;
  settings.height = height;
  settings.fps = fps;
  settings.quality = 90;
  settings.codec = qm_engine::encode::VideoCodec::Vp9;
  auto done =
      engine::export_project(frames, &sound, settings, engine::timeline_end_us(*project), {});
  if (!done) {
    std::fprintf(stderr, "export: %s\n", engine::fmt_error(done.error()).c_str());
    return 1;
  }
  return 0;
}
