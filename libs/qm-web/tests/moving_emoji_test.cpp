// The moving emoji player page over the program's moving artwork: one emoji of every motion
// drawn over one loop (the strips stay in the test output, "strips/emoji/<name>.png"), and
// contact sheets of every moving entry's picture ("strips/emoji/all-<n>.png").
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "png_frame.hpp"
#include "qm/core/catalog/code_catalog.hpp"
#include "qm/core/catalog/emoji.hpp"
#include "qm/core/catalog/emoji_artwork.hpp"
#include "qm/core/logic/code_layers.hpp"
#include "qm/web/capture_thread.hpp"

namespace qm_web {
namespace {

namespace fs = std::filesystem;
using Frame = std::vector<std::uint8_t>;

class Frames final : public FrameSink {
 public:
  Frames(std::shared_ptr<std::vector<Frame>> into, std::uint32_t w, std::uint32_t h)
      : into_(std::move(into)), w_(w), h_(h) {}
  std::expected<void, std::string> frame(std::span<const std::uint8_t> pixels,
                                         const PixelLayout& layout) override {
    into_->push_back(qm_engine::code::straight_rgba(pixels, layout, w_, h_));
    return {};
  }
  std::expected<void, std::string> finish() override { return {}; }

 private:
  std::shared_ptr<std::vector<Frame>> into_;
  std::uint32_t w_, h_;
};

std::vector<Frame> render(const std::string& html, const std::string& name, std::uint32_t w,
                          std::uint32_t h, std::uint32_t fps, std::uint32_t frames) {
  auto out = std::make_shared<std::vector<Frame>>();
  PageRender r;
  r.html = html;
  r.folder = fs::path(QM_TEST_WORK_DIR) / "emoji" / name;
  r.sink = std::make_unique<Frames>(out, w, h);
  r.width = w;
  r.height = h;
  r.fps = fps;
  r.frames = frames;
  auto done = capture_thread().render(std::move(r), 120);
  EXPECT_TRUE(done) << (done ? "" : done.error());
  return *out;
}

// Frames side by side over a mid grey, kept as a PNG in the test output.
void keep_strip(const std::vector<Frame>& frames, std::uint32_t w, std::uint32_t h,
                const std::string& name) {
  const fs::path strips = fs::path(QM_TEST_WORK_DIR) / "strips" / "emoji";
  const fs::path scratch = strips / ("." + name);
  fs::create_directories(scratch);
  const std::size_t n = frames.size();
  Frame strip(std::size_t(w) * n * h * 4);
  for (std::size_t f = 0; f < n; ++f)
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint8_t* s = frames[f].data() + (std::size_t(y) * w + x) * 4;
        std::uint8_t* d = strip.data() + (std::size_t(y) * w * n + f * w + x) * 4;
        for (int c = 0; c < 3; ++c) d[c] = std::uint8_t((s[c] * s[3] + 96 * (255 - s[3])) / 255);
        d[3] = 255;
      }
  auto wrote =
      write_png_frame(scratch, 0, strip, PixelLayout{std::size_t(w) * n * 4, true, false, false},
                      w * std::uint32_t(n), h);
  ASSERT_TRUE(wrote) << wrote.error();
  fs::rename(scratch / "00000.png", strips / (name + ".png"));
  fs::remove_all(scratch);
}

struct Look {
  std::size_t drawn = 0;   // pixels with any cover
  std::size_t colour = 0;  // opaque pixels of a clear hue (a grey or black stand-in glyph has none)
  double light = 0;  // mean brightness of the opaque pixels
};
Look look_at(const Frame& f, std::size_t from = 0, std::size_t to = SIZE_MAX, std::uint32_t w = 0,
             std::uint32_t x0 = 0, std::uint32_t x1 = 0) {
  Look l;
  std::size_t opaque = 0;
  for (std::size_t i = 0; i + 3 < f.size(); i += 4) {
    if (w) {
      const std::size_t px = i / 4, x = px % w, y = px / w;
      if (y < from || y >= to || x < x0 || x >= x1) continue;
    }
    if (f[i + 3] == 0) continue;
    ++l.drawn;
    if (f[i + 3] < 200) continue;
    ++opaque;
    const int hi = std::max({f[i], f[i + 1], f[i + 2]}), lo = std::min({f[i], f[i + 1], f[i + 2]});
    l.colour += hi > 40 && (hi - lo) * 4 > hi;
    l.light += (f[i] + f[i + 1] + f[i + 2]) / 3.0;
  }
  if (opaque) l.light /= double(opaque);
  return l;
}

std::string player_page(const std::map<std::string, std::string>& values) {
  const auto page = qm_core::catalog::code_page_template("emoji-player");
  EXPECT_TRUE(page);
  std::map<std::string, std::string> all;
  for (const auto& v : qm_core::catalog::code_preset_by_id("emoji-player")->vars)
    all[v.name] = v.default_value;
  for (const auto& [k, v] : values) all[k] = v;
  return qm_core::logic::build_code_page(qm_core::logic::builtin_code_library(), page ? *page : "",
                                         all, 2);
}

struct Case {
  const char* emoji;
  const char* tone;  // "" for none
  const char* motion;  // as the artwork names it; "" for an emoji without moving artwork
};

constexpr std::uint32_t kW = 96, kH = 96, kFps = 3,
                        kFrames = 7;  // 0 .. 2 s: one loop and its start again

class Motions : public ::testing::TestWithParam<Case> {};

TEST_P(Motions, MovesOverOneSeamlessLoop) {
  const Case c = GetParam();
  std::map<std::string, std::string> values{{"emoji", c.emoji}};
  if (*c.tone) values["tone"] = c.tone;
  const auto art = qm_core::catalog::emoji_animation_for(
      c.emoji, *c.tone ? qm_core::catalog::tone_from_name(c.tone) : std::nullopt);
  if (*c.motion) {
    ASSERT_TRUE(art);
    EXPECT_EQ(nlohmann::json::parse(*art).at("motion"), c.motion);
  } else {
    EXPECT_FALSE(art);
  }
  const std::string name = std::string(c.emoji) + (*c.tone ? std::string("-") + c.tone : "");
  const auto frames = render(player_page(values), name, kW, kH, kFps, kFrames);
  ASSERT_EQ(frames.size(), kFrames);
  keep_strip(frames, kW, kH, name);
  std::set<Frame> distinct;
  for (std::size_t i = 0; i < kFrames; ++i) {
    const Look l = look_at(frames[i]);
    // A slim picture (the guitar) covers about 1,000 of the 9,216 pixels, a round one far more.
    EXPECT_GT(l.drawn, 800u) << "frame " << i;
    // The picture is the colour emoji's, not a monochrome stand-in.
    EXPECT_GT(l.colour, 300u) << "frame " << i;
    if (i + 1 < kFrames) distinct.insert(frames[i]);
  }
  EXPECT_GE(distinct.size(), 3u) << "the emoji hardly moves over its loop";
  // The loop is 2 s long: its end meets its start, so a repeated loop shows no jump.
  EXPECT_EQ(frames[0], frames[kFrames - 1]);
}

// One emoji of every motion; a toned variant; one that has no moving artwork (a disc stands in).
const Case kFirst[] = {
    {"grinning-face", "", "face"}, {"red-heart", "", "beat"}, {"waving-hand", "dark", "wave"},
    {"person", "medium", "sway"},  {"dog", "", "hop"},        {"bird", "", "flap"},
    {"tropical-fish", "", "swim"}, {"banana", "", "wobble"}};
const Case kSecond[] = {{"bus", "", "drive"},           {"sun", "", "glow"},
                        {"basketball", "", "spin"},     {"party-popper", "", "pop"},
                        {"alarm-clock", "", "tick"},    {"guitar", "", "bob"},
                        {"rainbow-flag", "", "flutter"}};

std::string case_name(const ::testing::TestParamInfo<Case>& p) {
  std::string n =
      std::string(p.param.emoji) + (*p.param.tone ? std::string("_") + p.param.tone : "");
  std::replace(n.begin(), n.end(), '-', '_');
  return n;
}
INSTANTIATE_TEST_SUITE_P(First, Motions, ::testing::ValuesIn(kFirst), case_name);
INSTANTIATE_TEST_SUITE_P(Second, Motions, ::testing::ValuesIn(kSecond), case_name);

TEST(MovingEmoji, WithoutArtworkADiscStandsIn) {
  const auto frames = render(player_page({{"emoji", "man"}}), "no-artwork", kW, kH, kFps, 3);
  ASSERT_EQ(frames.size(), 3u);
  for (const Frame& f : frames) EXPECT_GT(look_at(f).drawn, 1500u);
  EXPECT_NE(frames[0], frames[1]);
}

TEST(MovingEmoji, TonesAndValuesChangeThePicture) {
  const auto plain = render(player_page({{"emoji", "waving-hand"}}), "hand", kW, kH, kFps, 1);
  const auto dark = render(player_page({{"emoji", "waving-hand"}, {"tone", "dark"}}), "hand-dark",
                           kW, kH, kFps, 1);
  const auto still = render(player_page({{"emoji", "waving-hand"}, {"motion", "0"}}), "hand-still",
                            kW, kH, kFps, 4);
  const auto turned =
      render(player_page({{"emoji", "waving-hand"}, {"motion", "0"}, {"turn", "90"}}),
             "hand-turned", kW, kH, kFps, 1);
  ASSERT_EQ(plain.size(), 1u);
  ASSERT_EQ(dark.size(), 1u);
  ASSERT_EQ(still.size(), 4u);
  ASSERT_EQ(turned.size(), 1u);
  EXPECT_GT(look_at(plain[0]).light, look_at(dark[0]).light + 30)
      << "the dark tone is drawn darker";
  for (std::size_t i = 1; i < still.size(); ++i)
    EXPECT_EQ(still[i], still[0]) << "motion 0 keeps it still";
  EXPECT_NE(turned[0], still[0]);
}

// Every moving entry has artwork; every eighth entry's picture is drawn in a grid, one cell each,
// 128 to a sheet (each picture is a drawing the page holds in memory): no cell is empty, and
// nearly all are in colour. The sheets stay in the test output ("strips/emoji/all-<n>.png").
TEST(MovingEmoji, EveryEntryHasAColourPicture) {
  std::vector<std::string> names, pictures;
  std::size_t entries = 0;
  const char* const tones[] = {"", "/light", "/medium_light", "/medium", "/medium_dark", "/dark"};
  for (const auto& entry : qm_core::catalog::emoji_catalogue().entries())
    for (const char* tone : tones) {
      if (!entry.moving || (*tone && !entry.tones)) continue;
      const auto art = qm_core::catalog::emoji_animation_text(entry.emoji.id + tone);
      ASSERT_TRUE(art) << entry.emoji.id << tone;
      if (entries++ % 8 != 0) continue;
      names.push_back(entry.emoji.id + tone);
      pictures.push_back(nlohmann::json::parse(*art).at("svg"));
    }
  ASSERT_GT(entries, 600u);
  constexpr std::uint32_t kCell = 28, kCols = 64, kRows = 2, kSheet = kCols * kRows;
  for (std::size_t from = 0; from < pictures.size(); from += kSheet) {
    const std::vector<std::string> part(
        pictures.begin() + from, pictures.begin() + std::min(pictures.size(), from + kSheet));
    const std::string html = "<script>const G = " + nlohmann::json(part).dump() + R"(;
const cv = document.createElement('canvas');
cv.width = innerWidth; cv.height = innerHeight;
cv.style.cssText = 'position:fixed;left:0;top:0;width:100vw;height:100vh';
document.body.appendChild(cv);
const shown = [];
window.qmFit = Promise.all(G.map((s, i) => new Promise((done) => {
  const im = new Image();
  im.onload = () => { shown[i] = im; done(); };
  im.onerror = () => done();
  im.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(s);
})));
window.qmSeek = () => {
  const g = cv.getContext('2d');
  g.clearRect(0, 0, cv.width, cv.height);
  shown.forEach((im, i) => im && g.drawImage(im, (i % 64) * 28 + 2, Math.floor(i / 64) * 28 + 2, 24, 24));
};
</script>)";
    const std::string sheet = "all-" + std::to_string(from / kSheet);
    const auto frames = render(html, sheet, kCell * kCols, kCell * kRows, 1, 1);
    ASSERT_EQ(frames.size(), 1u);
    keep_strip(frames, kCell * kCols, kCell * kRows, sheet);
    std::size_t coloured = 0;
    for (std::size_t i = 0; i < part.size(); ++i) {
      const std::uint32_t x = std::uint32_t(i % kCols) * kCell,
                          y = std::uint32_t(i / kCols) * kCell;
      const Look l = look_at(frames[0], y, y + kCell, kCell * kCols, x, x + kCell);
      EXPECT_GT(l.drawn, 60u) << names[from + i];
      coloured += l.colour > 20;
    }
    // A few emoji are grey by design (a skull, a panda, white flags).
    EXPECT_GT(coloured * 10, part.size() * 8) << sheet;
  }
}

}  // namespace
}  // namespace qm_web
