// An effect's preview strip, on lavapipe: its frames across the effect's span side by side in
// one JPEG, read from the cache the second time, named anew for any change, and its sample
// pictures as ffmpeg reads them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "compositor/references.hpp"
#include "decode/media_tools.hpp"
#include "effects/effect_fixture.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/effect_preview/effect_preview.hpp"

namespace qm_engine::effect_preview {
namespace {

namespace fx = qm_engine::effects::testing;
namespace fs = std::filesystem;
namespace te = qm_core::model::transition_effect;
namespace eg = qm_core::model::effect_graph;
constexpr std::uint32_t W = 96, H = 54;

TEST(EffectPreviewWindow, HalfSpansAreCappedAndShortEffectsGetATenthOfASecond) {
  te::TransitionEffect t = *fx::clip_effect({fx::picture()});
  t.kind = qm_core::model::clip_effect::EffectKind::transition;
  const struct {
    qm_core::model::clip_effect::EffectKind kind;
    std::int64_t duration, half;
  } cases[] = {
      {qm_core::model::clip_effect::EffectKind::transition, 600000, 300000},
      {qm_core::model::clip_effect::EffectKind::transition, 5000000, 1500000},
      {qm_core::model::clip_effect::EffectKind::clip, 9000000, 3000000},
      {qm_core::model::clip_effect::EffectKind::clip, 99999, 50000},
  };
  for (const auto& c : cases) {
    t.kind = c.kind;
    t.duration = qm_core::Time{c.duration};
    EXPECT_EQ(half_span(t), c.half) << c.duration;
  }
}

class EffectPreviewStrip : public gpu::testing::LavapipeTest {};

TEST_F(EffectPreviewStrip, FramesSitSideBySideAndTheCacheServesTheSecondAsk) {
  if (!ctx.device) GTEST_SKIP();
  const fs::path dir = qm_test::media::work_dir();
  // A transition that shows the incoming picture alone: the strip is the incoming plate.
  te::TransitionEffect e =
      *fx::clip_effect({fx::layer("in", eg::LayerKind::Clip{te::EffectClip::incoming, {}})});
  e.kind = qm_core::model::clip_effect::EffectKind::transition;
  e.format = 2;
  e.duration = qm_core::Time{600000};

  auto strip = effect_preview(e, dir, W, H, 3);
  ASSERT_TRUE(strip.has_value()) << strip.error();
  const fs::path cached = preview_cache_path(e, dir, W, H, 3);
  ASSERT_TRUE(fs::exists(cached));
  EXPECT_TRUE(cached.filename().string().starts_with(e.id.to_string() + "-"));
  EXPECT_FALSE(fs::exists(fs::path(cached).replace_extension("part")));
  const auto probe = qm_test::media::ffprobe(cached, {"-show_streams"});
  EXPECT_EQ(probe["streams"][0]["width"], 3 * W);
  EXPECT_EQ(probe["streams"][0]["height"], H);

  // Each frame is the incoming plate, against ffmpeg's own scaling of the plate file.
  const auto got = qm_test::media::ffmpeg_raw(cached, "rgba");
  const auto plate = qm_test::media::ffmpeg_raw(dir / "plates" / "incoming.png", "rgba", {},
                                                {"-vf", "scale=96:54:flags=area"});
  ASSERT_EQ(plate.size(), std::size_t{W} * H * 4);
  for (std::uint32_t i = 0; i < 3; ++i) {
    std::vector<std::uint8_t> frame;
    for (std::uint32_t y = 0; y < H; ++y)
      frame.insert(frame.end(), got.begin() + std::ptrdiff_t((y * 3 * W + i * W) * 4),
                   got.begin() + std::ptrdiff_t((y * 3 * W + i * W + W) * 4));
    EXPECT_GE(compositor::testing::psnr(frame, plate), 24) << "frame " << i;
  }
  // The plates as ffmpeg reads them: the block's colour inside it, the ground's outside.
  const auto full = qm_test::media::ffmpeg_raw(dir / "plates" / "incoming.png", "rgb24");
  ASSERT_EQ(full.size(), std::size_t{960} * 540 * 3);
  auto at = [&](std::size_t x, std::size_t y) {
    return std::vector<int>{full[(y * 960 + x) * 3], full[(y * 960 + x) * 3 + 1],
                            full[(y * 960 + x) * 3 + 2]};
  };
  EXPECT_EQ(at(600, 200), (std::vector<int>{28, 24, 32}));
  EXPECT_EQ(at(10, 10), (std::vector<int>{196, 114, 72}));

  // The second ask reads the file: a file put in its place is what comes back.
  {
    std::ofstream(cached, std::ios::binary) << "cached";
  }
  auto again = effect_preview(e, dir, W, H, 3);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(std::string(again->begin(), again->end()), "cached");
  // Any change of the effect or the size names another file; no frames counts as one.
  auto renamed = e;
  renamed.name = "Other";
  EXPECT_NE(preview_cache_path(renamed, dir, W, H, 3), cached);
  EXPECT_NE(preview_cache_path(e, dir, W, H + 2, 3), cached);
  EXPECT_NE(preview_cache_path(e, dir, W, H, 4), cached);
  auto one = render_preview_strip(e, dir / "plates", W, H, 0);
  ASSERT_TRUE(one.has_value()) << one.error();
  const fs::path single = dir / "single.jpg";
  std::ofstream(single, std::ios::binary)
      .write(reinterpret_cast<const char*>(one->data()), std::streamsize(one->size()));
  EXPECT_EQ(qm_test::media::ffprobe(single, {"-show_streams"})["streams"][0]["width"], W);
}

}  // namespace
}  // namespace qm_engine::effect_preview
