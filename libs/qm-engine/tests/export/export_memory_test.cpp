// Exports of footage, one after another in one process, give their memory back: the resident
// size levels off instead of growing by every export's decoders, frames and textures. Read from
// /proc/self/statm, since memory that is still referenced is no leak to LeakSanitizer.
//
// The memory that stayed was the software Vulkan driver's: it rebuilt the video shader for the
// layer record's values at every draw and kept every copy (about 1.2 MB per frame of footage),
// whatever the renderer, read-back or decoder did.

#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <fmt/format.h>

#include <fstream>

#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/export/project_source.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::export_ {
namespace {

using namespace qm_engine::scene::testing;
namespace tools = qm_engine::encode::testing;
namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_purge_allocator();
#endif

// Free pages go back first (the address sanitizer's quarantine too), so that what is measured
// is the memory still held, not the allocator's slack.
double resident_mb() {
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_purge_allocator();
#endif
  ::malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

class ExportMemory : public gpu::testing::LavapipeTest {};

// Ten 320x180 see-through exports of 2 s of testsrc2 footage: after the first few (the GPU
// driver's and the caches' one-time allocations), the resident size stays within a small band.
TEST_F(ExportMemory, TenExportsOfFootageLevelOff) {
  const fs::path dir = tools::scratch_dir();
  const fs::path footage = dir / "footage.mp4";
  const auto made = tools::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc2=s=320x180:r=30:d=2", "-f", "lavfi", "-i",
                                "sine=f=440:d=2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                "-c:a", "aac", footage.native()});
  ASSERT_EQ(made.exit_code, 0) << made.err;

  Project p = qm_core::model::project::new_project("Memory");
  auto& fm = add_media(p, footage.native(), 320, 180, ms(2000));
  fm.has_audio = true;
  add_video(p, fm, clip::TrackKind::Screen, 0, ms(0), ms(2000));

  std::vector<double> after;
  for (int run = 0; run < 10; ++run) {
    ProjectFrames frames(p);
    ExportSettings s;
    s.path = (dir / "export.webm").native();
    s.width = 320;
    s.height = 180;
    s.fps = 30;
    s.alpha = 255;
    const auto outcome = export_project(frames, nullptr, s, timeline_end_us(p), {});
    ASSERT_TRUE(outcome.has_value()) << fmt_error(outcome.error());
    after.push_back(resident_mb());
  }
  std::string levels;
  for (double mb : after) levels += fmt::format(" {:.0f}", mb);
  // Each export of this footage held about 50 MB more than the one before (300 MB over these
  // six); the band allows the allocator's own slack, which the address sanitizer's thread
  // caches make a few megabytes an export for a while.
  EXPECT_LT(after[9] - after[3], 48.0) << "resident MB after each export:" << levels;
}

// Forty frames of footage, one after another, through one kept renderer, as the tool server's
// render_frame does: the resident size levels off too.
TEST_F(ExportMemory, FortyFramesOfFootageLevelOff) {
  const fs::path dir = tools::scratch_dir();
  const fs::path footage = dir / "footage.mp4";
  const auto made = tools::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc2=s=320x180:r=30:d=4", "-c:v", "libx264", "-pix_fmt",
                                "yuv420p", footage.native()});
  ASSERT_EQ(made.exit_code, 0) << made.err;

  Project p = qm_core::model::project::new_project("Memory");
  auto& fm = add_media(p, footage.native(), 320, 180, ms(4000));
  add_video(p, fm, clip::TrackKind::Screen, 0, ms(0), ms(4000));

  auto renderer = FrameRenderer::create(320, 180);
  ASSERT_TRUE(renderer.has_value());
  std::vector<double> after;
  for (int i = 0; i < 40; ++i) {
    const auto jpeg = renderer->render_jpeg(p, std::int64_t(i) * 33'333);
    ASSERT_TRUE(jpeg.has_value());
    after.push_back(resident_mb());
  }
  std::string levels;
  for (std::size_t i = 0; i < after.size(); i += 4) levels += fmt::format(" {:.0f}", after[i]);
  EXPECT_LT(after[39] - after[9], 24.0) << "resident MB every fourth frame:" << levels;
}

}  // namespace
}  // namespace qm_engine::export_
