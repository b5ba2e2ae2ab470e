// Code layers in frames: pending layers are rendered once by the installed page renderer into
// the code cache (a finished folder with "done"), a failure leaves no folder and answers its
// warning in every later answer, and the clip draws its rendered frame at the clip's time.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "compositor/references.hpp"
#include "gpu/lavapipe.hpp"
#include "layers/sprite_support.hpp"
#include "qm/engine/code/code_cache.hpp"
#include "qm/engine/code/code_frames.hpp"
#include "qm/engine/code/code_render.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/encode/webm_alpha.hpp"
#include "qm/engine/layers/clip_layers.hpp"

namespace qm_engine::code {
namespace {

namespace fs = std::filesystem;
namespace clip = qm_core::model::clip;
namespace ref = qm_engine::compositor::testing;
using qm_core::logic::CodeRender;

// Frame i is one flat colour: red rising by 60 a frame, see-through green in its right half.
class FlatPages final : public CodePageRenderer {
 public:
  // Counts every call, failed ones included, because it goes up before the failure check. The
  // tests read it to tell an answer from the cache from a second drawing.
  int renders = 0;
  // When set, render returns this text before it opens any file.
  std::optional<std::string> fail;
  std::optional<std::string> unavailable() const override { return std::nullopt; }
  std::expected<void, std::string> render(const CodeRender& job, const fs::path& folder) override {
    ++renders;
    if (fail) return std::unexpected(*fail);
    // Only the video is written here, never the "done" file, so a test that finds "done" is
    // checking the code that called this renderer.
    auto w = encode::alpha::AlphaVideoWriter::open((folder / "frames.webm").string(), job.width,
                                                   job.height, job.fps, true);
    if (!w) return std::unexpected(encode::to_text(w.error()));
    for (std::uint32_t f = 0; f < job.frames; ++f) {
      // A fresh, zeroed buffer for each frame: channels not set below stay 0, so the left half is
      // pure red and the right half pure green.
      std::vector<std::uint8_t> rgba(std::size_t(job.width) * job.height * 4);
      for (std::uint32_t y = 0; y < job.height; ++y)
        for (std::uint32_t x = 0; x < job.width; ++x) {
          std::uint8_t* p = rgba.data() + (std::size_t(y) * job.width + x) * 4;
          if (x < job.width / 2) {
            // The four frames of code_project get red 20, 80, 140 and 200; the clamp only matters
            // from frame 4 on, where 20 + 240 would pass 255.
            p[0] = std::uint8_t(std::min<std::uint32_t>(255, 20 + 60 * f));
            p[3] = 255;
          } else {
            // Full green under zero alpha makes a drawing that ignores alpha plainly visible,
            // where black might pass unnoticed.
            p[1] = 255;
            p[3] = 0;
          }
        }
      if (auto wrote = w->write_rgba_frame(rgba); !wrote)
        return std::unexpected(encode::to_text(wrote.error()));
    }
    // The writer is given up by this call, so it comes after the last frame; an error in closing
    // the video fails the layer like an error in writing it.
    if (auto done = std::move(*w).finish(); !done)
      return std::unexpected(encode::to_text(done.error()));
    return {};
  }
};

struct CodeProject {
  qm_core::model::project::Project project;
  clip::Clip clip;
};

// A 160 x 90 layer (of the 1920 x 1080 canvas) of four frames at 10 a second.
CodeProject code_project(std::string html) {
  CodeProject p;
  p.project.frame_rate = 10;
  p.clip.content = clip::ClipContent{std::in_place_type<clip::CodeContent>};
  std::get<clip::CodeContent>(*p.clip.content).html = std::move(html);
  // At 10 frames a second each frame lasts 100000, so 400000 gives four frames.
  p.clip.duration = qm_core::Time{400000};
  // Sizes are fractions of the canvas: 160 / 1920 across and 90 / 1080 down come back as 160 x 90
  // pixels in the job.
  p.clip.transform.width = 160.0f / 1920;
  p.clip.transform.height = 90.0f / 1080;
  p.project.timeline.clips.push_back(p.clip);
  return p;
}

// Gives each test an empty cache and a counting renderer of its own. Both are installed through
// global setters, so they must be in place before a test asks for any layer.
class CodeLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = ref::work_dir();
    cache = dir / "code-cache";
    // A finished folder from an earlier run would answer for the layer and leave the render count
    // at 0.
    fs::remove_all(cache);
    set_code_cache_dir(cache);
    pages = std::make_shared<FlatPages>();
    set_code_page_renderer(pages);
  }
  void TearDown() override { set_code_page_renderer(nullptr); }
  fs::path dir, cache;
  // Shared with the installed renderer, so a test can set a failure or read the count after SetUp
  // has handed it over.
  std::shared_ptr<FlatPages> pages;
};

