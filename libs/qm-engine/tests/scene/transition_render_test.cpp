// Every transition look drawn on lavapipe at its start, middle and end: the ends must be the
// plain cut's frames (the outgoing clip, then the incoming one) and the middle neither.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "compositor/references.hpp"
#include "decode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/scene/frame_media.hpp"
#include "qm/engine/scene/transition_scene.hpp"
#include "scene/project_fixture.hpp"
#include "scene/transition_hit.hpp"

namespace qm_engine::transitions {
namespace transition_render_test {

using namespace qm_engine::scene::testing;
namespace fs = std::filesystem;
using clip::TransitionKind;
// The same size as the footage generated below.
constexpr std::uint32_t W = 640, H = 360;

// Writes a test pattern as a lossless ffv1 file, so the encoding adds no error of its own to the
// picture comparisons. The name must differ for each source within a directory, since it alone
// decides the path.
fs::path footage(const fs::path& dir, const std::string& name, const std::string& source) {
  const auto path = dir / (name + ".mkv");
  qm_test::media::ffmpeg({"-f", "lavfi", "-i", source, "-vf", "format=yuv420p", "-c:v", "ffv1",
                          "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
                          "bt709", path.string()});
  return path;
}

// Looks [first, last] per case, so the cases run side by side.
class TransitionRender : public gpu::testing::LavapipeTest,
                         public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    // Without a device the compositor stays null, so nothing below may be drawn.
    if (!ctx.device) return;
    auto c = compositor::Compositor::open(W, H);
    ASSERT_TRUE(c.has_value()) << c.error().text;
    comp = std::move(*c);
    dir = qm_test::media::work_dir();
  }
  std::vector<std::uint8_t> draw(const scene::FrameScene& frame) {
    // The frame's media has to reach the compositor before rendering. The decoder pool is shared
    // by all draws of a test.
    scene::load_frame_media(frame, pool, *comp);
    comp->render_with_camera(frame.framed_camera, frame.scene);
    std::vector<std::uint8_t> rgba;
    // EXPECT rather than ASSERT, because a googletest ASSERT can only return from a void function.
    EXPECT_TRUE(comp->read_rgba(rgba).has_value());
    return rgba;
  }
  // Two clips cut at 2 s; both files run a second past the cut's edges, so the handles have
  // footage. A transition of 1 s runs from `start` to `end`.
  Project cut_project() {
    const auto a_file = footage(dir, "a", "testsrc2=s=640x360:r=25:d=3");
    const auto b_file = footage(dir, "b", "testsrc=s=640x360:r=25:d=3");
    Project p = qm_core::model::project::new_project("t");
    // Copies, not references: adding the second entry may move the first.
    const auto ma = add_media(p, a_file.string(), W, H, ms(3000));
    const auto mb = add_media(p, b_file.string(), W, H, ms(3000));
    add_video(p, ma, clip::TrackKind::Screen, 0, ms(0), ms(2000));
    auto& b = add_video(p, mb, clip::TrackKind::Screen, 0, ms(2000), ms(2000));
    // The in-point leaves footage for the handle before the cut: at 1.5 s on the timeline the
    // incoming clip is read at source 0.5 s. With an in-point of 0 that would be −0.5 s.
    b.source_in = ms(1000);
    // Kept as an index, which still fits after the project is returned or copied. It is set here,
    // so cut_project() must run before a test uses `incoming`.
    incoming = p.timeline.clips.size() - 1;
    return p;
  }
  // The window excludes 2.5 s, so `end` is the last microsecond in which the transition still
  // runs.
  const Time start = ms(1500), middle = ms(2000), end = Time::from_us(2500000 - 1);
  std::size_t incoming = 0;
  std::unique_ptr<compositor::Compositor> comp;
  decode::pool::DecoderPool pool;
  fs::path dir;
};

TEST_P(TransitionRender, StartsOnTheOutgoingAndEndsOnTheIncomingClip) {
  Project p = cut_project();
  // The plain frames are drawn while the project has no transition yet; they are the references
  // for every look in the loop.
  const auto plain_start = draw(scene::build_frame_scene(p, start, W, H));
  const auto plain_end = draw(scene::build_frame_scene(p, end, W, H));
  // If the two clips looked alike, matching the right one at each end would prove nothing.
  ASSERT_LT(compositor::testing::psnr(plain_start, plain_end), 20) << "the two clips differ";

  for (int k = GetParam().first; k <= GetParam().second; ++k) {
    clip::ClipTransition tr;
    tr.kind = TransitionKind(k);
    tr.duration = ms(1000);
    // Overwrites the look of the round before, so one project serves the whole range.
    p.timeline.clips[incoming].transition_in = tr;
    ASSERT_TRUE(transition_at(p, middle).running()) << k;
    const auto first = draw(scene_at(p, start, W, H));
    const auto mid_scene = scene_at(p, middle, W, H);
    const auto mid = draw(mid_scene);
    if (!mid_scene.scene.color_layers.empty()) {
      // The film look itself draws: the same moment without its layer is another picture.
      auto bare = mid_scene;
      // The draw order and the layer list are emptied together, otherwise the order would still
      // name a layer that is gone.
      std::erase(bare.scene.order, std::uint8_t(draw_list::SceneKind::ColorLayer));
      bare.scene.color_layers.clear();
      EXPECT_LT(compositor::testing::psnr(mid, draw(bare)), 45) << "look " << k << " film layer";
    }
    const auto last = draw(scene_at(p, end, W, H));
    // Closeness is measured in dB instead of asking for equal bytes: at `end` the progress is
    // 0.999999, not quite 1.
    const double db_start = compositor::testing::psnr(first, plain_start);
    const double db_end = compositor::testing::psnr(last, plain_end);
    EXPECT_GE(db_start, 40) << "look " << k << " start";
    EXPECT_GE(db_end, 40) << "look " << k << " end";
    // The middle has to differ from both plain frames, so a look that merely switches from one
    // clip to the other fails here.
    EXPECT_LT(compositor::testing::psnr(mid, plain_start), 35) << "look " << k << " middle";
    EXPECT_LT(compositor::testing::psnr(mid, plain_end), 35) << "look " << k << " middle";
    RecordProperty("look_" + std::to_string(k),
                   std::to_string(db_start) + " / " + std::to_string(db_end));
    if (TransitionKind(k) == TransitionKind::dip_black) {
      int brightest = 0;
      // Steps over whole RGBA pixels and leaves alpha out, which would otherwise count as
      // brightness.
      for (std::size_t i = 0; i < mid.size(); i += 4)
        brightest = std::max({brightest, int(mid[i]), int(mid[i + 1]), int(mid[i + 2])});
      EXPECT_LE(brightest, 1) << "dip to black at its middle";
    }
  }
}

