#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>

#include "compositor/references.hpp"
#include "compositor/sprite_pass.hpp"
#include "layers/sprite_support.hpp"
#include "qm/engine/gpu/context.hpp"
#include "qm/engine/gpu/recording.hpp"

namespace qm_engine::compositor {
namespace {

using gpu::RecordingDevice;
using layers::TextLayer;

using Pass = testing::RecordedTextPass;

draw_list::Sprite path_sprite(int n, float blend = 0) {
  TextLayer l;
  sprite::PathSprite p;
  p.path_data = "M0 0 L10 0 L10 10 Z";
  p.width = p.height = 8 + std::uint32_t(n);  // a distinct source per n
  p.box_size = {10, 10};
  p.fill_color = {255, 0, 0, 255};
  l.source = layers::PathSource{p};
  l.size = {20, 20};
  draw_list::Sprite s;
  s.blend = blend;
  s.layer = std::make_shared<const TextLayer>(l);
  return s;
}

TEST(SpriteTextures, OneTextureForOneSourceUsedTwice) {
  Pass p;
  TextLayer l;
  text::TextSpec spec;
  spec.text = "Same";
  spec.size = 20;
  l.source = layers::TextSource{spec};
  l.size = {200, 50};
  draw_list::Sprite s;
  s.layer = std::make_shared<const TextLayer>(l);
  const std::vector<draw_list::Sprite> sprites{s, s};
  const auto draws = p.pass->prepare(sprites);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_FALSE(draws[0].skip);
  EXPECT_FALSE(draws[1].skip);
  EXPECT_EQ(draws[0].key, draws[1].key);
  EXPECT_EQ(p.pass->textures_made(), 1u);
  p.pass->prepare(sprites);
  EXPECT_EQ(p.pass->textures_made(), 1u);
}

TEST(SpriteTextures, AFrameWithMoreSourcesThanTheCacheDrawsThemAll) {
  Pass p;
  std::vector<draw_list::Sprite> sprites;
  for (int i = 0; i < 200; ++i) sprites.push_back(path_sprite(i));
  const auto draws = p.pass->prepare(sprites);
  for (std::size_t i = 0; i < draws.size(); ++i) {
    ASSERT_FALSE(draws[i].skip) << i;
    gpu::CommandList list;
    p.pass->draw_layer(list, draws, i);
    EXPECT_EQ(list.commands.size(), 4u) << "layer " << i << " lost its texture";
  }
  EXPECT_EQ(p.pass->cached_textures(), 200u);
  // The next frame trims back to the cache size, dropping the least recently used.
  p.pass->prepare(std::vector<draw_list::Sprite>{path_sprite(500)});
  EXPECT_EQ(p.pass->cached_textures(), TextPass::kCacheSize);
}

TEST(SpriteTextures, ALayerPastTheInstanceBufferGrowsIt) {
  Pass p;
  std::vector<draw_list::Sprite> sprites(5000, path_sprite(0));
  const auto draws = p.pass->prepare(sprites);
  EXPECT_GE(p.pass->instance_capacity(), 5000u);
  EXPECT_TRUE(std::ranges::none_of(draws, [](const SpriteDraw& d) { return d.skip; }));
  EXPECT_EQ(draws.back().first, 4999u);
  ASSERT_FALSE(p.dev.buffer_writes.empty());
  EXPECT_EQ(p.dev.buffer_writes.back().data.size(), 5000u * sizeof(Placed));
}

TEST(SpriteTextures, CaptionsOfFiveThousandLettersAreDrawnWhole) {
  // Four captions animated letter by letter, each as long as a text may be: 6,400 pieces in one
  // frame, past the buffer's first size, all drawn.
  Pass p;
  text::TextSpec spec;
  for (int i = 0; i < 400; ++i) spec.text += "abcd ";
  spec.size = 8;
  spec.width = 2000;
  spec.unit = text::TextUnit::Character;
  TextLayer l;
  l.source = layers::TextSource{spec};
  l.size = {2000, 200};
  layers::WordAnimation w;
  w.timing = {5, 0, 0, 0.001f};
  w.start.unit = qm_core::model::clip::TextUnit::character;
  w.start.opacity = 1;
  w.easing = qm_core::model::animation::Easing{qm_core::model::animation::easing::Linear{}};
  l.words = w;
  draw_list::Sprite s;
  s.layer = std::make_shared<const TextLayer>(l);
  const auto draws = p.pass->prepare(std::vector<draw_list::Sprite>(4, s));
  ASSERT_EQ(draws.size(), 4u);
  std::size_t pieces = 0;
  for (const auto& d : draws) {
    ASSERT_FALSE(d.skip);
    EXPECT_EQ(d.count, 1600u);
    pieces += d.count;
  }
  EXPECT_GE(pieces, 5000u);
  EXPECT_GE(p.pass->instance_capacity(), pieces);
  ASSERT_FALSE(p.dev.buffer_writes.empty());
  EXPECT_EQ(p.dev.buffer_writes.back().data.size(), pieces * sizeof(Placed));
  gpu::CommandList list;
  for (std::size_t i = 0; i < draws.size(); ++i) p.pass->draw_layer(list, draws, i);
  EXPECT_FALSE(list.commands.empty());
}

TEST(SpriteTextures, AMissingPictureIsShownOnceTheFileAppears) {
  Pass p;
  const auto dir = testing::work_dir();
  const auto file = dir / "late.png";
  TextLayer l;
  l.source = layers::ImageSource{file.string(), 64};
  l.size = {64, 64};
  draw_list::Sprite s;
  s.layer = std::make_shared<const TextLayer>(l);
  const std::vector<draw_list::Sprite> sprites{s};
  EXPECT_TRUE(p.pass->prepare(sprites)[0].skip);
  EXPECT_TRUE(p.pass->prepare(sprites)[0].skip);
  ASSERT_TRUE(testing::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "color=c=red:s=32x32", "-frames:v", "1", file.string()}));
  EXPECT_FALSE(p.pass->prepare(sprites)[0].skip);
  // Replaced by a blue picture: the next frame shows it, not the red one kept before.
  ASSERT_TRUE(testing::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "color=c=blue:s=32x32", "-frames:v", "1", file.string()}));
  std::filesystem::last_write_time(
      file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
  const std::size_t writes = p.dev.texture_writes.size();
  EXPECT_FALSE(p.pass->prepare(sprites)[0].skip);
  ASSERT_GT(p.dev.texture_writes.size(), writes);
  const auto& upload = p.dev.texture_writes.back().data;
  ASSERT_GE(upload.size(), 4u);
  EXPECT_LT(std::to_integer<int>(upload[0]), 16);
  EXPECT_GT(std::to_integer<int>(upload[2]), 240);
}

