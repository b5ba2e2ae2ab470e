// Every built-in code preset, with its default values, drawn at six moments: each frame shows
// something, and the picture moves. The strips stay in the test output ("strips/<id>.png").
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "png_frame.hpp"
#include "qm/core/catalog/code_catalog.hpp"
#include "qm/core/logic/code_layers.hpp"
#include "qm/web/capture_thread.hpp"

namespace qm_web {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kW = 160, kH = 90, kFrames = 6;

// Turns each rendered frame into straight RGBA and appends it to a vector shared with the test.
// The sink itself is moved away with the render request, so the test reads the frames through its
// own pointer to that vector.
class StripSink final : public FrameSink {
 public:
  explicit StripSink(std::shared_ptr<std::vector<std::vector<std::uint8_t>>> into)
      : into_(std::move(into)) {}
  std::expected<void, std::string> frame(std::span<const std::uint8_t> pixels,
                                         const PixelLayout& layout) override {
    into_->push_back(qm_engine::code::straight_rgba(pixels, layout, kW, kH));
    return {};
  }
  std::expected<void, std::string> finish() override { return {}; }

 private:
  std::shared_ptr<std::vector<std::vector<std::uint8_t>>> into_;
};

// Counts pixels with any cover: starts at byte 3, the first alpha, and steps 4 bytes, so colour is
// ignored.
std::size_t drawn_pixels(const std::vector<std::uint8_t>& f) {
  std::size_t n = 0;
  for (std::size_t i = 3; i < f.size(); i += 4) n += f[i] > 0;
  return n;
}

// The presets are drawn one category to a test program, so that they draw side by side; a large
// category is shared among several ("text#1/3": its second of every three presets).
const std::vector<std::string> kSets = {
    "charts",    "text#0/3",  "text#1/3",    "text#2/3",    "promo#0/3",  "promo#1/3",
    "promo#2/3", "brand",     "cursors#0/2", "cursors#1/2", "scenes",     "3d#0/2",
    "3d#1/2",    "carousels", "emoji",       "mockups",     "transitions"};

struct Share {
  std::string category;
  std::size_t part = 0, parts = 1;
};
// Splits a set name at '#' and '/': "text#1/3" gives category "text", part 1 of 3. A name without
// '#' keeps the defaults, part 0 of 1, which takes the whole category.
Share share(const std::string& set) {
  const auto hash = set.find('#');
  if (hash == std::string::npos) return {set};
  const auto slash = set.find('/', hash);
  return {set.substr(0, hash), std::stoul(set.substr(hash + 1, slash - hash - 1)),
          std::stoul(set.substr(slash + 1))};
}

TEST(CodePresets, EveryPresetIsInACategoryThatIsDrawn) {
  const auto& presets = qm_core::catalog::code_presets();
  ASSERT_FALSE(presets.empty()) << "the catalogue carries its presets";
  for (const auto& preset : presets)
    EXPECT_TRUE(std::any_of(kSets.begin(), kSets.end(), [&](const std::string& set) {
      // Compares the category alone, so each part of a split category has to be listed in kSets
      // for all of its presets to be drawn.
      return share(set).category == preset.category;
    })) << preset.id;
}

class EveryPreset : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryPreset, DrawsAndMoves) {
  const fs::path strips = fs::path(QM_TEST_WORK_DIR) / "strips";
  fs::create_directories(strips);
  const auto& library = qm_core::logic::builtin_code_library();
  const Share mine = share(GetParam());
  std::size_t seen = 0;
  int drawn = 0;
  for (const auto& preset : qm_core::catalog::code_presets()) {
    // The counter advances only for presets of this category, because || stops at a mismatch. Part
    // 1 of 3 therefore draws the category's presets 1, 4, 7 and so on, counted from 0.
    if (preset.category != mine.category || seen++ % mine.parts != mine.part) continue;
    ++drawn;
    SCOPED_TRACE(preset.id);
    const auto page = qm_core::catalog::code_page_template(preset.id);
    ASSERT_TRUE(page) << "no page for the preset";
    std::map<std::string, std::string> values;
    for (const auto& v : preset.vars) values[v.name] = v.default_value;
    auto frames = std::make_shared<std::vector<std::vector<std::uint8_t>>>();
    PageRender r;
    r.html = qm_core::logic::build_code_page(library, *page, values, preset.duration_ms / 1000.0);
    r.folder = fs::path(QM_TEST_WORK_DIR) / "presets" / preset.id;
    r.sink = std::make_unique<StripSink>(frames);
    r.width = kW;
    r.height = kH;
    r.fps = 2;  // 0, 0.5, ... 2.5 s
    r.frames = kFrames;
    auto done = capture_thread().render(std::move(r), 120);
    ASSERT_TRUE(done) << done.error();
    // The comparisons and the strip below index all six frames, so a short render has to stop
    // here.
    ASSERT_EQ(frames->size(), kFrames);
    // Frame 0 isn't checked, so a preset may start from an empty picture.
    for (std::size_t i = 1; i < kFrames; ++i)
      EXPECT_GT(drawn_pixels((*frames)[i]), 100u) << "frame " << i << " is empty";
    EXPECT_NE((*frames)[1], (*frames)[2]) << "0.5 s and 1 s look the same";
    EXPECT_NE((*frames)[2], (*frames)[5]) << "1 s and 2.5 s look the same";
    // The strip: the six frames side by side over a mid grey, so light and dark drawings show.
    std::vector<std::uint8_t> strip(std::size_t(kW) * kFrames * kH * 4);
    for (std::size_t f = 0; f < kFrames; ++f)
      for (std::uint32_t y = 0; y < kH; ++y)
        for (std::uint32_t x = 0; x < kW; ++x) {
          // A source row is 160 pixels, a strip row 960. Pixel (5, 1) of frame 2 is read at 165
          // and written at 960 + 320 + 5 = 1285.
          const std::uint8_t* s = (*frames)[f].data() + (std::size_t(y) * kW + x) * 4;
          std::uint8_t* d = strip.data() + (std::size_t(y) * kW * kFrames + f * kW + x) * 4;
          // Blends straight alpha over grey 64: white at alpha 128 gives (255 * 128 + 64 * 127) /
          // 255 = 159.
          for (int c = 0; c < 3; ++c) d[c] = std::uint8_t((s[c] * s[3] + 64 * (255 - s[3])) / 255);
          d[3] = 255;
        }
    // The picture is first written as "00000.png" whatever the preset, so each share has its own
    // scratch folder; shares drawn side by side would otherwise overwrite each other's file.
    const fs::path scratch = strips / ("." + mine.category + std::to_string(mine.part));
    fs::create_directories(scratch);
    auto wrote = write_png_frame(scratch, 0, strip,
                                 PixelLayout{std::size_t(kW) * kFrames * 4, true, false, false},
                                 kW * kFrames, kH);
    ASSERT_TRUE(wrote) << wrote.error();
    // Moves the picture out before the loop's next preset writes the same name again.
    fs::rename(scratch / "00000.png", strips / (preset.id + ".png"));
  }
  // Fails for a share left with nothing to draw, such as a misspelt category or more parts than
  // presets.
  EXPECT_GT(drawn, 0) << "no preset of this category";
}

// Named "three" for "3d" (a test name can't start with a digit) and "text_1" for "text#1/3".
INSTANTIATE_TEST_SUITE_P(Category, EveryPreset, ::testing::ValuesIn(kSets),
                         [](const ::testing::TestParamInfo<std::string>& p) {
                           // The part is added only for split sets, which keeps the names of one
                           // category's shares distinct.
                           const Share s = share(p.param);
                           return (s.category == "3d" ? std::string("three") : s.category) +
                                  (s.parts > 1 ? "_" + std::to_string(s.part) : "");
                         });

}  // namespace
}  // namespace qm_web
