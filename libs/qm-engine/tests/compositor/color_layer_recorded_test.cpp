// The colour-layer pass and the LUT texture cache on the recording device: uploads, reuse,
// eviction, slot limits and the uniform record.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "qm/engine/compositor/color_layer.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/compositor/lut_textures.hpp"
#include "qm/engine/gpu/recording.hpp"

namespace qm_engine::compositor {
namespace {

using namespace qm_engine::gpu;

// A half keeps 10 mantissa bits, so 1 + 2^-10 gives 0x3c01 while 1 + 2^-11 is cut back to 0x3c00
// instead of being rounded. 70000 lies beyond the largest finite half, 65504, and becomes
// infinity. -1e-6 is below the smallest normal half and is expected as zero with its sign kept,
// not as a subnormal.
TEST(HalfFloat, TruncatesAndSaturates) {
  const struct {
    float in;
    std::uint16_t out;
  } cases[] = {{1.0f, 0x3c00},          {0.5f, 0x3800},           {0.0f, 0x0000},
               {1.0009765625f, 0x3c01}, {1.00048828125f, 0x3c00}, {70000.0f, 0x7c00},
               {-1e-6f, 0x8000},        {-2.0f, 0xc000},          {INFINITY, 0x7c00}};
  for (const auto& c : cases) EXPECT_EQ(half_from_float(c.in), c.out) << c.in;
}

// The table is complete, n³ entries of three floats, so a refusal in a test can't come from its
// length. The flat 0.5 has an exact half, 0x3800, which the upload test looks for.
std::shared_ptr<const lut::LutTable> cube(std::uint32_t n) {
  auto t = std::make_shared<lut::LutTable>();
  t->size = n;
  t->values.assign(std::size_t(n) * n * n * 3, 0.5f);
  return t;
}

std::string fmt_key(int i) { return "key" + std::to_string(i); }

// The members are built in the order they are declared: luts takes a reference to dev and its
// loader writes to lookups, so both must stay above it. The loader also holds this, so a Cache has
// to stay where it was built.
struct Cache {
  RecordingDevice dev;
  int lookups = 0;
  LutTextures luts{dev, [this](std::string_view key) -> std::shared_ptr<const lut::LutTable> {
                     ++lookups;
                     // The key picks the outcome: a "no" prefix means no table, "big" a 33-point
                     // one, and other keys, "new" and "ninth" among them, a 2-point one.
                     return key.starts_with("no") ? nullptr : cube(key == "big" ? 33 : 2);
                   }};
  // The count runs over the whole call log since the device was made, so a test takes a baseline
  // first and compares differences.
  std::size_t lut_writes() const {
    std::size_t n = 0;
    for (const auto& call : dev.calls) n += call == "write_texture lut";
    return n;
  }
};

TEST(LutTextures, UploadsOncePerKeyAndFallsBackToThePlaceholder) {
  Cache c;
  const std::size_t placeholder_writes = c.lut_writes();
  c.luts.advance();
  EXPECT_TRUE(c.luts.ensure("a"));
  EXPECT_TRUE(c.luts.ensure("a"));
  // The second ensure is answered from the cache: one upload and one loader call serve both.
  EXPECT_EQ(c.lut_writes() - placeholder_writes, 1u);
  EXPECT_EQ(c.lookups, 1);
  EXPECT_NE(c.luts.group("a"), c.luts.placeholder());

  EXPECT_FALSE(c.luts.ensure("nothing"));
  EXPECT_EQ(c.luts.size(), 1u);
  EXPECT_EQ(c.luts.group("nothing"), c.luts.placeholder());
  EXPECT_EQ(c.luts.points("nothing"), 0u);

  // A 33-point table: 33³ texels of four halves.
  EXPECT_TRUE(c.luts.ensure("big"));
  // 33³ texels of 8 bytes are 287496 bytes.
  EXPECT_EQ(c.dev.texture_writes.back().data.size(), 33u * 33 * 33 * 8);
  EXPECT_EQ(c.luts.points("big"), 33u);
  std::uint16_t first[4];
  std::memcpy(first, c.dev.texture_writes.back().data.data(), sizeof first);
  // The table holds three floats per entry, so the fourth half is added on upload as 1.0 (0x3c00).
  EXPECT_EQ(first[0], 0x3800);
  EXPECT_EQ(first[3], 0x3c00);
}

TEST(LutTextures, EvictsOnlyTablesOlderThanThisFrame) {
  {
    Cache c;
    c.luts.advance();
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(c.luts.ensure(fmt_key(i)));
    // Eight tables are held and each was used in the current tick, so the ninth is added without
    // dropping one: the limit gives way to tables in use.
    EXPECT_TRUE(c.luts.ensure("ninth"));
    EXPECT_EQ(c.luts.size(), 9u) << "every table was used this frame";
  }
  {
    Cache c;
    for (int i = 0; i < 8; ++i) {
      // One key per tick gives each table a different age, with key0 the oldest.
      c.luts.advance();  // ticks 1 to 8
      ASSERT_TRUE(c.luts.ensure(fmt_key(i)));
    }
    c.luts.advance();  // tick 9
    EXPECT_TRUE(c.luts.ensure("new"));
    EXPECT_EQ(c.luts.size(), 8u);
    // The new table would make nine, so the one last used longest ago, key0 from tick 1, goes and
    // key1 from tick 2 stays.
    EXPECT_FALSE(c.luts.holds(fmt_key(0)));
    EXPECT_TRUE(c.luts.holds(fmt_key(1)));
  }
}

TEST(LutTextures, ShortTablesAreRefused) {
  RecordingDevice dev;
  LutTextures luts{dev, [](std::string_view) {
                     auto t = std::make_shared<lut::LutTable>();
                     // A size of 4 calls for 4³ × 3 = 192 values and only 10 are there, so the
                     // table must be refused before anything is cached.
                     t->size = 4;
                     t->values.assign(10, 1.0f);
                     return std::shared_ptr<const lut::LutTable>(t);
                   }};
  EXPECT_FALSE(luts.ensure("short"));
  EXPECT_EQ(luts.size(), 0u);
}

// The pass is created with the layout that luts owns, so dev and luts come first. The loader has
// no tables; tests hand the loaded table's size to prepare themselves.
struct Pass {
  RecordingDevice dev;
  LutTextures luts{dev, [](std::string_view) { return nullptr; }};
  std::unique_ptr<ColorLayerPass> pass;
  Pass() {
    auto p = ColorLayerPass::create(dev, TextureFormat::Rgba8Unorm, luts.layout());
    EXPECT_TRUE(p.has_value());
    if (p) pass = std::move(*p);
  }
  std::size_t mask_writes() const {
    std::size_t n = 0;
    for (const auto& call : dev.calls) n += call == "write_texture color layer masks";
    return n;
  }
  ColorLayerParams params(std::uint32_t slot) const {
    ColorLayerParams p;
    const auto& bytes = dev.object(dev.find("buffer", "color layer params")).contents;
    // Each slot's record starts at a multiple of 256 bytes, so slot 2 is read from byte 512.
    std::memcpy(&p, bytes.data() + slot * 256, sizeof p);
    return p;
  }
};

TEST(ColorLayerPass, MaskUploadsFollowTheKeyAndTheSize) {
  Pass p;
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(16 * 8, 200);
  draw_list::ColorLayer item;
  item.mask = draw_list::MaskBitmap{bytes, 5, 16, 8};
  const std::size_t base = p.mask_writes();  // the default mask's one white texel
  p.pass->prepare(0, item, 0, 0);
  p.pass->prepare(0, item, 0, 0);
  EXPECT_EQ(p.mask_writes(), base + 1u) << "the same key is not uploaded again";
  // The bytes are the same and only the key differs: the key alone decides, the contents aren't
  // compared.
  item.mask->key = 6;
  p.pass->prepare(0, item, 0, 0);
  EXPECT_EQ(p.mask_writes(), base + 2u);
  // Another size with the same key: a new texture, filled.
  item.mask = draw_list::MaskBitmap{bytes, 6, 8, 8};
  p.pass->prepare(0, item, 0, 0);
  EXPECT_EQ(p.mask_writes(), base + 3u);
  ASSERT_NE(p.pass->mask(0), nullptr);
  EXPECT_EQ(p.pass->mask(0)->width, 8u);
  // A fresh slot is filled even when the bitmap's key is 0.
  item.mask->key = 0;
  p.pass->prepare(1, item, 0, 0);
  EXPECT_EQ(p.mask_writes(), base + 4u);
  // lut.w tells the shader's record whether a mask applies: 1 here, 0 for the refused bitmap
  // below.
  EXPECT_EQ(p.params(1).lut.w, 1.0f);
  // Too few bytes: unmasked, nothing uploaded.
  item.mask = draw_list::MaskBitmap{bytes, 9, 64, 64};
  p.pass->prepare(2, item, 0, 0);
  EXPECT_EQ(p.mask_writes(), base + 4u);
  // 64 x 64 needs 4096 bytes and the vector has 128.
  EXPECT_EQ(p.params(2).lut.w, 0.0f);
  p.pass->prepare(16, item, 0, 0);  // past the last slot: ignored
}

TEST(ColorLayerPass, UniformRecordOfGradesAndFilmLooks) {
  Pass p;
  draw_list::ColorLayer grade;
  grade.grade = {0.1f, 0.2f, 0.3f, 0.4f};
  grade.vignette = 0.5f;
  grade.faded_blacks = 0.25f;
  grade.split_tone = 0.75f;
  grade.lut_points = 1;  // below 2: used as 2
  grade.strength = 0.6f;
  grade.grain = {0.5f, 2, 40, 1};
  grade.key = std::array<draw_list::Vec4, 3>{
      draw_list::Vec4{1, 2, 3, 4}, draw_list::Vec4{5, 6, 7, 8}, draw_list::Vec4{9, 10, 11, 1}};
  p.pass->prepare(0, grade, 0.8f, 0);
  const auto a = p.params(0);
  EXPECT_EQ(a.grade, (draw_list::Vec4{0.1f, 0.2f, 0.3f, 0.4f}));
  // The vignette, faded blacks and split tone share one vector, in that order.
  EXPECT_EQ(a.fx, (draw_list::Vec4{0.5f, 0.25f, 0.75f, 0}));
  // In order: the LUT amount passed to prepare, the table size raised from 1 to 2, the strength,
  // and no mask.
  EXPECT_EQ(a.lut, (draw_list::Vec4{0.8f, 2, 0.6f, 0}));
  // A negative first number marks a layer without a film look.
  EXPECT_EQ(a.film, (draw_list::Vec4{-1, 0, 0, 0}));
  EXPECT_EQ(a.grain, (draw_list::Vec4{0.5f, 2, 40, 1}));
  EXPECT_EQ(a.key2, (draw_list::Vec4{9, 10, 11, 1}));
  // The loaded table's size wins over the item's.
  p.pass->prepare(1, grade, 1, 17);
  EXPECT_EQ(p.params(1).lut.y, 17.0f);

  draw_list::ColorLayer film = grade;
  // The film layer starts as a copy of the grade, so the empty grain and key checked below show
  // that a film record leaves them out.
  film.film = draw_list::FilmLook{33, 1, 0.5f, 2, 0.7f};
  p.pass->prepare(2, film, 0, 0);
  const auto f = p.params(2);
  EXPECT_EQ(f.film, (draw_list::Vec4{33, 1, 0.5f, 2}));
  // The look has five numbers; the fifth doesn't fit in film and goes to film2.
  EXPECT_EQ(f.film2, (draw_list::Vec4{0.7f, 0, 0, 0}));
  EXPECT_EQ(f.grain, draw_list::Vec4{});
  EXPECT_EQ(f.key0, draw_list::Vec4{});
}

TEST(ColorLayerPass, CompositorDrawsSixteenLayersAtMostFilmLooksThroughTheFilmPipeline) {
  auto dev = std::make_shared<RecordingDevice>();
  auto comp = Compositor::create(GpuContext{dev}, 32, 32, TextureFormat::Rgba8Unorm);
  ASSERT_TRUE(comp.has_value());
  draw_list::Scene s;
  // Two layers more than the 16 slots, so two must go undrawn; layer 3 takes the film pipeline.
  for (int i = 0; i < 18; ++i) {
    draw_list::ColorLayer l;
    if (i == 3) l.film = draw_list::FilmLook{32, 0, 0, 0, 1};
    s.color_layers.push_back(l);
    s.order.push_back(std::uint8_t(draw_list::SceneKind::ColorLayer));
  }
  (*comp)->render(s);
  int draws = 0, film_draws = 0, copies = 0;
  // A draw command doesn't name its pipeline, so the label of the last one set is carried along to
  // sort the draws.
  std::string pipeline;
  for (const auto& c : dev->submissions.back().commands) {
    if (const auto* sp = std::get_if<cmd::SetPipeline>(&c)) pipeline = dev->label(sp->pipeline.id);
    if (std::holds_alternative<cmd::Draw>(c) && pipeline == "color_fs") ++draws;
    if (std::holds_alternative<cmd::Draw>(c) && pipeline == "film_fs") ++film_draws;
    if (std::holds_alternative<cmd::CopyTextureToTexture>(c)) ++copies;
  }
  EXPECT_EQ(draws, 15);
  EXPECT_EQ(film_draws, 1);
  // One copy for each drawn layer, 15 grades and one film look, and none for the two left out.
  EXPECT_EQ(copies, 16);
}

}  // namespace
}  // namespace qm_engine::compositor
