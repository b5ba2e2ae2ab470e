// The Add panel's catalogue seen in frames, on lavapipe with one small renderer: every entry
// added once to a project that fits it gives one undo step and a frame that differs from the
// project without it, and undoing it gives the project back. The frames are written as contact
// sheets, one a section, into the test's folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <variant>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <mutex>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "encode/made_once.hpp"
#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/core/catalog/layouts.hpp"
#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/preset/apply.hpp"
#include "qm/core/commands/recipe.hpp"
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
  // Written as a binary PPM and turned into a PNG by ffmpeg.
  void write(const fs::path& path) const {
    if (posters_.empty()) return;
    const std::size_t columns = 8, rows = (posters_.size() + 7) / 8, gap = 4;
    const std::size_t sw = columns * (W + gap) + gap, sh = rows * (H + gap) + gap;
    std::string pixels(sw * sh * 3, char(40));
    for (std::size_t n = 0; n < posters_.size(); ++n) {
      const Frame& f = posters_[n];
      if (f.size() != std::size_t(W) * H * 4) continue;
      const std::size_t x0 = gap + (n % 8) * (W + gap), y0 = gap + (n / 8) * (H + gap);
      for (std::size_t y = 0; y < H; ++y)
        for (std::size_t x = 0; x < W; ++x)
          for (std::size_t k = 0; k < 3; ++k)
            pixels[((y0 + y) * sw + x0 + x) * 3 + k] = char(f[(y * W + x) * 4 + k]);
    }
    fs::path ppm = path;
    ppm.replace_extension(".ppm");
    std::ofstream(ppm, std::ios::binary) << "P6\n" << sw << " " << sh << "\n255\n" << pixels;
    const auto made =
        media_tools::run({"ffmpeg", "-v", "error", "-y", "-i", ppm.string(), path.string()});
    EXPECT_EQ(made.exit_code, 0) << made.err;
    fs::remove(ppm);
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
    // Longer than the clips: some scenes play more of the picture under them.
    const auto a_file = clip_file("cat_a", "testsrc2=s=320x180:r=25:d=12");
    const auto b_file = clip_file("cat_b", "testsrc=s=320x180:r=25:d=12");
    const auto ma = add_media(project, a_file.string(), 320, 180, ms(12000));
    const auto mb = add_media(project, b_file.string(), 320, 180, ms(12000));
    clip_a = add_video(project, ma, clip::TrackKind::Screen, 0, ms(0), kCut).id;
    add_video(project, mb, clip::TrackKind::Screen, 0, kCut, ms(2000)).source_in = ms(1000);
  }
  // Made once a run: every case reads the same two files.
  static fs::path clip_file(const std::string& name, const std::string& source) {
    return qm_test::made_once::program_output(QM_TEST_WORK_DIR, name + ".mkv",
                                              {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                               source, "-vf", "format=yuv420p", "-c:v", "ffv1"});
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
  void check_entries(bool (*take)(const presets::PresetEntry&), const std::string& sheet_tag);
  fs::path dir;
  std::unique_ptr<FrameRenderer> renderer;
  Project project;
  qm_core::ClipId clip_a;
};

bool on_a_cut(const presets::PresetEntry& e) {
  return e.where_ == "cut" || e.where_ == "cut_centre";
}

// Entries this project can't show: their own refusal or what draws them lies outside the frame
// renderer. Each is named with why.
std::optional<std::string> not_drawn_here(const presets::PresetEntry& e) {
  if (std::holds_alternative<presets::how::Code>(e.how))
    return "a code layer is drawn by the window's web view";
  return std::nullopt;
}
// The refusal an entry may give on this project, which has no person cut-out (that needs the
// on-device model) and no screen recording's pointer track.
bool refused_for_what_it_needs(const presets::PresetEntry& e, const std::string& message) {
  if (e.tab == "effects" && e.section == "presenter")
    return message.starts_with("this effect needs the person cut out");
  return e.id == "effects.focus.follow_click" && message.starts_with("Follow needs a recording");
}

// The items drawn from the recipe layout catalogues (board scenes, comments, audio cards, small
// elements, before-and-after boards): checked in a test of their own, beside the rest.
bool layout_design(const presets::PresetEntry& e) {
  for (const char* prefix : {"graphic.saas.", "graphic.comment.", "graphic.audio.",
                             "graphic.element.", "graphic.before_after."})
    if (e.id.starts_with(prefix)) return true;
  return false;
}

