// The effect pass on lavapipe over one ffmpeg testsrc2 frame shown as a full-frame video:
// filters and blend modes against ffmpeg's own filters applied to the plain frame, pixelation,
// grain and film looks by their rules, and the effect's opacity as a cross-fade.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>

#include "compositor/references.hpp"
#include "effects/effect_fixture.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/effects/effect_pass.hpp"

namespace qm_engine::effects {
namespace {

namespace ref = compositor::testing;
using namespace qm_engine::effects::testing;
using Frame = std::vector<std::uint8_t>;
constexpr std::uint32_t W = 640, H = 360;

class EffectRender : public gpu::testing::LavapipeTest {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    if (!ctx.device) return;
    dir = ref::work_dir();
    const auto nv12 = ref::ffmpeg_frame(dir, fmt::format("testsrc2=s={}x{}:r=25", W, H),
                                        "format=nv12", "frame.nv12");
    ASSERT_EQ(nv12.size(), std::size_t(W) * H * 3 / 2);
    auto c = compositor::Compositor::open(W, H);
    ASSERT_TRUE(c.has_value()) << c.error().text;
    comp = std::move(*c);
    const std::span<const std::uint8_t> bytes(nv12);
    comp->upload_video(compositor::PlaneTarget::video(0),
                       {bytes.first(std::size_t(W) * H), bytes.subspan(std::size_t(W) * H), W, H});
    plain = render(std::nullopt);
  }
  Frame render(std::optional<compositor::EffectLayer> effect) {
    compositor::Scene s;
    compositor::Camera c;
    c.frame = {0, 0, 1, 1};
    compositor::scene_push_video(s, c);
    if (effect) {
      s.effect_layers.push_back(std::move(*effect));
      s.order.push_back(std::uint8_t(compositor::SceneKind::EffectLayer));
    }
    comp->render(s);
    Frame out;
    EXPECT_TRUE(comp->read_rgba(out).has_value());
    return out;
  }
  Frame with(std::vector<eg::EffectGraphLayer> stack, float progress = 0.5f, float seconds = 0) {
    return render(on_video(clip_effect(std::move(stack)), progress, seconds));
  }
  // ffmpeg's filter graph run over the plain frame (a second input: a colour source of `color`).
  Frame ffmpeg_over_plain(const std::string& graph, const std::string& name,
                          const std::string& color = "") {
    const auto in = dir / "plain.rgba", out = dir / (name + ".rgba");
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(plain.data()),
                                              std::streamsize(plain.size()));
    std::vector<std::string> args{"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt",
                                  "rgba", "-s", fmt::format("{}x{}", W, H), "-i", in.string()};
    if (!color.empty()) {
      args.insert(args.end(), {"-f", "lavfi", "-i", fmt::format("color=c={}:s={}x{}", color, W, H)});
      args.insert(args.end(), {"-filter_complex", graph});
    } else {
      args.insert(args.end(), {"-vf", graph});
    }
    args.insert(args.end(), {"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgba", out.string()});
    EXPECT_TRUE(ref::run(args)) << graph;
    return ref::read_file(out);
  }
  std::filesystem::path dir;
  std::unique_ptr<compositor::Compositor> comp;
  Frame plain;
};

TEST_F(EffectRender, FiltersMatchFfmpegOverThePlainFrame) {
  namespace f = eg::filter;
  // Lengths are px at 1080: a third of that on this 360-line frame; blur sigma is half the radius.
  f::Color graded;
  graded.brightness = te::fixed(0.05f);
  graded.contrast = te::fixed(1.25f);
  graded.saturation = te::fixed(0.5f);
  f::Color inverted;
  inverted.invert = true;
  f::Levels levels{te::fixed(0.1f), te::fixed(0.9f), te::fixed(1.6f), false};
  // The colour filter's steps written out for geq: brightness and contrast per channel, then
  // each channel mixed with the BT.709 luma by the saturation.
  const std::string p = "((({c}(X,Y)/255+0.05)-0.5)*1.25+0.5)";
  auto ch = [&](const char* c) { return fmt::format(fmt::runtime(p), fmt::arg("c", c)); };
  const std::string luma = fmt::format("(0.2126*{}+0.7152*{}+0.0722*{})", ch("r"), ch("g"), ch("b"));
  auto sat = [&](const char* c) {
    return fmt::format("255*clip({}+({}-{})*0.5,0,1)", luma, ch(c), luma);
  };
  auto lv = [](const char* c) {
    return fmt::format("255*pow(clip(({}(X,Y)/255-0.1)/0.8,0,1),1/1.6)", c);
  };
  const struct {
    const char* what;
    eg::Filter filter;
    std::string graph;
    double min_db;
  } cases[] = {
      {"blur sigma 1.5", f::Blur{te::fixed(9)}, "gblur=sigma=1.5:steps=6", 35},
      {"blur sigma 4", f::Blur{te::fixed(24)}, "gblur=sigma=4:steps=6", 35},
      {"blur sigma 10, made at half size", f::Blur{te::fixed(60)}, "gblur=sigma=10:steps=6", 35},
      {"colour", graded, fmt::format("geq=r='{}':g='{}':b='{}':a=255", sat("r"), sat("g"), sat("b")), 35},
      {"invert", inverted, "negate", 35},
      {"levels", levels, fmt::format("geq=r='{}':g='{}':b='{}':a=255", lv("r"), lv("g"), lv("b")), 35},
      {"chroma split", f::Chroma{te::fixed(12), te::fixed(0)}, "rgbashift=rh=-4:bh=4:edge=smear", 35},
  };
  for (const auto& c : cases) {
    const Frame ours = with({picture({c.filter})});
    const Frame theirs = ffmpeg_over_plain(c.graph, c.what);
    const double db = ref::psnr(ours, theirs);
    EXPECT_GE(db, c.min_db) << c.what;
    RecordProperty(c.what, std::to_string(db));
  }
}