// A drawing that changes every frame (a draw-on, a morph): a new path per frame, one size.
draw_list::Sprite moving_sprite(int frame, std::uint32_t size = 16) {
  TextLayer l;
  sprite::PathSprite p;
  p.path_data = "M0 0 L10 0 L" + std::to_string(frame) + " 10 Z";
  p.width = p.height = size;
  p.box_size = {10, 10};
  p.fill_color = {0, 128, 255, 255};
  p.animated = true;
  p.return_buffers = true;
  l.source = layers::PathSource{p};
  l.size = {20, 20};
  draw_list::Sprite s;
  s.layer = std::make_shared<const TextLayer>(l);
  return s;
}

// Distinct sprite textures that received pixels, and the pixels of the last upload.
std::set<std::uint32_t> sprite_textures_written(const gpu::RecordingDevice& dev) {
  std::set<std::uint32_t> ids;
  for (const auto& w : dev.texture_writes)
    if (dev.object(w.target).label == "sprite") ids.insert(w.target);
  return ids;
}

// Uploads into sprite textures (the pass also fills its own tables once, such as a LUT
// placeholder).
std::size_t sprite_uploads(const gpu::RecordingDevice& dev) {
  return static_cast<std::size_t>(std::ranges::count_if(
      dev.texture_writes, [&](const auto& w) { return dev.object(w.target).label == "sprite"; }));
}

bool drawn(const Pass& p, const std::vector<SpriteDraw>& draws, std::size_t i) {
  gpu::CommandList list;
  p.pass->draw_layer(list, draws, i);
  return list.commands.size() == 4;
}