// Layer items act on clip A from 0.2 s; items that add layers go in at 1 s over clip A; cut
// items find the cut at 2 s. Each is drawn at two times and must differ at one of them: a
// layer item near the clip's start and near its end (entrances, exits), a new layer a third
// and two thirds into its own length, a cut item at the cut and a little after. The sheets are
// named after `sheet_tag` and the section.
void CatalogueFrames::check_entries(bool (*take)(const presets::PresetEntry&),
                                    const std::string& sheet_tag) {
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
    if (!take(e)) continue;
    SCOPED_TRACE(e.id);
    const std::string section = e.tab + "_" + e.section;
    if (!sheets.contains(section)) order.push_back(section);
    ContactSheet& sheet = sheets[section];
    qm_core::edit::Document doc(project);
    PresetApply args;
    args.preset_id = e.id;
    std::array<Time, 3> at{};
    if (on_a_cut(e)) {
      args.start = kCut;
      at = {kCut, Time::from_us(kCut.us + 150'000), Time::from_us(kCut.us - 150'000)};
    } else if (e.where_ == "layer") {
      args.start = ms(200);
      args.target = clip_a;
      at = {ms(350), ms(1800), ms(1000)};
    } else {
      args.start = ms(1000);
      const double seconds = e.seconds > 0 ? e.seconds : 3.0;
      at = {Time::from_us(1'000'000 + std::int64_t(seconds * 1e6 / 3)),
            Time::from_us(1'000'000 + std::int64_t(seconds * 2e6 / 3)),
            Time::from_us(1'000'000 + std::int64_t(seconds * 1e6 / 8))};
    }
    const std::string before = qm_core::rec::to_text(doc.project());
    const std::size_t steps = doc.undo_steps().size();
    auto added = doc.apply(CommandCall(args));
    if (!added && refused_for_what_it_needs(e, added.error().message())) {
      sheet.add({});
      continue;
    }
    if (!added) {
      ADD_FAILURE() << e.id << ": " << added.error().message();
      sheet.add({});
      continue;
    }
    if (e.id == "look.none") {
      // It takes away a look the clip doesn't have: nothing changes, no step is kept.
      EXPECT_EQ(doc.undo_steps().size(), steps) << e.id;
      EXPECT_EQ(qm_core::rec::to_text(doc.project()), before) << e.id;
      sheet.add({});
      continue;
    }
    EXPECT_EQ(doc.undo_steps().size(), steps + 1) << e.id;
    if (not_drawn_here(e)) {
      sheet.add({});
    } else {
      // The first time that shows it; the later ones are drawn only when the earlier don't.
      const Frame first = rgba(doc.project(), at[0]);
      sheet.add(first);
      bool shows = difference(first, plain_at(at[0])) > 0.05;
      for (std::size_t i = 1; i < at.size() && !shows; ++i)
        shows = difference(rgba(doc.project(), at[i]), plain_at(at[i])) > 0.05;
      EXPECT_TRUE(shows) << e.id << " draws nothing new";
    }
    EXPECT_EQ(gpu_notes(), "") << e.id;
    ASSERT_TRUE(doc.undo()) << e.id;
    EXPECT_EQ(qm_core::rec::to_text(doc.project()), before) << e.id;
  }
  for (const std::string& section : order)
    sheets[section].write(dir / ("catalogue_" + sheet_tag + section + ".png"));
}

TEST_F(CatalogueFrames, EveryEntryAddsOnceAsOneStepAndDrawsSomethingNew) {
  check_entries([](const presets::PresetEntry& e) { return !layout_design(e); }, "");
}

TEST_F(CatalogueFrames, EveryLayoutDesignEntryAddsOnceAsOneStepAndDrawsSomethingNew) {
  check_entries(layout_design, "designs_");
}

// The board designs and small elements that no catalogue entry names (their entries are drawn
// by code pages now, or they were never entries) are still designs a recipe call draws: each adds
// as one step and draws a changed frame.
TEST_F(CatalogueFrames, EveryDesignNoEntryNamesDrawsThroughItsRecipe) {
  namespace lo = qm_core::catalog::layouts;
  namespace recipe = qm_core::commands::recipe;
  std::set<std::string> named;
  for (const presets::PresetEntry& e : presets::all())
    if (const auto* r = std::get_if<presets::how::Recipe>(&e.how); r && r->fixed)
      for (const char* key : {"design", "style"})
        if (auto it = r->fixed->find(key); it != r->fixed->end() && it->second.get().is_string())
          named.insert(r->recipe + " " + it->second.get().get<std::string>());
  struct Unnamed {
    recipe::Recipe recipe;
    std::string style, design;
  };
  std::vector<Unnamed> unnamed;
  for (const auto& [id, _] : lo::board_designs())
    if (!named.contains("saas_scene " + id))
      unnamed.push_back({recipe::Recipe::saas_scene, "board", id});
  for (const auto& [id, _] : lo::ticker_styles())
    if (!named.contains("small_element " + id))
      unnamed.push_back({recipe::Recipe::small_element, id, ""});
  std::sort(unnamed.begin(), unnamed.end(), [](const Unnamed& a, const Unnamed& b) {
    return std::tie(a.style, a.design) < std::tie(b.style, b.design);
  });
  ASSERT_FALSE(unnamed.empty()) << "the code pages took the place of some designs' entries";
  ContactSheet sheet;
  for (const Unnamed& u : unnamed) {
    SCOPED_TRACE(u.style + " " + u.design);
    qm_core::edit::Document doc(project);
    recipe::RecipeAdd args;
    args.recipe = u.recipe;
    args.start = ms(1000);
    args.options["style"] = qm_core::rec::JsonValue(u.style);
    if (!u.design.empty()) args.options["design"] = qm_core::rec::JsonValue(u.design);
    const std::size_t steps = doc.undo_steps().size();
    auto added = doc.apply(CommandCall(args));
    ASSERT_TRUE(added) << added.error().message();
    EXPECT_EQ(doc.undo_steps().size(), steps + 1);
    // A third and two thirds into its 4 s, then early on.
    bool shows = false;
    const std::array<Time, 3> at{ms(2300), ms(3600), ms(1500)};
    for (std::size_t i = 0; i < at.size() && !shows; ++i) {
      const Frame f = rgba(doc.project(), at[i]);
      if (i == 0) sheet.add(f);
      shows = difference(f, rgba(project, at[i])) > 0.05;
    }
    EXPECT_TRUE(shows) << "draws nothing new";
    EXPECT_EQ(gpu_notes(), "");
  }
  sheet.write(dir / "catalogue_designs_without_entries.png");
}

}  // namespace
