// Exports of footage, one after another in one process, give their memory back: the resident
// size levels off instead of growing by every export's decoders, frames and textures.
//
// The memory that stayed was the software Vulkan driver's: it rebuilt the video shader for the
// layer record's values at every draw and kept every copy (about 1.2 MB per frame of footage),
// whatever the renderer, read-back or decoder did; the effect pass's shader the same for its
// records (about 0.4 MB per frame under an effect).

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <string>
#include <vector>

#include "encode/media_tools.hpp"
#include "export/resident_memory.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/core/catalog/effect_library.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/export/project_source.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::export_ {
namespace {

using namespace qm_engine::scene::testing;
namespace tools = qm_engine::encode::testing;
namespace fs = std::filesystem;

using qm_engine::testing::resident_mb;

class ExportMemory : public gpu::testing::LavapipeTest {
 protected:
  // A project of `seconds` of 320x180 testsrc2 footage made by ffmpeg, with a tone when
  // `sound`; none when ffmpeg fails.
  std::optional<Project> footage_project(int seconds, bool sound) {
    const fs::path footage = tools::scratch_dir() / "footage.mp4";
    std::vector<std::string> args{
        "ffmpeg", "-v",    "error", "-y",
        "-f",     "lavfi", "-i",    fmt::format("testsrc2=s=320x180:r=30:d={}", seconds)};
    if (sound)
      args.insert(args.end(),
                  {"-f", "lavfi", "-i", fmt::format("sine=f=440:d={}", seconds), "-c:a", "aac"});
    args.insert(args.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", footage.native()});
    const auto made = tools::run(args);
    EXPECT_EQ(made.exit_code, 0) << made.err;
    if (made.exit_code != 0) return std::nullopt;
    Project p = qm_core::model::project::new_project("Memory");
    auto& fm = add_media(p, footage.native(), 320, 180, ms(seconds * 1000));
    fm.has_audio = sound;
    add_video(p, fm, clip::TrackKind::Screen, 0, ms(0), ms(seconds * 1000));
    return p;
  }

  // Ten 320x180 see-through exports of `p`, one after another: the resident MB after each.
  std::vector<double> ten_exports(const Project& p) {
    std::vector<double> after;
    for (int run = 0; run < 10; ++run) {
      ProjectFrames frames(p);
      ExportSettings s;
      s.path = (tools::scratch_dir() / "export.webm").native();
      s.width = 320;
      s.height = 180;
      s.fps = 30;
      s.alpha = 255;
      const auto outcome = export_project(frames, nullptr, s, timeline_end_us(p), {});
      EXPECT_TRUE(outcome.has_value()) << fmt_error(outcome.error());
      if (!outcome) break;
      after.push_back(resident_mb());
    }
    return after;
  }

  static std::string levels(const std::vector<double>& after) {
    std::string out = "resident MB after each export:";
    for (double mb : after) out += fmt::format(" {:.0f}", mb);
    return out;
  }
};

// Ten exports of 2 s of footage: after the first few (the GPU driver's and the caches' one-time
// allocations), the resident size stays within a small band.
TEST_F(ExportMemory, TenExportsOfFootageLevelOff) {
  const auto p = footage_project(2, true);
  ASSERT_TRUE(p);
  const auto after = ten_exports(*p);
  ASSERT_EQ(after.size(), 10u);
  // Each export of this footage held about 50 MB more than the one before (300 MB over these
  // six); the band allows the allocator's own slack, which the address sanitizer's thread
  // caches make a few megabytes an export for a while.
  EXPECT_LT(after[9] - after[3], 48.0) << levels(after);
}

// The same under clip effects, one that keeps its numbers and one whose amount is keyed: their
// passes read records that change from frame to frame (the effect's progress and time at
// least), and the GPU driver must not keep a shader for each frame's numbers.
TEST_F(ExportMemory, TenExportsOfFootageUnderAClipEffectLevelOff) {
  const auto base = footage_project(1, false);
  ASSERT_TRUE(base);
  for (const char* key : {"halation", "zoom-blur"}) {
    SCOPED_TRACE(key);
    const auto& library = qm_core::catalog::effect_library();
    const auto found = library.find(key);
    ASSERT_NE(found, library.end());
    Project p = *base;
    add_clip_effect(p, p.timeline.clips.front(), found->second);
    const auto after = ten_exports(p);
    ASSERT_EQ(after.size(), 10u);
    // Each export of a second under either held about 13 MB more than the one before.
    EXPECT_LT(after[9] - after[3], 30.0) << levels(after);
  }
}

// An export beside the window holds less at once (one frame in flight, one decoding thread and
// one frame read ahead a decoder, a decoder its reader left closed, two VP9 threads, the pages
// the encoder zeroed given back): its file
// decodes to the very frames of the ample export's. The footage plays under a picture-in-picture
// of itself, a second reader of the file that leaves after half a second.
TEST_F(ExportMemory, ALeanExportWritesTheSameFramesAsAnAmpleOne) {
  auto made = footage_project(2, false);
  ASSERT_TRUE(made);
  Project p = *made;
  const auto& footage = p.media.front();
  clip::Clip& inset = add_video(p, footage, clip::TrackKind::Broll, 0, ms(300), ms(500));
  inset.source_in = ms(900);
  inset.transform.x = 0.55f;
  inset.transform.y = 0.55f;
  inset.transform.width = 0.4f;
  inset.transform.height = 0.4f;
  struct Way {
    const char* name;
    FrameMemory memory;
    std::uint32_t encoder_threads;
    bool give_back_zeroes;
  };
  std::vector<std::string> frames_of;
  for (const Way way :
       {Way{"ample", FrameMemory::ample, 0, false}, Way{"lean", FrameMemory::lean, 2, true}}) {
    SCOPED_TRACE(way.name);
    ProjectFrames frames(p, way.memory);
    ExportSettings s;
    s.path = (tools::scratch_dir() / fmt::format("{}.mp4", way.name)).native();
    s.width = 320;
    s.height = 180;
    s.fps = 30;
    s.max_encoder_threads = way.encoder_threads;
    s.give_back_encoder_zeroes = way.give_back_zeroes;
    const auto outcome = export_project(frames, nullptr, s, timeline_end_us(p), {});
    ASSERT_TRUE(outcome.has_value()) << fmt_error(outcome.error());
    EXPECT_EQ(outcome->frames, 60u);
    const auto md5 =
        tools::run({"ffmpeg", "-v", "error", "-i", s.path, "-map", "0:v", "-f", "framemd5", "-"});
    ASSERT_EQ(md5.exit_code, 0) << md5.err;
    std::string sums;
    for (std::size_t at = 0; at < md5.out.size();) {
      const std::size_t end = std::min(md5.out.find('\n', at), md5.out.size());
      if (md5.out[at] != '#') sums += md5.out.substr(at, end - at) + "\n";
      at = end + 1;
    }
    frames_of.push_back(std::move(sums));
  }
  ASSERT_EQ(frames_of.size(), 2u);
  EXPECT_FALSE(frames_of[0].empty());
  EXPECT_EQ(frames_of[0], frames_of[1]);
}

// Forty frames of footage, one after another, through one kept renderer, as the tool server's
// render_frame does: the resident size levels off too.
TEST_F(ExportMemory, FortyFramesOfFootageLevelOff) {
  const auto footage = footage_project(4, false);
  ASSERT_TRUE(footage);
  const Project& p = *footage;

  auto renderer = FrameRenderer::create(320, 180);
  ASSERT_TRUE(renderer.has_value());
  std::vector<double> after;
  for (int i = 0; i < 40; ++i) {
    const auto jpeg = renderer->render_jpeg(p, std::int64_t(i) * 33'333);
    ASSERT_TRUE(jpeg.has_value());
    after.push_back(resident_mb());
  }
  std::string every_fourth;
  for (std::size_t i = 0; i < after.size(); i += 4)
    every_fourth += fmt::format(" {:.0f}", after[i]);
  EXPECT_LT(after[39] - after[9], 24.0) << "resident MB every fourth frame:" << every_fourth;
}

}  // namespace
}  // namespace qm_engine::export_