TEST(SpriteTextures, ChangingDrawingsReuseSpareTextures) {
  Pass p;
  // Ten frames of one drawing changing at one size: the live texture and six spares, then
  // every further frame reuses a spare, and each frame uploads its own pixels.
  for (int f = 0; f < 10; ++f) {
    const auto draws = p.pass->prepare(std::vector<draw_list::Sprite>{moving_sprite(f)});
    ASSERT_TRUE(drawn(p, draws, 0)) << "frame " << f;
  }
  EXPECT_EQ(p.pass->textures_made(), 7u);
  EXPECT_EQ(sprite_textures_written(p.dev).size(), 7u);
  EXPECT_EQ(sprite_uploads(p.dev), 10u);
  EXPECT_LE(p.pass->cached_textures(), TextPass::kChangingKept + 1);
  const auto& last = p.dev.texture_writes.back();
  const auto expected =
      sprite::render_path_sprite(std::get<layers::PathSource>(moving_sprite(9).layer->source).path);
  ASSERT_TRUE(expected.has_value());
  EXPECT_TRUE(std::ranges::equal(last.data, std::as_bytes(std::span(expected->pixels))));

  // A spare is reused only at its own size.
  const std::size_t spares = p.pass->spare_textures();
  p.pass->prepare(std::vector<draw_list::Sprite>{moving_sprite(3, 24)});
  EXPECT_EQ(p.pass->textures_made(), 8u);
  EXPECT_EQ(p.pass->spare_textures(), spares + 1) << "the oldest 16 px drawing became a spare";

  // Still drawings never become spares: each new one is a texture of its own.
  Pass still;
  for (int f = 0; f < 10; ++f) still.pass->prepare(std::vector<draw_list::Sprite>{path_sprite(f)});
  EXPECT_EQ(still.pass->textures_made(), 10u);
  EXPECT_EQ(still.pass->spare_textures(), 0u);
}

TEST(SpriteTextures, ChangingDrawingsShownThisFrameStay) {
  Pass p;
  // More changing drawings in one frame than are kept: none is retired while it is drawn.
  std::vector<draw_list::Sprite> frame;
  for (int i = 0; i < 9; ++i) frame.push_back(moving_sprite(i));
  const auto draws = p.pass->prepare(frame);
  for (std::size_t i = 0; i < draws.size(); ++i) EXPECT_TRUE(drawn(p, draws, i)) << i;
  EXPECT_EQ(p.pass->spare_textures(), 0u);
  // The next frame shows one of them again and one new drawing (made before anything
  // retires): the four oldest not shown retire as spares, six stay.
  const auto next = p.pass->prepare(std::vector<draw_list::Sprite>{frame[8], moving_sprite(10)});
  EXPECT_TRUE(drawn(p, next, 0));
  EXPECT_TRUE(drawn(p, next, 1));
  EXPECT_EQ(p.pass->textures_made(), 10u);
  EXPECT_EQ(p.pass->spare_textures(), 4u);
  EXPECT_EQ(p.pass->cached_textures(), 6u);
}

TEST(SpritePass, BlendValuesPickPipelines) {
  Pass p;
  struct Row {
    float blend;
    std::optional<gpu::BlendComponent> color;  // none: the plain straight-alpha pipeline
  };
  const std::vector<Row> rows = {{0, std::nullopt},
                                 {2.6f, gpu::kBlendModeColors[2]},
                                 {5, gpu::kBlendModeColors[4]},
                                 {7, std::nullopt},
                                 {-1, std::nullopt},
                                 {NAN, std::nullopt},
                                 {1e30f, std::nullopt}};
  for (const Row& r : rows) {
    const auto draws = p.pass->prepare(std::vector<draw_list::Sprite>{path_sprite(0, r.blend)});
    gpu::CommandList list;
    p.pass->draw_layer(list, draws, 0);
    ASSERT_EQ(list.commands.size(), 4u);
    const auto pipeline = std::get<gpu::cmd::SetPipeline>(list.commands[0]).pipeline;
    const auto& desc = p.dev.object(pipeline.id).pipeline;
    if (r.color) {
      EXPECT_EQ(desc.blend->color, *r.color) << r.blend;
      EXPECT_EQ(desc.fragment_entry, r.blend == 5 ? "text_fs_darken" : "text_fs_pre");
    } else {
      EXPECT_EQ(desc.fragment_entry, "text_fs_lean") << r.blend;
    }
  }
}

