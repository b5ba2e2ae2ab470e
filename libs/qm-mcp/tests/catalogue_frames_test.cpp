// The Add panel's catalogue seen in frames, on lavapipe with one small renderer: every entry
// added once to a project that fits it gives one undo step and a frame that differs from the
// project without it, and undoing it gives the project back. The frames are written as contact
// sheets, one a section, into the test's folder.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/preset/apply.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "scene/project_fixture.hpp"

namespace {

using qm_engine::export_::FrameRenderer;
using qm_engine::export_::to_text;

using namespace qm_engine::scene::testing;
namespace gpu = qm_engine::gpu;
namespace media_tools = qm_engine::encode::testing;
namespace fs = std::filesystem;
namespace presets = qm_core::catalog::presets;
using qm_core::commands::CommandCall;
using qm_core::commands::preset::apply::PresetApply;
using Frame = std::vector<std::uint8_t>;

constexpr std::uint32_t W = 160, H = 90;
// Clip A runs 0–2 s and clip B 2–4 s on one screen lane: the cut is at 2 s.
const Time kCut = ms(2000);

// How far apart two frames are: the mean absolute difference over every channel.
double difference(const Frame& a, const Frame& b) {
  if (a.size() != b.size() || a.empty()) return 255;
  long sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return double(sum) / double(a.size());
}

// A grid of posters, eight a row, each with its place kept even when the entry drew nothing.
class ContactSheet {
 public:
  void add(const Frame& f) { posters_.push_back(f); }
  void write(const fs::path& path) const {
    if (posters_.empty()) return;
    const int columns = 8, rows = int((posters_.size() + 7) / 8), gap = 4;
    const int sw = columns * int(W + gap) + gap, sh = rows * int(H + gap) + gap;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, sw, sh);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::memset(data, 40, std::size_t(stride) * std::size_t(sh));
    for (std::size_t n = 0; n < posters_.size(); ++n) {
      const Frame& f = posters_[n];
      if (f.size() != std::size_t(W) * H * 4) continue;
      const int x0 = gap + int(n % 8) * int(W + gap), y0 = gap + int(n / 8) * int(H + gap);
      for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x) {
          const std::uint8_t* p = &f[(y * W + x) * 4];
          unsigned char* q = data + (y0 + int(y)) * stride + (x0 + int(x)) * 4;
          q[0] = p[2];
          q[1] = p[1];
          q[2] = p[0];
          q[3] = 255;
        }
    }
    cairo_surface_mark_dirty(s);
    EXPECT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS) << path;
    cairo_surface_destroy(s);
  }

 private:
  std::vector<Frame> posters_;
};

class CatalogueFrames : public gpu::testing::LavapipeTest {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    if (!ctx.device) return;
    dir = media_tools::scratch_dir();
    auto r = FrameRenderer::create(W, H);
    ASSERT_TRUE(r.has_value());
    renderer = std::make_unique<FrameRenderer>(std::move(*r));
    project = qm_core::model::project::new_project("catalogue");
    const auto a_file = clip_file("cat_a", "testsrc2=s=320x180:r=25:d=4");
    const auto b_file = clip_file("cat_b", "testsrc=s=320x180:r=25:d=4");
    const auto ma = add_media(project, a_file.string(), 320, 180, ms(4000));
    const auto mb = add_media(project, b_file.string(), 320, 180, ms(4000));
    clip_a = add_video(project, ma, clip::TrackKind::Screen, 0, ms(0), kCut).id;
    add_video(project, mb, clip::TrackKind::Screen, 0, kCut, ms(2000)).source_in = ms(1000);
  }
  fs::path clip_file(const std::string& name, const std::string& source) {
    const fs::path path = dir / (name + ".mkv");
    const auto made = media_tools::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source,
                                        "-vf", "format=yuv420p", "-c:v", "ffv1", path.string()});
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return path;
  }
  Frame rgba(const Project& p, Time t) {
    auto f = renderer->render_rgba(p, t.us);
    EXPECT_TRUE(f.has_value()) << (f ? std::string() : to_text(f.error()));
    return f ? std::move(*f) : Frame{};
  }
  // The GPU messages since the last call, for the entry that caused them.
  std::string gpu_notes() {
    std::scoped_lock lock(gpu::testing::gpu_messages().mutex);
    std::string out;
    for (const auto& line : gpu::testing::gpu_messages().lines) out += line + "\n";
    gpu::testing::gpu_messages().lines.clear();
    return out;
  }
  fs::path dir;
  std::unique_ptr<FrameRenderer> renderer;
  Project project;
  qm_core::ClipId clip_a;
};

bool on_a_cut(const presets::PresetEntry& e) {
  return e.where_ == "cut" || e.where_ == "cut_centre";
}

TEST_F(CatalogueFrames, EveryEntryAddsOnceAsOneStepAndDrawsSomethingNew) {
  // Layer items act on clip A at 1 s; items that add layers go in at 1 s over clip A; cut items
  // find the cut at 2 s. Each is drawn where it shows best: a layer item at 1 s, a new layer a
  // third of the way into its own length, a cut item at the cut.
  const auto& all = presets::all();
  ASSERT_FALSE(all.empty());
  std::map<std::string, Frame> plain;
  auto plain_at = [&](Time t) -> const Frame& {
    const std::string key = std::to_string(t.us);
    if (!plain.contains(key)) plain[key] = rgba(project, t);
    return plain[key];
  };
  std::map<std::string, ContactSheet> sheets;
  std::vector<std::string> order;
  for (const presets::PresetEntry& e : all) {
    SCOPED_TRACE(e.id);
    const std::string section = e.tab + "_" + e.section;
    if (!sheets.contains(section)) order.push_back(section);
    ContactSheet& sheet = sheets[section];
    qm_core::edit::Document doc(project);
    PresetApply args;
    args.preset_id = e.id;
    Time at = ms(1000);
    if (on_a_cut(e)) {
      args.start = kCut;
    } else if (e.where_ == "layer") {
      args.start = ms(1000);
      args.target = clip_a;
    } else {
      args.start = ms(1000);
      const double seconds = e.seconds > 0 ? e.seconds : 3.0;
      at = Time::from_us(1'000'000 + std::int64_t(seconds * 1e6 / 3));
    }
    if (on_a_cut(e)) at = kCut;
    const std::string before = qm_core::rec::to_text(doc.project());
    const std::size_t steps = doc.undo_steps().size();
    auto added = doc.apply(CommandCall(args));
    if (!added) {
      ADD_FAILURE() << e.id << ": " << added.error().message();
      sheet.add({});
      continue;
    }
    EXPECT_EQ(doc.undo_steps().size(), steps + 1) << e.id;
    const Frame drawn = rgba(doc.project(), at);
    sheet.add(drawn);
    EXPECT_GT(difference(drawn, plain_at(at)), 0.05) << e.id << " draws nothing new";
    EXPECT_EQ(gpu_notes(), "") << e.id;
    ASSERT_TRUE(doc.undo()) << e.id;
    EXPECT_EQ(qm_core::rec::to_text(doc.project()), before) << e.id;
  }
  for (const std::string& section : order)
    sheets[section].write(dir / ("catalogue_" + section + ".png"));
}

}  // namespace