TEST_F(EffectRender, BlendModesMatchFfmpegsBlendOverAColour) {
  // The picture under a solid of one colour, laid with the mode: ffmpeg's blend filter with
  // the picture as its top input and the colour as the bottom one.
  const struct {
    eg::LayerBlend blend;
    const char* mode;
  } cases[] = {{eg::LayerBlend::multiply, "multiply"}, {eg::LayerBlend::screen, "screen"},
               {eg::LayerBlend::overlay, "overlay"},   {eg::LayerBlend::difference, "difference"},
               {eg::LayerBlend::darken, "darken"},     {eg::LayerBlend::lighten, "lighten"},
               {eg::LayerBlend::add, "addition"}};
  for (const auto& c : cases) {
    const Frame ours = with({picture(), solid("colour", "#4080C0", 1, c.blend)});
    const Frame theirs = ffmpeg_over_plain(
        fmt::format("[0:v]format=gbrp[a];[1:v]format=gbrp[b];[a][b]blend=all_mode={},format=rgba", c.mode),
        c.mode, "0x4080C0");
    const double db = ref::psnr(ours, theirs);
    EXPECT_GE(db, 35) << c.mode;
    RecordProperty(c.mode, std::to_string(db));
  }
}

TEST_F(EffectRender, PixelationMakesEvenBlocks) {
  // 24 px at 1080 is 8 px here: every 8 x 8 block holds one colour.
  const Frame ours = with({picture({eg::filter::Pixelate{te::fixed(24), te::fixed(1)}})});
  std::size_t uneven = 0;
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W; ++x) {
      const std::size_t at = (std::size_t(y) * W + x) * 4;
      const std::size_t first = (std::size_t(y / 8 * 8) * W + x / 8 * 8) * 4;
      for (int k = 0; k < 3; ++k) uneven += std::abs(int(ours[at + k]) - int(ours[first + k])) > 1;
    }
  EXPECT_EQ(uneven, 0u);
  EXPECT_LT(ref::psnr(ours, plain), 30);
}

TEST_F(EffectRender, GrainKeepsTheMeanAndStepsTwentyFourTimesASecond) {
  auto grain = [&](float seconds) {
    return with({picture({eg::filter::Grain{te::fixed(0.2f), te::fixed(1.5f)}})}, 0.5f, seconds);
  };
  const Frame a = grain(1.0f), same = grain(1.04f), next = grain(1.05f);
  EXPECT_EQ(a, same);
  EXPECT_NE(a, next);
  // Noise of amount 0.2 moves a channel by at most a tenth of full scale and keeps its mean.
  double mean_diff = 0;
  int largest = 0;
  for (std::size_t i = 0; i < a.size(); i += 4)
    for (int k = 0; k < 3; ++k) {
      const int d = int(a[i + k]) - int(plain[i + k]);
      mean_diff += d;
      // Channels held at 0 or 255 are clipped, so only look at ones with room to move.
      if (plain[i + k] > 30 && plain[i + k] < 225) largest = std::max(largest, std::abs(d));
    }
  mean_diff /= double(a.size() / 4 * 3);
  EXPECT_LT(std::abs(mean_diff), 1.0);
  EXPECT_LE(largest, 26);
  EXPECT_GT(largest, 8);
}

TEST_F(EffectRender, EveryFilmLookDrawsOverTheStack) {
  for (int look = 0; look <= int(te::EffectFilmLook::gate_leak); ++look) {
    eg::LayerKind::Film film;
    film.look = te::EffectFilmLook(look);
    film.progress = te::fixed(0.5f);
    film.amount = te::fixed(1);
    const Frame drawn = with({picture(), layer("film", film)});
    EXPECT_LT(ref::psnr(drawn, plain), 40) << "look " << look;
    // The same look at the same moment is the same picture.
    EXPECT_EQ(drawn, with({picture(), layer("film", film)})) << "look " << look;
  }
}

TEST_F(EffectRender, OpacityCrossFadesFromThePictureToTheEffect) {
  auto e = on_video(clip_effect({solid("white", "#FFFFFF")}));
  const Frame full = render(e);
  for (std::size_t i = 0; i < full.size(); ++i) ASSERT_EQ(full[i], 255) << i;
  e.opacity = 0.25f;
  const Frame quarter = render(e);
  // A quarter of the way from the picture to white.
  double worst = 0;
  for (std::size_t i = 0; i < quarter.size(); i += 4)
    for (int k = 0; k < 3; ++k)
      worst = std::max(worst, std::abs(double(quarter[i + k]) - (plain[i + k] * 0.75 + 255 * 0.25)));
  EXPECT_LE(worst, 1.5);
}

}  // namespace
}  // namespace qm_engine::effects