// Texts and drawings without blur are drawn by the lean entry; a blurred shadow among a
// layer's instances needs the whole one.
TEST(SpritePass, OnlyLayersWithoutBlurTakeTheLeanEntry) {
  Pass p;
  draw_list::Sprite shadowed = path_sprite(1);
  TextLayer l = *shadowed.layer;
  l.drop_shadow = layers::DropShadow{};
  l.drop_shadow->color = {0, 0, 0, 0.5f};
  l.drop_shadow->blur = 4;
  shadowed.layer = std::make_shared<const TextLayer>(l);
  draw_list::Sprite sharp_shadow = shadowed;
  l.drop_shadow->blur = 0;
  sharp_shadow.layer = std::make_shared<const TextLayer>(l);
  const auto draws =
      p.pass->prepare(std::vector<draw_list::Sprite>{path_sprite(0), shadowed, sharp_shadow});
  const char* expected[] = {"text_fs_lean", "text_fs", "text_fs_lean"};
  for (std::size_t i = 0; i < 3; ++i) {
    gpu::CommandList list;
    p.pass->draw_layer(list, draws, i);
    ASSERT_EQ(list.commands.size(), 4u) << i;
    const auto pipeline = std::get<gpu::cmd::SetPipeline>(list.commands[0]).pipeline;
    EXPECT_EQ(p.dev.object(pipeline.id).pipeline.fragment_entry, expected[i]) << i;
  }
}

TEST(SpritePass, LayerPlacementTable) {
  auto picture = [](std::uint8_t fit, float w, float h) {
    TextLayer l;
    l.source = layers::ImageSource{"x.png", 100};
    l.fit = fit;
    l.position = {0, 0};
    l.size = {w, h};
    return l;
  };
  struct Row {
    const char* name;
    TextLayer layer;
    draw_list::Vec4 rect, uv;
  };
  // A 200 x 100 picture.
  const std::vector<Row> rows = {
      {"cover in a narrow box shows the middle columns",
       picture(0, 50, 100),
       {0, 0, 50, 100},
       {0.375f, 0, 0.625f, 1}},
      {"contain draws a smaller box of the picture's aspect",
       picture(1, 100, 100),
       {0, 25, 100, 50},
       {0, 0, 1, 1}},
      {"stretch fills the box", picture(2, 100, 100), {0, 0, 100, 100}, {0, 0, 1, 1}},
  };
  for (const Row& r : rows) {
    std::vector<Placed> out;
    place_layer(r.layer, 200, 100, 0, 0, out);
    ASSERT_EQ(out.size(), 1u) << r.name;
    EXPECT_EQ(out[0].rect, r.rect) << r.name;
    EXPECT_EQ(out[0].uv, r.uv) << r.name;
    EXPECT_EQ(out[0].misc.y, 1) << r.name;
  }
  TextLayer moving = picture(2, 10, 10);
  moving.motion = {0.4f, 0};
  moving.smear = 2;
  std::vector<Placed> out;
  place_layer(moving, 10, 10, 0, 0, out);
  EXPECT_EQ(out[0].params.z, 2);
  EXPECT_EQ(out[0].focus.w, 0);
  moving.motion = {3, 0};
  moving.smear = 0;
  out.clear();
  place_layer(moving, 10, 10, 0, 0, out);
  EXPECT_FLOAT_EQ(out[0].params.z, 1.5f);
  EXPECT_FLOAT_EQ(out[0].focus.w, 10);
  // A picture's shadow is the soft box of its rectangle, drawn first.
  moving.drop_shadow = layers::DropShadow{{0, 0, 0, 0.5f}, {4, 4}, 6};
  out.clear();
  place_layer(moving, 10, 10, 0, 0, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].misc.x, 6);
  EXPECT_EQ(out[0].misc.w, 1);
  EXPECT_EQ(out[0].rect.x, out[1].rect.x + 4);
}

}  // namespace
}  // namespace qm_engine::compositor