TEST_F(CodeLayers, APendingLayerIsRenderedOnceIntoItsFolder) {
  auto p = code_project("<p>once</p>");
  const auto job = qm_core::logic::code_layer::inputs(p.project, p.clip);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->width, 160u);
  EXPECT_EQ(job->frames, 4u);
  EXPECT_TRUE(code_layers_pending(p.project));
  EXPECT_TRUE(render_code_layers(p.project).empty());
  EXPECT_EQ(pages->renders, 1);
  EXPECT_TRUE(fs::exists(cache / job->key / "done"));
  ASSERT_TRUE(code_frames_file(*job));
  EXPECT_FALSE(code_layers_pending(p.project));
  // A second clip with the same page shares the frames; nothing is rendered again.
  p.project.timeline.clips.push_back(p.clip);
  EXPECT_TRUE(render_code_layers(p.project).empty());
  EXPECT_EQ(pages->renders, 1);
  // The video holds the layer's four frames (ffprobe's count).
  const auto out = dir / "code-frames.txt";
  // -count_frames makes ffprobe decode the stream and count what comes out, rather than trust a
  // number in the header.
  ASSERT_TRUE(ref::run({"sh", "-c",
                        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                        "stream=nb_read_frames -of csv=p=0 '" +
                            code_frames_file(*job)->string() + "' > '" + out.string() + "'"}));
  const auto counted = ref::read_file(out);
  EXPECT_EQ(std::string(counted.begin(), counted.end()).substr(0, 1), "4");
}

TEST_F(CodeLayers, AFailedLayerLeavesNoFolderAndSaysWhyEachTime) {
  pages->fail = "the page failed at 0.00 s: boom";
  auto p = code_project("<p>fails</p>");
  const auto job = qm_core::logic::code_layer::inputs(p.project, p.clip);
  const std::vector<std::string> want{"A graphic didn't render: the page failed at 0.00 s: boom"};
  EXPECT_EQ(render_code_layers(p.project), want);
  EXPECT_EQ(render_code_layers(p.project), want) << "answered again, not rendered again";
  EXPECT_EQ(pages->renders, 1);
  EXPECT_FALSE(fs::exists(cache / job->key));
  // A failed layer no longer counts as pending, though it has no frames.
  EXPECT_FALSE(code_layers_pending(p.project));
  std::size_t left = 0;
  // Lock files may stay behind; anything else in the cache adds one to the count.
  for (const auto& e : fs::directory_iterator(cache)) left += e.path().extension() != ".lock";
  EXPECT_EQ(left, 0u) << "no half-made folder stays";
}

TEST_F(CodeLayers, AMissingPictureKeepsTheLayerBlank) {
  auto p = code_project("<img src=\"code/pictures/cat.png\"><img src=\"code/pictures/dog.jpg\">");
  fs::create_directories(cache / "pictures");
  // One of the two named pictures exists, so the single warning must name cat.png alone. The
  // file's content is no real picture; the test needs only its presence.
  std::ofstream(cache / "pictures" / "dog.jpg") << "x";
  const auto warnings = render_code_layers(p.project);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "A graphic's picture is missing (cat.png); it stays blank until the file is back.");
  EXPECT_EQ(pages->renders, 0);
}