// Its test is a TEST_F, which supplies no parameter, so the body must not call GetParam().
class EffectTransitionRender : public TransitionRender {};

TEST_F(EffectTransitionRender, AnEffectDrawsInsteadOfTheKindWithTheClipsVariant) {
  Project p = cut_project();
  const auto plain_start = draw(scene::build_frame_scene(p, start, W, H));
  const auto plain_end = draw(scene::build_frame_scene(p, end, W, H));

  // The outgoing picture (on top) fades out under a red flash that peaks at the cut; the
  // effect's variant turns the flash blue.
  namespace te = qm_core::model::transition_effect;
  te::TransitionEffect flash;
  flash.format = 1;
  flash.id = qm_core::EffectId::random();
  flash.name = "Flash";
  te::effect_layer_kind::Fill fill{"#FF0000", {}};
  // Each key is a position in the transition and a value. The fill is invisible at both ends and
  // solid at 0.5, which is why the centre pixel is checked for pure colour at the cut.
  fill.opacity.keys = {{0, 0, {}}, {0.5f, 1, {}}, {1, 0, {}}};
  te::effect_layer_kind::Clip fade;
  fade.clip = te::EffectClip::outgoing;
  // Full at the start, gone at the end: the outgoing picture first hides the incoming one and then
  // uncovers it.
  fade.opacity.keys = {{0, 1, {}}, {1, 0, {}}};
  te::EffectLayer fade_layer, fill_layer;
  fade_layer.kind = fade;
  fill_layer.kind = fill;
  // The first layer is the topmost. In the other order the outgoing picture, still half opaque at
  // the middle, would tint the flash.
  flash.layers = {fill_layer, fade_layer};
  // The variant replaces one value, found by its path in the effect. The 0 in the path is the
  // fill's place in the layer list, so reordering the layers means changing it too.
  flash.variants = {{"Blue", {{"/layers/0/color", nlohmann::json("#0000FF")}}}};
  p.effects.push_back(flash);
  clip::ClipTransition tr;
  tr.kind = TransitionKind::dip_white;  // what would draw without the effect
  tr.duration = ms(1000);
  // The clip refers to the effect by id only, so the effect must also be in the project's list, or
  // the cut would have no transition.
  tr.effect = flash.id;
  p.timeline.clips[incoming].transition_in = tr;
  ASSERT_TRUE(transition_at(p, middle).running());

  auto centre = [](const std::vector<std::uint8_t>& rgba) {
    // Byte offset of the centre pixel: (180 * 640 + 320) * 4 = 462080.
    const std::size_t at = (std::size_t(H / 2) * W + W / 2) * 4;
    return std::array<int, 3>{rgba[at], rgba[at + 1], rgba[at + 2]};
  };
  // Variant 0 is the effect as written, and 1 is the first entry of its variants list.
  for (const std::uint8_t variant : {0, 1}) {
    p.timeline.clips[incoming].transition_in->variant = variant;
    EXPECT_GE(compositor::testing::psnr(draw(scene_at(p, start, W, H)), plain_start), 40);
    EXPECT_GE(compositor::testing::psnr(draw(scene_at(p, end, W, H)), plain_end), 40);
    const auto mid = centre(draw(scene_at(p, middle, W, H)));
    const std::array<int, 3> want = variant ? std::array{0, 0, 255} : std::array{255, 0, 0};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(mid[c], want[c], 1) << "variant " << int(variant);
  }
}

// Every look but the speed ramp, which draws no picture of its own.
INSTANTIATE_TEST_SUITE_P(Looks, TransitionRender,
                         ::testing::Values(std::pair{0, 9}, std::pair{10, 19}, std::pair{20, 25},
                                           std::pair{26, 31},
                                           std::pair{32, int(TransitionKind::ink)}));

}  // namespace transition_render_test
}  // namespace qm_engine::transitions