TEST(CodeFrameTime, LoopingLayersWrapAndOthersHold) {
  CodeRender job;
  job.fps = 10;
  job.frames = 4;
  struct Case {
    std::int64_t local;
    bool loops;
    std::int64_t at;
  } cases[] = {{0, false, 50000},       {99999, false, 50000},    {100000, false, 150000},
               {390000, false, 350000}, {5000000, false, 350000}, {-10, false, 50000},
               {450000, true, 50000},   {730000, true, 350000}};
  // The answer is the middle of the frame shown: 99999 is still frame 0, so 50000. Without
  // looping, times outside the layer hold the nearest end: -10 gives frame 0 and 5000000 frame 3,
  // at 350000. With looping, 730000 falls in frame 7, which wraps to 7 - 4 = 3.
  for (const Case& c : cases) {
    job.loops = c.loops;
    EXPECT_EQ(code_frame_time(job, c.local), c.at) << c.local << (c.loops ? " looping" : "");
  }
}

class CodeLayerRender : public gpu::testing::LavapipeTest {};

TEST_F(CodeLayerRender, TheClipDrawsItsRenderedFrameAtItsTime) {
  const fs::path dir = ref::work_dir(), cache = dir / "code-cache-render";
  fs::remove_all(cache);
  set_code_cache_dir(cache);
  set_code_page_renderer(std::make_shared<FlatPages>());
  auto p = code_project("<p>drawn</p>");
  ASSERT_TRUE(render_code_layers(p.project).empty());
  // With the renderer gone, the drawing below can only come from the frames already in the cache.
  set_code_page_renderer(nullptr);
  const auto job = qm_core::logic::code_layer::inputs(p.project, p.clip);
  const auto frames = code_frames_file(*job);
  ASSERT_TRUE(frames);

  // At 640 x 360 the quarter-size placement used below covers 160 x 90 pixels from (160, 90), so
  // each pixel of the layer's video meets one pixel of the target.
  auto comp = compositor::Compositor::create(ctx, 640, 360, gpu::TextureFormat::Rgba8Unorm);
  ASSERT_TRUE(comp.has_value());
  // Frames 0, 2 and 3, then a time past the end, which must still show frame 3.
  for (const std::int64_t local : {0, 200000, 300000, 900000}) {
    SCOPED_TRACE(local);
    draw_list::Scene scene;
    std::vector<draw_list::PrivacyShape> privacy;
    layers::clip_layers(
        p.project, p.clip, compositor::testing::placed_at({0.25f, 0.25f, 0.25f, 0.25f}),
        qm_core::Time{local}, layers::FrameSize{640, 360, 360.0f / 1080}, {}, scene, privacy);
    ASSERT_EQ(scene.sprites.size(), 1u);
    (*comp)->render(scene);
    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE((*comp)->read_rgba(rgba).has_value());
    // ffmpeg's decode of the frame shown at that time (frames hold after the last one).
    const std::int64_t frame = std::min<std::int64_t>(local / 100000, 3);
    const auto shot = dir / "code-frame.rgba";
    // The decoder is named before the input because ffmpeg's own VP9 decoder drops the alpha
    // plane; libvpx keeps it.
    ASSERT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-c:v", "libvpx-vp9", "-i",
                          frames->string(), "-vf", "select=eq(n\\," + std::to_string(frame) + ")",
                          "-frames:v", "1", "-pix_fmt", "rgba", "-f", "rawvideo", shot.string()}));
    const auto want = ref::read_file(shot);
    ASSERT_EQ(want.size(), 160u * 90 * 4);
    // The left half's opaque red, and the right half's see-through green left out.
    const auto at = [&](std::size_t x, std::size_t y) {
      // Counts from the layer's top left corner; an x of 160 or more lands to the right of the
      // layer.
      return rgba.data() + ((90 + y) * 640 + 160 + x) * 4;
    };
    // The middle of the red half, well away from the edge at x = 80 where compression mixes the
    // two colours. The reference is the decoded pixel, not 20 + 60 a frame, since the video is
    // lossy.
    const std::uint8_t* left = at(40, 45);
    const std::uint8_t* ref_left = want.data() + (45 * 160 + 40) * 4;
    EXPECT_NEAR(left[0], ref_left[0], 3);
    EXPECT_NEAR(left[3], 255, 1);
    // The see-through half shows what is under the layer, as a spot beside the layer does.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(at(120, 45)[c], at(200, 45)[c], 2) << "channel " << c;
  }
}

}  // namespace
}  // namespace qm_engine::code
