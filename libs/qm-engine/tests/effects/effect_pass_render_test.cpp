// The effect pass on lavapipe over one ffmpeg testsrc2 frame shown as a full-frame video:
// filters and blend modes against ffmpeg's own filters applied to the plain frame, pixelation,
// grain and film looks by their rules, and the effect's opacity as a cross-fade.

#include <gtest/gtest.h>

#include <cairo.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <span>
#include <vector>

#include "compositor/references.hpp"
#include "effects/effect_fixture.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/core/catalog/effect_library.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/effects/brush_tips.hpp"
#include "qm/engine/effects/effect_pass.hpp"
#include "qm/engine/effects/particle_model.hpp"

namespace qm_engine::effects {
namespace effect_pass_render_test {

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
    nv12_ = nv12;
    auto c = compositor::Compositor::open(W, H);
    ASSERT_TRUE(c.has_value()) << c.error().text;
    comp = std::move(*c);
    const std::span<const std::uint8_t> bytes(nv12);
    comp->upload_video(compositor::PlaneTarget::video(0),
                       {bytes.first(std::size_t(W) * H), bytes.subspan(std::size_t(W) * H), W, H});
    plain = render(std::nullopt);
  }
  Frame render(std::optional<draw_list::EffectLayer> effect) {
    draw_list::Scene s;
    draw_list::Camera c;
    c.frame = {0, 0, 1, 1};
    draw_list::scene_push_video(s, c);
    if (effect) {
      s.effect_layers.push_back(std::move(*effect));
      s.order.push_back(std::uint8_t(draw_list::SceneKind::EffectLayer));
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
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(plain.data()), std::streamsize(plain.size()));
    std::vector<std::string> args{"ffmpeg",   "-v",       "error", "-y", "-f",
                                  "rawvideo", "-pix_fmt", "rgba",  "-s", fmt::format("{}x{}", W, H),
                                  "-i",       in.string()};
    if (!color.empty()) {
      args.insert(args.end(),
                  {"-f", "lavfi", "-i", fmt::format("color=c={}:s={}x{}", color, W, H)});
      args.insert(args.end(), {"-filter_complex", graph});
    } else {
      args.insert(args.end(), {"-vf", graph});
    }
    args.insert(args.end(), {"-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgba", out.string()});
    EXPECT_TRUE(ref::run(args)) << graph;
    return ref::read_file(out);
  }
  // The colour under an effect that draws nothing.
  std::array<std::uint8_t, 3> background() {
    const Frame empty = with({});
    return {empty[0], empty[1], empty[2]};
  }
  std::filesystem::path dir;
  std::unique_ptr<compositor::Compositor> comp;
  Frame plain;
  std::vector<std::uint8_t> nv12_;  // the frame's planes
};

// A value driven by a control reads the control's value of the effect being drawn by its id:
// a solid whose opacity the control "fade" replaces covers the video fully at 1, not at all at
// 0, and half at 0.5; the second control multiplies its red. A value naming a control the clip
// effect lacks keeps its own number.
TEST_F(EffectRender, ControlsDriveTheValuesThatNameThem) {
  namespace ce = qm_core::model::clip_effect;
  auto layered = solid("veil", "#FFFFFF");
  layered.opacity = te::fixed(0.25f);
  layered.opacity.control = ce::ControlUse{"fade", ce::ControlMode::replace};
  te::TransitionEffect e = *clip_effect({picture(), layered});
  e.clip = ce::ClipEffectSettings{};
  e.clip->controls = {{"other", "Other"}, {"fade", "Fade"}};
  const auto effect = std::make_shared<const te::TransitionEffect>(std::move(e));
  auto drawn = [&](std::array<float, 8> controls) {
    auto pass = on_video(effect);
    pass.controls = controls;
    return render(std::move(pass));
  };
  Frame white(plain.size(), 255);
  EXPECT_GE(ref::psnr(drawn({1, 1, 1, 1, 1, 1, 1, 1}), white), 45) << "fade 1: all white";
  EXPECT_GE(ref::psnr(drawn({1, 0, 1, 1, 1, 1, 1, 1}), plain), 45) << "fade 0: the video";
  Frame half(plain.size());
  for (std::size_t i = 0; i < half.size(); ++i)
    half[i] = i % 4 == 3 ? 255 : std::uint8_t((plain[i] + 255 + 1) / 2);
  EXPECT_GE(ref::psnr(drawn({0, 0.5f, 1, 1, 1, 1, 1, 1}), half), 40) << "fade 0.5: half way";
  // Named by an id the effect's controls lack: the value's own quarter.
  auto unnamed = layered;
  unnamed.opacity.control = ce::ControlUse{"missing", ce::ControlMode::replace};
  Frame quarter(plain.size());
  for (std::size_t i = 0; i < quarter.size(); ++i)
    quarter[i] = i % 4 == 3 ? 255 : std::uint8_t(std::lround(plain[i] * 0.75 + 255 * 0.25));
  EXPECT_GE(ref::psnr(with({picture(), unnamed}), quarter), 40) << "no such control";
}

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
  const std::string luma =
      fmt::format("(0.2126*{}+0.7152*{}+0.0722*{})", ch("r"), ch("g"), ch("b"));
  auto sat = [&](const char* c) {
    return fmt::format("255*clip({}+({}-{})*0.5,0,1)", luma, ch(c), luma);
  };
  auto lv = [](const char* c) {
    return fmt::format("255*pow(clip(({}(X,Y)/255-0.1)/0.8,0,1),1/1.6)", c);
  };
  // The glow: the bright parts (faded in over 0.12 of luma above the threshold, 0.6) blurred
  // and added back.
  const std::string keep =
      "(st(0,clip(((0.2126*r(X,Y)+0.7152*g(X,Y)+0.0722*b(X,Y))/255-0.6)/"
      "0.12,0,1));ld(0)*ld(0)*(3-2*ld(0)))";
  auto glow = [&](float sigma) {
    return fmt::format(
        "split[a][b];[b]geq=r='r(X,Y)*{0}':g='g(X,Y)*{0}':b='b(X,Y)*{0}':a=255,"
        "gblur=sigma={1}:steps=6[g];[a][g]blend=all_mode=addition",
        keep, sigma);
  };
  auto glow_of = [](float radius) {
    return f::Glow{te::fixed(0.6f), te::fixed(radius), te::fixed(1), "#FFFFFF"};
  };
  const struct {
    const char* what;
    eg::Filter filter;
    std::string graph;
    double min_db;
  } cases[] = {
      {"glow sigma 1", glow_of(6), glow(1), 35},
      {"glow sigma 4, its bright parts made at half size", glow_of(24), glow(4), 35},
      {"glow sigma 10, blurred at an eighth of the size", glow_of(60), glow(10), 35},
      {"blur sigma 1.5", f::Blur{te::fixed(9)}, "gblur=sigma=1.5:steps=6", 35},
      {"blur sigma 4", f::Blur{te::fixed(24)}, "gblur=sigma=4:steps=6", 35},
      {"blur sigma 10, made at an eighth of the size", f::Blur{te::fixed(60)},
       "gblur=sigma=10:steps=6", 35},
      {"colour", graded,
       fmt::format("geq=r='{}':g='{}':b='{}':a=255", sat("r"), sat("g"), sat("b")), 35},
      {"invert", inverted, "negate", 35},
      {"levels", levels, fmt::format("geq=r='{}':g='{}':b='{}':a=255", lv("r"), lv("g"), lv("b")),
       35},
      {"chroma split", f::Chroma{te::fixed(12), te::fixed(0)}, "rgbashift=rh=-4:bh=4:edge=smear",
       35},
  };
  for (const auto& c : cases) {
    const Frame ours = with({picture({c.filter})});
    const Frame theirs = ffmpeg_over_plain(c.graph, c.what);
    const double db = ref::psnr(ours, theirs);
    EXPECT_GE(db, c.min_db) << c.what;
    RecordProperty(c.what, std::to_string(db));
  }
  // A glow after per-pixel filters and a blur takes its bright parts from what they make,
  // without their picture being drawn (at the blur's own small size when the glow's halvings
  // reach it): against the colour, then the blur, then the glow.
  const struct {
    const char* what;
    float blur, glow;
  } merged[] = {
      {"blur sigma 4, colour, glow sigma 4", 4, 4},
      {"blur sigma 6, colour, glow sigma 12, its bright parts made at the blur's quarter", 6, 12},
      {"blur sigma 10, colour, glow sigma 10, its bright parts made at the blur's eighth", 10, 10}};
  for (const auto& c : merged) {
    const Frame ours =
        with({picture({f::Blur{te::fixed(c.blur * 6)}, graded, glow_of(c.glow * 6)})});
    const Frame theirs =
        ffmpeg_over_plain(fmt::format("gblur=sigma={}:steps=6,geq=r='{}':g='{}':b='{}':a=255,{}",
                                      c.blur, sat("r"), sat("g"), sat("b"), glow(c.glow)),
                          c.what);
    const double db = ref::psnr(ours, theirs);
    EXPECT_GE(db, 35) << c.what;
    RecordProperty(c.what, std::to_string(db));
  }
}

// Footage an effect takes is resampled on the processor when it allows it, as a plain layer is:
// copied into the effect's picture when its colours are plain, fetched when graded. Either
// road shows what the GPU's own filtering of the planes shows, a box smaller than the frame
// with transparency around it, and a half-opaque layer (filtered on the GPU either way) too.
TEST_F(EffectRender, FootageAnEffectTakesLooksTheSameOnEitherRoad) {
  const struct {
    const char* what;
    draw_list::Vec4 frame, grade;
    float opacity;
  } cases[] = {
      {"plain, covering the frame", {0, 0, 1, 1}, {}, 1},
      {"plain, in a box with room around it", {0.2f, -0.1f, 0.5f, 0.6f}, {}, 1},
      {"graded", {0, 0, 1, 1}, {0.1f, 1.2f, 0.8f, 0}, 1},
      {"half opaque", {0, 0, 1, 1}, {}, 0.5f},
  };
  const std::span<const std::uint8_t> bytes(nv12_);
  auto draw = [&](const draw_list::Camera& c, bool copy) {
    comp->copy_footage = copy;
    comp->upload_video(compositor::PlaneTarget::video(0),
                       {bytes.first(std::size_t(W) * H), bytes.subspan(std::size_t(W) * H), W, H});
    draw_list::Scene s;
    draw_list::scene_push_video(s, c);
    s.effect_layers.push_back(on_video(clip_effect({picture({eg::filter::Blur{te::fixed(6)}})})));
    s.order.push_back(std::uint8_t(draw_list::SceneKind::EffectLayer));
    comp->render(s);
    Frame out;
    EXPECT_TRUE(comp->read_rgba(out).has_value());
    return out;
  };
  for (const auto& c : cases) {
    draw_list::Camera cam;
    cam.frame = c.frame;
    cam.grade = c.grade;
    cam.look.y = c.opacity;
    const Frame processor = draw(cam, true), gpu = draw(cam, false);
    const double db = ref::psnr(processor, gpu);
    EXPECT_GE(db, 45) << c.what;
    RecordProperty(c.what, std::to_string(db));
    EXPECT_LT(ref::psnr(processor, plain), 40) << c.what << ": the effect is drawn";
  }
  comp->copy_footage = true;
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
        fmt::format("[0:v]format=gbrp[a];[1:v]format=gbrp[b];[a][b]blend=all_mode={},format=rgba",
                    c.mode),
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
      worst =
          std::max(worst, std::abs(double(quarter[i + k]) - (plain[i + k] * 0.75 + 255 * 0.25)));
  EXPECT_LE(worst, 1.5);
}

// An author's `effect` around a body.
std::string effect_fn(const std::string& body) {
  return "fn effect(uv: vec2<f32>, p: f32) -> vec4<f32> {\n" + body + "\n}\n";
}

TEST_F(EffectRender, ShaderLayersMatchFfmpegOverThePlainFrame) {
  // The gain is keyed from 0 to 1 over the effect: 0.5 at its middle.
  te::Value gain;
  gain.keys = {{0, 0, {}}, {1, 1, {}}};
  eg::filter::Color contrast;
  contrast.contrast = te::fixed(1.25f);
  const std::string raised = "255*clip((({}(X,Y)/255)-0.5)*1.25+0.5,0,1)";
  auto raise = [&](const char* c) { return fmt::format(fmt::runtime(raised), c); };
  const auto invert =
      shader("invert", effect_fn("  let c = sample_under(uv);\n"
                                 "  return vec4<f32>(vec3<f32>(1.0) - c.rgb, c.a);"));
  const struct {
    const char* what;
    std::vector<eg::EffectGraphLayer> stack;
    std::string graph;
  } cases[] = {
      {"picture A at a keyed gain",
       {shader("gain", effect_fn("  return vec4<f32>(sample_a(uv).rgb * u.gain, 1.0);"),
               {{"gain", gain}})},
       "colorchannelmixer=rr=0.5:gg=0.5:bb=0.5"},
      {"picture A read mirrored",
       {shader("mirror", effect_fn("  return sample_a(vec2<f32>(1.0 - uv.x, uv.y));"))},
       "hflip"},
      {"the stack below inverted", {picture(), invert}, "negate"},
      {"the stack below, its contrast raised by a filter the shader works out itself, inverted",
       {picture({contrast}), invert},
       fmt::format("geq=r='{}':g='{}':b='{}':a=255,negate", raise("r"), raise("g"), raise("b"))},
  };
  for (const auto& c : cases) {
    const Frame ours = with(c.stack);
    const Frame theirs = ffmpeg_over_plain(c.graph, c.what);
    const double db = ref::psnr(ours, theirs);
    EXPECT_GE(db, 35) << c.what;
    RecordProperty(c.what, std::to_string(db));
  }
}

// A shader layer over a run of per-pixel filters works the run out where it reads the stack
// instead of reading the run's picture: the same frame as a layer that reads the stack twice
// (and so reads the picture), but for the picture's rounding to 8 bits.
TEST_F(EffectRender, ARunWorkedOutInTheShaderDrawsAsItsPicture) {
  namespace f = eg::filter;
  f::Color graded;
  graded.brightness = te::fixed(0.05f);
  graded.contrast = te::fixed(1.25f);
  graded.saturation = te::fixed(0.5f);
  graded.hue = te::fixed(40);
  graded.tint_amount = te::fixed(0.3f);
  graded.tint = "#FF8000";
  f::Color inverted;
  inverted.invert = true;
  const f::Levels gamma{te::fixed(0.1f), te::fixed(0.9f), te::fixed(1.6f), false};
  const f::Levels alpha{te::fixed(0.2f), te::fixed(1), te::fixed(0.7f), true};
  const f::Glow glow{te::fixed(0.4f), te::fixed(24), te::fixed(1), "#80C0FF"};
  const auto once = shader(
      "once", effect_fn("  let c = sample_under(uv);\n"
                        "  return vec4<f32>(c.rgb * (1.0 - length(uv - vec2<f32>(0.5))), c.a);"));
  const auto twice = shader(
      "twice", effect_fn("  let c = (sample_under(uv) + sample_under(uv)) * 0.5;\n"
                         "  return vec4<f32>(c.rgb * (1.0 - length(uv - vec2<f32>(0.5))), c.a);"));
  const struct {
    const char* what;
    std::vector<eg::Filter> filters;
    float opacity;
  } cases[] = {
      {"every part of the colour filter, then grain", {graded, f::Grain{}}, 1},
      {"inverted, then levels with a gamma, then levels of the alpha", {inverted, gamma, alpha}, 1},
      {"a blur left small, a colour, and a glow added back",
       {f::Blur{te::fixed(24)}, graded, glow},
       1},
      {"a colour and grain, and a glow added back over them", {graded, f::Grain{}, glow}, 1},
      {"a blur left small, a colour, grain and a glow added at the small size, kept over white for "
       "the grain",
       {f::Blur{te::fixed(60)}, graded, f::Grain{},
        f::Glow{te::fixed(0.4f), te::fixed(60), te::fixed(1), "#80C0FF"}},
       1},
      {"the same under a half-opaque shader",
       {f::Blur{te::fixed(60)}, graded, f::Grain{},
        f::Glow{te::fixed(0.4f), te::fixed(60), te::fixed(1), "#80C0FF"}},
       0.5f},
      {"a narrow blur at full size, then a colour: the blurred picture is read by the shader's "
       "pass",
       {f::Blur{te::fixed(3)}, graded},
       1},
      {"a colour under a half-opaque shader, which fades itself over the run it works out",
       {graded},
       0.5f},
  };
  for (const auto& c : cases) {
    auto faded = [&](eg::EffectGraphLayer layer) {
      layer.opacity = te::fixed(c.opacity);
      return layer;
    };
    const Frame worked = with({picture(c.filters), faded(once)}),
                read = with({picture(c.filters), faded(twice)});
    const double db = ref::psnr(worked, read);
    EXPECT_GE(db, 45) << c.what;
    RecordProperty(c.what, std::to_string(db));
  }
}

// A glow added at the size of the blur it follows, before the grain that comes first in the
// stack is laid over it at full size, keeps their sum over white for that grain: where the glow
// takes the picture past white the grain stays hidden, as it does when the glow is added over
// it; where there is no glow the grain shows, pixel by pixel. Drawn by the run's own pass and
// worked out by a shader over it.
TEST_F(EffectRender, AGrainBeforeAGlowStaysHiddenWhereTheGlowPassesWhite) {
  namespace f = eg::filter;
  const auto through = shader("through", effect_fn("  return sample_under(uv);"));
  for (const bool worked_out : {false, true}) {
    const char* road = worked_out ? "worked out by a shader" : "drawn by the run";
    // The frame made one flat grey of `white` / 2 (no contrast: 0.5, then levels up to white).
    auto drawn = [&](float white) {
      f::Color flat;
      flat.contrast = te::fixed(0);
      auto frame =
          picture({flat, f::Levels{te::fixed(0), te::fixed(white), te::fixed(1), false},
                   f::Blur{te::fixed(60)}, f::Grain{}, f::Glow{te::fixed(0.6f), te::fixed(60)}});
      std::vector<eg::EffectGraphLayer> stack{frame};
      if (worked_out) stack.push_back(through);
      return with(stack, 0.5f, 1);
    };
    // 0.88 is all bright parts: the glow doubles it.
    const Frame bright = drawn(0.57f);
    int grey = 0;
    for (std::size_t i = 0; i < bright.size(); ++i) grey += i % 4 != 3 && bright[i] != 255;
    EXPECT_EQ(grey, 0) << road << ": past white";
    // 0.25 is below the glow's threshold: the grain of 0.2 spreads it by up to 0.1 each way,
    // and neighbouring pixels differ.
    const Frame dark = drawn(2);
    int lo = 255, hi = 0, apart = 0;
    for (std::uint32_t y = 0; y < H; ++y)
      for (std::uint32_t x = 0; x < W; ++x) {
        const int v = dark[(std::size_t(y) * W + x) * 4];
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        if (x > 0) apart += v != dark[(std::size_t(y) * W + x - 1) * 4];
      }
    EXPECT_GE(lo, 0x40 - 27) << road;
    EXPECT_LE(hi, 0x40 + 27) << road;
    EXPECT_GT(hi - lo, 30) << road << ": the grain shows";
    EXPECT_GT(apart, int(W * H / 2)) << road << ": at full size";
  }
}

TEST_F(EffectRender, AWholePictureLaidFirstIsCopiedAsItWouldBeDrawn) {
  // Nudged by a hair, the picture is drawn through its transform instead of copied.
  auto nudged = picture();
  nudged.transform.x = te::fixed(1e-6f);
  const auto invert =
      shader("invert", effect_fn("  let c = sample_under(uv);\n"
                                 "  return vec4<f32>(vec3<f32>(1.0) - c.rgb, c.a);"));
  const struct {
    const char* what;
    std::vector<eg::EffectGraphLayer> copied, drawn;
  } cases[] = {
      {"the picture alone", {picture()}, {nudged}},
      {"a shader over the picture", {picture(), invert}, {nudged, invert}},
      {"a multiply layer over the picture",
       {picture(), solid("tint", "#808080", 1, eg::LayerBlend::multiply)},
       {nudged, solid("tint", "#808080", 1, eg::LayerBlend::multiply)}},
  };
  for (const auto& c : cases) {
    const Frame copied = with(c.copied), drawn = with(c.drawn);
    const double db = ref::psnr(copied, drawn);
    EXPECT_GE(db, 60) << c.what;
    RecordProperty(c.what, std::to_string(db));
  }
  EXPECT_GE(ref::psnr(with({picture()}), plain), 99) << "the picture alone is the plain frame";
}

TEST_F(EffectRender, ShaderLayersReadTheirTimeAndFailAlone) {
  // Seconds, progress, size and a parameter, as one flat colour: (0.25, 0.5, 0.75).
  const Frame timed = with({shader("time",
                                   effect_fn("  return vec4<f32>(fract(seconds()), progress(),\n"
                                             "      u.k * resolution().x / 640.0, 1.0);"),
                                   {{"k", te::fixed(0.75f)}})},
                           0.5f, 2.25f);
  int worst = 0;
  for (std::size_t i = 0; i < timed.size(); i += 4)
    for (int k = 0; k < 4; ++k)
      worst = std::max(worst,
                       std::abs(int(timed[i + k]) - std::array{64, 128, 191, 255}[std::size_t(k)]));
  EXPECT_LE(worst, 1);

  // A read far outside the picture gives its nearest texel, the bottom-left one.
  const Frame edge =
      with({shader("far", effect_fn("  return textureLoad(t0, vec2<i32>(-50, 100000), 0);"))});
  const std::size_t corner = std::size_t(H - 1) * W * 4;
  for (std::size_t i = 0; i < edge.size(); i += 4)
    for (int k = 0; k < 4; ++k)
      ASSERT_NEAR(int(edge[i + k]), int(plain[corner + std::size_t(k)]), 1) << i;

  // Code that does not build shows nothing; the layers around it draw as without it.
  const Frame without = with({picture(), solid("veil", "#204060", 0.5f)});
  const struct {
    const char* what;
    std::string code;
  } broken[] = {
      {"misspelt type", effect_fn("  let c: vec4<f33> = sample_a(uv);\n  return c;")},
      {"endless loop", effect_fn("  var s = 0.0;\n  for (var i = 0; i >= 0; i++) { s += 0.001; }\n"
                                 "  return vec4<f32>(s);")},
      {"no effect function", "fn main_colour() -> vec4<f32> { return vec4<f32>(1.0); }"},
  };
  for (const auto& b : broken)
    EXPECT_EQ(with({picture(), shader("bad", b.code), solid("veil", "#204060", 0.5f)}), without)
        << b.what;
}

// cairo's drawing at the frame size over the frame's own background (what shows where an
// effect draws nothing), as RGBA.
Frame cairo_frame(const std::function<void(cairo_t*)>& draw,
                  std::array<std::uint8_t, 3> under = {}) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(W), int(H));
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, under[0] / 255.0, under[1] / 255.0, under[2] / 255.0);
  cairo_paint(cr);
  draw(cr);
  cairo_surface_flush(surface);
  Frame out(std::size_t(W) * H * 4);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W; ++x) {
      std::uint32_t px;
      std::memcpy(&px, data + std::size_t(y) * std::size_t(stride) + x * 4, 4);
      std::uint8_t* o = &out[(std::size_t(y) * W + x) * 4];
      o[0] = std::uint8_t(px >> 16);
      o[1] = std::uint8_t(px >> 8);
      o[2] = std::uint8_t(px);
      o[3] = 255;
    }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return out;
}

eg::EffectGradientStop stop(float at, const char* color, float alpha = 1) {
  return {at, color, alpha};
}

void cairo_stop(cairo_pattern_t* p, double at, int rgb, double alpha = 1) {
  cairo_pattern_add_color_stop_rgba(p, at, ((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0,
                                    (rgb & 255) / 255.0, alpha);
}

TEST_F(EffectRender, GradientsMatchCairo) {
  using Shape = eg::GradientShape;
  auto gradient = [](Shape shape, std::array<float, 4> ends,
                     std::vector<eg::EffectGradientStop> stops, float offset = 0,
                     bool repeat = false) {
    eg::LayerKind::Gradient g;
    g.shape = shape;
    g.x0 = te::fixed(ends[0]);
    g.y0 = te::fixed(ends[1]);
    g.x1 = te::fixed(ends[2]);
    g.y1 = te::fixed(ends[3]);
    g.stops = std::move(stops);
    g.offset = te::fixed(offset);
    g.repeat = repeat;
    return layer("gradient", g);
  };
  const double w = W, h = H;
  const struct {
    const char* what;
    eg::EffectGraphLayer layer;
    std::function<cairo_pattern_t*()> pattern;
  } cases[] = {
      {"linear, three stops, slanted",
       gradient(Shape::linear, {0.1f, 0.2f, 0.9f, 0.8f},
                {stop(0, "#FF0000"), stop(0.3f, "#00FF00"), stop(1, "#0000FF")}),
       [&] {
         auto* p = cairo_pattern_create_linear(0.1 * w, 0.2 * h, 0.9 * w, 0.8 * h);
         cairo_stop(p, 0, 0xFF0000);
         cairo_stop(p, 0.3, 0x00FF00);
         cairo_stop(p, 1, 0x0000FF);
         return p;
       }},
      {"radial, half see-through",
       gradient(Shape::radial, {0.5f, 0.5f, 0.8f, 0.5f},
                {stop(0, "#FFFF00", 0.5f), stop(1, "#0080FF", 0.5f)}),
       [&] {
         auto* p = cairo_pattern_create_radial(0.5 * w, 0.5 * h, 0, 0.5 * w, 0.5 * h, 0.3 * w);
         cairo_stop(p, 0, 0xFFFF00, 0.5);
         cairo_stop(p, 1, 0x0080FF, 0.5);
         return p;
       }},
      {"linear, repeating from a quarter on",
       gradient(Shape::linear, {0.25f, 0, 0.5f, 0}, {stop(0, "#FFFFFF"), stop(1, "#202020")}, 0.25f,
                true),
       [&] {
         // Reading at t + 0.25 is the pattern moved back by a quarter of its length.
         auto* p = cairo_pattern_create_linear(0.25 * w - 0.0625 * w, 0, 0.5 * w - 0.0625 * w, 0);
         cairo_stop(p, 0, 0xFFFFFF);
         cairo_stop(p, 1, 0x202020);
         cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
         return p;
       }},
  };
  const auto under = background();
  for (const auto& c : cases) {
    const Frame ours = with({c.layer});
    const Frame theirs = cairo_frame(
        [&](cairo_t* cr) {
          cairo_pattern_t* p = c.pattern();
          cairo_set_source(cr, p);
          cairo_paint(cr);
          cairo_pattern_destroy(p);
        },
        under);
    const double db = ref::psnr(ours, theirs);
    EXPECT_GE(db, 35) << c.what;
    RecordProperty(c.what, std::to_string(db));
  }

  // Angular and diamond gradients, which cairo does not draw, at points worked out by hand: a
  // black-to-white ramp from the middle towards the right edge.
  const std::vector<eg::EffectGradientStop> ramp{stop(0, "#000000"), stop(1, "#FFFFFF")};
  const Frame angular = with({gradient(Shape::angular, {0.5f, 0.5f, 1, 0.5f}, ramp)});
  const Frame diamond = with({gradient(Shape::diamond, {0.5f, 0.5f, 1, 0.5f}, ramp)});
  auto green = [](const Frame& f, std::uint32_t x, std::uint32_t y) {
    return int(f[(std::size_t(y) * W + x) * 4 + 1]);
  };
  // A quarter turn clockwise on screen (y down) is a quarter of the way round.
  EXPECT_NEAR(green(angular, 320, 300), 64, 2);
  EXPECT_NEAR(green(angular, 100, 180), 128, 2);
  EXPECT_NEAR(green(angular, 320, 60), 191, 2);
  // |dx| + |dy| over the 320 px length.
  EXPECT_NEAR(green(diamond, 320 + 80, 180 + 80), 128, 2);
  EXPECT_NEAR(green(diamond, 320 - 40, 180 + 40), 64, 2);
}

TEST_F(EffectRender, ShapesMatchCairo) {
  using Kind = eg::EffectShapeKind;
  // Sizes are px at 1080: a third of that here.
  auto shape = [](Kind kind, float width, float height,
                  std::function<void(eg::LayerKind::Shape&)> more = {}) {
    eg::LayerKind::Shape s;
    s.shape = kind;
    s.width = te::fixed(width);
    s.height = te::fixed(height);
    s.fill = "#FF8000";
    if (more) more(s);
    return layer("shape", s);
  };
  const double cx = W / 2.0, cy = H / 2.0;
  auto polygon = [&](cairo_t* cr, int n, double r, double inner_r) {
    const double pi = std::numbers::pi;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * pi * i / n;
      if (i == 0)
        cairo_move_to(cr, cx + r * std::sin(a), cy - r * std::cos(a));
      else
        cairo_line_to(cr, cx + r * std::sin(a), cy - r * std::cos(a));
      if (inner_r > 0)
        cairo_line_to(cr, cx + inner_r * std::sin(a + pi / n), cy - inner_r * std::cos(a + pi / n));
    }
    cairo_close_path(cr);
  };
  // The star's inner corners: the star of n points is drawn with m = 2 + (1 - inner)(n - 2),
  // whose inner radius is r (cos(pi/n) - sin(pi/n) cot(pi/m)).
  const double pi = std::numbers::pi;
  const double star_m = 2 + (1 - 0.5) * (5 - 2);
  const double star_inner = 75 * (std::cos(pi / 5) - std::sin(pi / 5) / std::tan(pi / star_m));
  const struct {
    const char* what;
    eg::EffectGraphLayer layer;
    std::function<void(cairo_t*)> draw;
  } cases[] = {
      {"rectangle", shape(Kind::rect, 300, 150),
       [&](cairo_t* cr) {
         cairo_rectangle(cr, cx - 50, cy - 25, 100, 50);
         cairo_fill(cr);
       }},
      {"rounded rectangle",
       shape(Kind::rect, 450, 240, [](auto& s) { s.roundness = te::fixed(60); }),
       [&](cairo_t* cr) {
         const double x0 = cx - 75, y0 = cy - 40, x1 = cx + 75, y1 = cy + 40, r = 20;
         cairo_new_sub_path(cr);
         cairo_arc(cr, x1 - r, y0 + r, r, -pi / 2, 0);
         cairo_arc(cr, x1 - r, y1 - r, r, 0, pi / 2);
         cairo_arc(cr, x0 + r, y1 - r, r, pi / 2, pi);
         cairo_arc(cr, x0 + r, y0 + r, r, pi, 3 * pi / 2);
         cairo_close_path(cr);
         cairo_fill(cr);
       }},
      {"ellipse", shape(Kind::ellipse, 600, 300),
       [&](cairo_t* cr) {
         cairo_save(cr);
         cairo_translate(cr, cx, cy);
         cairo_scale(cr, 100, 50);
         cairo_arc(cr, 0, 0, 1, 0, 2 * pi);
         cairo_restore(cr);
         cairo_fill(cr);
       }},
      {"hexagon", shape(Kind::polygon, 450, 450, [](auto& s) { s.sides = 6; }),
       [&](cairo_t* cr) {
         polygon(cr, 6, 75, 0);
         cairo_fill(cr);
       }},
      {"five-point star",
       shape(Kind::star, 450, 450,
             [](auto& s) {
               s.sides = 5;
               s.inner = te::fixed(0.5f);
             }),
       [&](cairo_t* cr) {
         polygon(cr, 5, 75, star_inner);
         cairo_fill(cr);
       }},
      {"ring", shape(Kind::ring, 450, 450, [](auto& s) { s.inner = te::fixed(0.6f); }),
       [&](cairo_t* cr) {
         cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
         cairo_arc(cr, cx, cy, 75, 0, 2 * pi);
         cairo_new_sub_path(cr);
         cairo_arc(cr, cx, cy, 45, 0, 2 * pi);
         cairo_fill(cr);
       }},
      {"outlined rectangle, half see-through fill",
       shape(Kind::rect, 450, 240,
             [](auto& s) {
               s.fill_opacity = te::fixed(0.5f);
               s.stroke_width = te::fixed(30);
               s.stroke = "#20A0FF";
             }),
       [&](cairo_t* cr) {
         cairo_rectangle(cr, cx - 75, cy - 40, 150, 80);
         cairo_set_source_rgba(cr, 1, 128 / 255.0, 0, 0.5);
         cairo_fill_preserve(cr);
         cairo_set_source_rgb(cr, 0x20 / 255.0, 0xA0 / 255.0, 1);
         cairo_set_line_width(cr, 10);
         cairo_stroke(cr);
       }},
  };
  const auto under = background();
  for (const auto& c : cases) {
    const Frame ours = with({c.layer});
    const Frame theirs = cairo_frame(
        [&](cairo_t* cr) {
          cairo_set_source_rgb(cr, 1, 128 / 255.0, 0);
          c.draw(cr);
        },
        under);
    const double db = ref::psnr(ours, theirs);
    EXPECT_GE(db, 32) << c.what;
    RecordProperty(c.what, std::to_string(db));
  }
}

TEST_F(EffectRender, ValueNoiseFollowsItsHashes) {
  // The value noise worked out on the CPU from its integer hashes: features of 12 px at 1080
  // are 4 px here, one octave, so the pass draws every pixel.
  auto hash = [](std::uint32_t x) {
    x = (x ^ (x >> 16)) * 0x7feb352du;
    x = (x ^ (x >> 15)) * 0x846ca68bu;
    return x ^ (x >> 16);
  };
  const std::uint32_t seed = 5;
  auto corner = [&](int x, int y, int z) {
    const std::uint32_t h = hash((std::uint32_t(x) * 73856093u) ^ (std::uint32_t(y) * 19349663u) ^
                                 (std::uint32_t(z) * 83492791u) ^ hash(seed));
    return double(h & 0xffffffu) / 16777215.0;
  };
  auto noise_at = [&](double px, double py, double pz) {
    const double fx0 = std::floor(px), fy0 = std::floor(py), fz0 = std::floor(pz);
    const int ix = int(fx0), iy = int(fy0), iz = int(fz0);
    auto fade = [](double f) { return f * f * (3 - 2 * f); };
    const double u = fade(px - fx0), v = fade(py - fy0), w = fade(pz - fz0);
    auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
    auto plane = [&](int z) {
      return lerp(lerp(corner(ix, iy, z), corner(ix + 1, iy, z), u),
                  lerp(corner(ix, iy + 1, z), corner(ix + 1, iy + 1, z), u), v);
    };
    return lerp(plane(iz), plane(iz + 1), w);
  };
  eg::LayerKind::Noise noise;
  noise.noise = eg::NoiseKind::value;
  noise.scale = te::fixed(12);
  noise.detail = 1;
  noise.evolution = te::fixed(0.3f);
  noise.seed = seed;
  const Frame drawn = with({layer("noise", noise)});
  int worst = 0;
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W; ++x) {
      const int want = int(std::lround(255 * noise_at((x + 0.5) / 4, (y + 0.5) / 4, 0.3)));
      worst = std::max(worst, std::abs(int(drawn[(std::size_t(y) * W + x) * 4]) - want));
    }
  EXPECT_LE(worst, 2);

  // Every kind draws a pattern spread over the range, the same at the same settings.
  for (auto kind : {eg::NoiseKind::fbm, eg::NoiseKind::turbulence, eg::NoiseKind::ridged,
                    eg::NoiseKind::cellular, eg::NoiseKind::value}) {
    noise.noise = kind;
    noise.scale = te::fixed(240);
    noise.detail = 4;
    noise.color = kind == eg::NoiseKind::fbm;
    const Frame a = with({layer("noise", noise)});
    EXPECT_EQ(a, with({layer("noise", noise)}));
    int lo = 255, hi = 0;
    for (std::size_t i = 0; i < a.size(); i += 4) {
      lo = std::min<int>(lo, a[i + 1]);
      hi = std::max<int>(hi, a[i + 1]);
    }
    EXPECT_GT(hi - lo, 60) << int(kind);
  }
}

// The frame's part left of x1 and above y1.
Frame crop(const Frame& f, std::uint32_t x1, std::uint32_t y1) {
  Frame out;
  for (std::uint32_t y = 0; y < y1; ++y)
    out.insert(out.end(), f.begin() + std::ptrdiff_t(std::size_t(y) * W * 4),
               f.begin() + std::ptrdiff_t((std::size_t(y) * W + x1) * 4));
  return out;
}

// A moved picture whose first filters are a chroma split, a displacement by noise or both is
// read through its move by the pass that splits or displaces it, in place of being drawn moved
// first: the same picture as that road (taken here through a colour filter that changes nothing
// in front of them, which keeps the move's own pass). A split of whole pixels (12 at 1080 is 4 px
// here) reads the very texels that road reads. A displacement, or a split by a third of a pixel,
// reads the picture where it falls, once, where the road read between pixels of the moved picture
// again: a little sharper at testsrc2's hard edges. A picture whose edge is in the frame is
// displaced as drawn, its edge as the road makes it.
TEST_F(EffectRender, AMovedPictureSplitOrDisplacedThroughItsMoveIsTheMovedPictureSplit) {
  namespace f = eg::filter;
  const f::Displace noise{"noise", te::fixed(30), te::fixed(60), te::fixed(2.5f)};
  const struct {
    const char* what;
    float scale, x, rotation;
    std::vector<eg::Filter> filters;
    int most;
    double min_db;
  } cases[] = {
      {"zoomed and shifted, split sideways",
       1.04f,
       0.02f,
       0,
       {f::Chroma{te::fixed(12), te::fixed(0)}},
       1,
       50},
      {"shrunk and turned, transparent round it, split down",
       0.8f,
       -0.05f,
       10,
       {f::Chroma{te::fixed(24), te::fixed(90)}},
       1,
       50},
      {"zoomed, split by a third of a pixel",
       1.04f,
       0,
       0,
       {f::Chroma{te::fixed(10), te::fixed(0)}},
       255,
       40},
      {"zoomed and shifted, displaced", 1.04f, 0.02f, 0, {noise}, 255, 40},
      {"zoomed and shifted, split and displaced, then darkened",
       1.04f,
       0.01f,
       0,
       {f::Chroma{te::fixed(22), te::fixed(0)}, noise, f::Levels{te::fixed(0.1f)}},
       255,
       40},
      {"shrunk and turned, split, then displaced as drawn (its edge is in the frame)",
       0.8f,
       0,
       10,
       {f::Chroma{te::fixed(12), te::fixed(0)}, noise},
       1,
       50},
  };
  for (const auto& c : cases) {
    const auto drawn = [&](std::vector<eg::Filter> filters) {
      auto l = picture(std::move(filters));
      l.transform.scale = te::fixed(c.scale);
      l.transform.x = te::fixed(c.x);
      l.transform.rotation = te::fixed(c.rotation);
      return with({l});
    };
    std::vector<eg::Filter> road{f::Color{}};
    road.insert(road.end(), c.filters.begin(), c.filters.end());
    const Frame through = drawn(c.filters), before = drawn(road);
    int most = 0;
    for (std::size_t i = 0; i < through.size(); ++i)
      most = std::max(most, std::abs(int(through[i]) - int(before[i])));
    const double db = ref::psnr(through, before);
    EXPECT_LE(most, c.most) << c.what;
    EXPECT_GE(db, c.min_db) << c.what;
    EXPECT_LT(ref::psnr(through, drawn({})), 40) << c.what << ": the filters are drawn";
    RecordProperty(c.what, fmt::format("{:.1f} dB, at most {}", db, most));
  }
}

// The catalogue's "Glitch shake" (a zoomed picture that jumps sideways, split and displaced by
// noise in turns through its cycle) draws what the road through its drawn layer draws, at every
// step of its cycle.
TEST_F(EffectRender, GlitchShakeDrawsWhatItsLayerDrawnFirstDraws) {
  const auto& library = qm_core::catalog::effect_library();
  const auto found = library.find("glitch-shake");
  ASSERT_NE(found, library.end());
  auto road = found->second;
  ASSERT_FALSE(road.stack.empty());
  auto& filters = road.stack[0].filters;
  filters.insert(filters.begin(), {eg::filter::Color{}, false});
  const auto effect = std::make_shared<const te::TransitionEffect>(found->second);
  const auto through_road = std::make_shared<const te::TransitionEffect>(std::move(road));
  double lowest = 100;
  for (int step = 0; step < 10; ++step) {
    const auto at = [&](std::shared_ptr<const te::TransitionEffect> e) {
      auto pass = on_video(std::move(e), 0.05f * float(step), 0.2f * float(step));
      pass.cycle = (float(step) + 0.5f) / 10;
      return render(std::move(pass));
    };
    const double db = ref::psnr(at(effect), at(through_road));
    EXPECT_GE(db, 40) << "step " << step;
    lowest = std::min(lowest, db);
  }
  RecordProperty("lowest", fmt::format("{:.1f} dB", lowest));
}

TEST_F(EffectRender, DisplaceAndWaveMatchFfmpeg) {
  // A map of one colour moves the whole picture: (160, 128) at an amount of -255 px (-765 at
  // 1080) reads 65 px to the right and 1 px down, as ffmpeg's displace with maps 193 and 129.
  namespace f = eg::filter;
  f::Displace by_map{"map", te::fixed(-765), te::fixed(160), te::fixed(0)};
  auto moved = with({solid("map", "#A08000"), picture({by_map})});
  auto theirs = ffmpeg_over_plain(
      fmt::format(
          "[0:v]format=gbrp[i];color=c=0xC1C1C1:s={0}x{1},format=gbrp[x];"
          "color=c=0x818181:s={0}x{1},format=gbrp[y];[i][x][y]displace=edge=blank,format=rgba",
          W, H),
      "displace", "black");
  double db = ref::psnr(crop(moved, W - 70, H - 4), crop(theirs, W - 70, H - 4));
  EXPECT_GE(db, 35) << "displace";
  RecordProperty("displace", std::to_string(db));

  // A wave of frequency 0 a quarter turn on is a plain move: 0.6 x 100 px at 1080 = 20 px.
  f::Warp wave;
  wave.warp = eg::EffectWarpKind::wave;
  wave.amount = te::fixed(0.6f);
  wave.frequency = te::fixed(0);
  wave.phase = te::fixed(-0.25f);
  moved = with({picture({wave})});
  theirs = ffmpeg_over_plain("crop=w=iw-20:x=20:y=0,pad=w=iw+20:x=0", "wave");
  db = ref::psnr(moved, theirs);
  EXPECT_GE(db, 35) << "wave";
  RecordProperty("wave", std::to_string(db));

  // The other kinds bend the picture and leave it unchanged at amount 0.
  for (auto kind : {eg::EffectWarpKind::ripple, eg::EffectWarpKind::twirl,
                    eg::EffectWarpKind::bulge, eg::EffectWarpKind::polar}) {
    f::Warp w;
    w.warp = kind;
    w.amount = te::fixed(0.5f);
    EXPECT_LT(ref::psnr(with({picture({w})}), plain), 30) << int(kind);
    w.amount = te::fixed(0);
    EXPECT_GE(ref::psnr(with({picture({w})}), plain), 45) << int(kind);
  }
}

TEST_F(EffectRender, ChokeAndEdgeGlowWorkOnTheAlphaEdge) {
  // An ellipse 100 x 50 px in the middle.
  eg::LayerKind::Shape ellipse;
  ellipse.shape = eg::EffectShapeKind::ellipse;
  ellipse.width = te::fixed(600);
  ellipse.height = te::fixed(300);
  auto drawn = [&](std::vector<eg::Filter> filters) {
    return with({layer("ellipse", ellipse, std::move(filters))});
  };
  auto lit = [](const Frame& f) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < f.size(); i += 4) n += f[i] > 127;
    return n;
  };
  const Frame plain_ellipse = drawn({});
  const Frame cairo_ellipse = cairo_frame(
      [](cairo_t* cr) {
        cairo_save(cr);
        cairo_translate(cr, W / 2.0, H / 2.0);
        cairo_scale(cr, 100, 50);
        cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
        cairo_restore(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
      },
      background());
  // A choke under 0.3 px keeps the edge where it is.
  const Frame kept = drawn({eg::filter::Choke{te::fixed(0.6f), te::fixed(1)}});
  EXPECT_GE(ref::psnr(kept, cairo_ellipse), 30);
  // Grown by 12 px at 1080 (4 px here), shrunk by as much: the ellipse's area moves towards
  // (104 x 54) and (96 x 46) of pi.
  const double area = std::numbers::pi * 100 * 50;
  const double grown = double(lit(drawn({eg::filter::Choke{te::fixed(12), te::fixed(1)}})));
  const double shrunk = double(lit(drawn({eg::filter::Choke{te::fixed(-12), te::fixed(1)}})));
  EXPECT_GT(grown, area * 1.04);
  EXPECT_LT(grown, std::numbers::pi * 108 * 58);
  EXPECT_LT(shrunk, area * 0.96);
  EXPECT_GT(shrunk, std::numbers::pi * 92 * 42);

  // An outside edge glow lights a rim just outside and keeps the inside and the far outside.
  eg::filter::EdgeGlow glow;
  glow.color = "#FF0000";
  glow.width = te::fixed(24);
  const Frame glowing = drawn({glow});
  auto at = [](const Frame& f, std::uint32_t x, std::uint32_t y, int k) {
    return int(f[(std::size_t(y) * W + x) * 4 + std::size_t(k)]);
  };
  EXPECT_EQ(at(glowing, 320, 180, 0), at(plain_ellipse, 320, 180, 0));
  EXPECT_GT(at(glowing, 320 + 102, 180, 0), 40);  // 2 px outside the right end
  EXPECT_LT(at(glowing, 320 + 102, 180, 1), 10);
  EXPECT_EQ(at(glowing, 320 + 140, 180, 0), at(plain_ellipse, 320 + 140, 180, 0));
  glow.inside = true;
  const Frame inner = drawn({glow});
  EXPECT_LT(at(inner, 320 + 98, 180, 1), at(plain_ellipse, 320 + 98, 180, 1) - 40);  // tinted red
  EXPECT_EQ(at(inner, 320 + 102, 180, 0), at(plain_ellipse, 320 + 102, 180, 0));
}

TEST_F(EffectRender, PaintStrokesMatchCairosRoundCappedLines) {
  // Hard brushes 60 px at 1080 (20 px here) dabbed every 2 px: a line with round ends. Points
  // are shares of the 640 x 360 canvas.
  auto stroke = [](std::array<float, 4> from_to, bool erase = false) {
    eg::Stroke s;
    s.brush.tip = eg::BrushTip::hard;
    s.brush.size = 60;
    s.brush.spacing = 0.1f;
    s.color = "#40C0FF";
    s.erase = erase;
    s.points = {from_to[0], from_to[1], 1, 0, 0, from_to[2], from_to[3], 1, 0, 0};
    return s;
  };
  auto painted = [&](std::vector<eg::Stroke> strokes, float reveal = 1) {
    eg::LayerKind::Paint p;
    p.strokes = std::move(strokes);
    p.reveal = te::fixed(reveal);
    return with({layer("paint", p)});
  };
  auto line = [](cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_set_line_width(cr, 20);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
  };
  const auto under = background();
  const struct {
    const char* what;
    Frame ours;
    std::function<void(cairo_t*)> draw;
  } cases[] = {
      {"a line", painted({stroke({0.2f, 0.5f, 0.8f, 0.5f})}),
       [&](cairo_t* cr) { line(cr, 128, 180, 512, 180); }},
      {"half revealed", painted({stroke({0.2f, 0.5f, 0.8f, 0.5f})}, 0.5f),
       [&](cairo_t* cr) { line(cr, 128, 180, 320, 180); }},
      {"crossed out by an eraser",
       painted({stroke({0.2f, 0.3f, 0.8f, 0.7f}), stroke({0.5f, 0.1f, 0.5f, 0.9f}, true)}),
       [&](cairo_t* cr) {
         line(cr, 128, 108, 512, 252);
         // What is erased shows what is under the effect.
         cairo_set_source_rgb(cr, under[0] / 255.0, under[1] / 255.0, under[2] / 255.0);
         line(cr, 320, 36, 320, 324);
       }},
  };
  for (const auto& c : cases) {
    const Frame theirs = cairo_frame(
        [&](cairo_t* cr) {
          cairo_set_source_rgb(cr, 0x40 / 255.0, 0xC0 / 255.0, 1);
          c.draw(cr);
        },
        under);
    const double db = ref::psnr(c.ours, theirs);
    EXPECT_GE(db, 30) << c.what;
    RecordProperty(c.what, std::to_string(db));
  }
}

TEST_F(EffectRender, ParticlesMatchCairosSoftDiscs) {
  // Round particles at hardness 0.6: each a disc whose alpha falls from 0.6 of its radius to
  // its edge (smoothstep), drawn by cairo as a radial gradient at the place the model gives.
  qm_core::model::particles::Particles spray;
  spray.rate = 20;
  spray.life = 2;
  spray.speed = 0.2f;
  spray.gravity = 0.1f;
  spray.size = te::fixed(60);
  spray.color = "#FFCC33";
  spray.color2 = "#3366FF";
  spray.tip = eg::BrushTip::hard;
  spray.seed = 3;
  const float seconds = 3;
  const Frame ours = with({layer("spray", eg::LayerKind::Particles{spray})}, 0.5f, seconds);
  const auto live = particle_model::live(spray, seconds, float(W) / H, 60);
  ASSERT_GT(live.size(), 30u);
  const Frame theirs = cairo_frame(
      [&](cairo_t* cr) {
        for (const auto& q : live) {
          const double r = q.size / 3.0 / 2, x = q.x * W, y = q.y * H;
          const double soft = 0.6 - 1.2 / r;
          cairo_pattern_t* p = cairo_pattern_create_radial(x, y, 0, x, y, r);
          for (int i = 0; i <= 16; ++i) {
            const double d = i / 16.0;
            const double t = std::clamp((d - soft) / (1 - soft), 0.0, 1.0);
            cairo_pattern_add_color_stop_rgba(p, d, q.color[0], q.color[1], q.color[2],
                                              q.color[3] * (1 - t * t * (3 - 2 * t)));
          }
          cairo_set_source(cr, p);
          cairo_arc(cr, x, y, r, 0, 2 * std::numbers::pi);
          cairo_fill(cr);
          cairo_pattern_destroy(p);
        }
      },
      background());
  const double db = ref::psnr(ours, theirs);
  EXPECT_GE(db, 30);
  RecordProperty("particles", std::to_string(db));
  // Twice at one time: the same frame.
  EXPECT_EQ(with({layer("spray", eg::LayerKind::Particles{spray})}, 0.5f, seconds), ours);
}

TEST_F(EffectRender, PenPathsMatchCairo) {
  auto pen = [](std::vector<std::array<float, 2>> points, bool closed,
                std::function<void(eg::LayerKind::Shape&)> more) {
    eg::LayerKind::Shape s;
    s.shape = eg::EffectShapeKind::path;
    for (const auto& p : points) s.path.push_back({p[0], p[1], 0, 0, 0, 0});
    s.closed = closed;
    s.fill = "#FF8000";
    s.stroke = "#20A0FF";
    more(s);
    return layer("pen", s);
  };
  auto poly = [](cairo_t* cr, std::vector<std::array<double, 2>> pts) {
    for (std::size_t i = 0; i < pts.size(); ++i)
      (i == 0 ? cairo_move_to : cairo_line_to)(cr, pts[i][0] * W, pts[i][1] * H);
    cairo_close_path(cr);
  };
  const struct {
    const char* what;
    eg::EffectGraphLayer layer;
    std::function<void(cairo_t*)> draw;
  } cases[] = {
      {"a filled, outlined triangle",
       pen({{0.3f, 0.2f}, {0.7f, 0.3f}, {0.45f, 0.8f}}, true,
           [](auto& s) { s.stroke_width = te::fixed(24); }),
       [&](cairo_t* cr) {
         poly(cr, {{0.3, 0.2}, {0.7, 0.3}, {0.45, 0.8}});
         cairo_set_source_rgb(cr, 1, 128 / 255.0, 0);
         cairo_fill_preserve(cr);
         cairo_set_source_rgb(cr, 0x20 / 255.0, 0xA0 / 255.0, 1);
         cairo_set_line_width(cr, 8);
         cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
         cairo_stroke(cr);
       }},
      {"an open line drawn half way",
       pen({{0.2f, 0.5f}, {0.8f, 0.5f}}, false,
           [](auto& s) {
             s.stroke_width = te::fixed(30);
             s.fill_opacity = te::fixed(0);
             s.trim = te::fixed(0.5f);
           }),
       [&](cairo_t* cr) {
         cairo_set_source_rgb(cr, 0x20 / 255.0, 0xA0 / 255.0, 1);
         cairo_set_line_width(cr, 10);
         cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
         cairo_move_to(cr, 0.2 * W, 0.5 * H);
         cairo_line_to(cr, 0.5 * W, 0.5 * H);
         cairo_stroke(cr);
       }},
      {"a square with a square hole",
       pen({{0.25f, 0.2f}, {0.75f, 0.2f}, {0.75f, 0.8f}, {0.25f, 0.8f}}, true,
           [](auto& s) {
             s.contours = {{{0.4f, 0.35f}, {0.6f, 0.35f}, {0.6f, 0.65f}, {0.4f, 0.65f}}};
           }),
       [&](cairo_t* cr) {
         cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
         poly(cr, {{0.25, 0.2}, {0.75, 0.2}, {0.75, 0.8}, {0.25, 0.8}});
         poly(cr, {{0.4, 0.35}, {0.6, 0.35}, {0.6, 0.65}, {0.4, 0.65}});
         cairo_set_source_rgb(cr, 1, 128 / 255.0, 0);
         cairo_fill(cr);
       }},
  };
  const auto under = background();
  for (const auto& c : cases) {
    const Frame ours = with({c.layer});
    const Frame theirs = cairo_frame(c.draw, under);
    const double db = ref::psnr(ours, theirs);
    EXPECT_GE(db, 32) << c.what;
    RecordProperty(c.what, std::to_string(db));
  }
}

TEST_F(EffectRender, TextureTipsAndPaperGrainMatchCairoMaskingWithTheirBytes) {
  // One dab each of four built-in tips, 384 px at 1080 (128 px here, two tip texels a pixel),
  // against cairo masking the colour with the tip's bytes, scaled and filtered bilinearly.
  const auto tip_bytes = brush_tips::tip_bytes();
  const auto grain_bytes = brush_tips::grain_bytes();
  const auto under = background();
  const struct {
    eg::BrushTip tip;
    float x, y;
  } dabs[] = {{eg::BrushTip::heart, 0.15f, 0.3f},
              {eg::BrushTip::splatter, 0.4f, 0.65f},
              {eg::BrushTip::chalk, 0.62f, 0.3f},
              {eg::BrushTip::glint, 0.85f, 0.62f}};
  eg::LayerKind::Paint paint;
  for (const auto& d : dabs) {
    eg::Stroke s;
    s.brush.tip = d.tip;
    s.brush.size = 384;
    s.brush.hardness = 0.3f;
    s.color = "#FFD040";
    s.points = {d.x, d.y, 1, 0, 0};
    paint.strokes.push_back(s);
  }
  // A hard round dab over "noise" grain at amount 0.5 and scale 6: one grain tile is 512 px
  // here, a texel a pixel, and the coverage is the grain plus a quarter.
  eg::Stroke grained;
  grained.brush.tip = eg::BrushTip::hard;
  grained.brush.size = 450;
  grained.brush.grain = eg::BrushGrain{eg::GrainTexture::noise, 6, 0.5f};
  grained.color = "#30A0FF";
  grained.points = {0.5f, 0.5f, 1, 0, 0};
  struct Case {
    const char* what;
    std::vector<eg::Stroke> strokes;
    std::function<void(cairo_t*)> draw;
  };
  std::vector<std::vector<std::uint8_t>> keep;  // mask bytes live until cairo is done
  auto a8 = [&](const std::uint8_t* bytes, int size) {
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, size, size);
    cairo_surface_flush(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    unsigned char* data = cairo_image_surface_get_data(mask);
    for (int row = 0; row < size; ++row)
      std::memcpy(data + row * stride, bytes + std::size_t(row) * size, std::size_t(size));
    cairo_surface_mark_dirty(mask);
    return mask;
  };
  const std::vector<Case> cases = {
      {"heart, splatter, chalk and glint", paint.strokes,
       [&](cairo_t* cr) {
         for (const auto& d : dabs) {
           cairo_surface_t* mask =
               a8(tip_bytes.data() + std::size_t(d.tip) * 256 * 256, brush_tips::kTipSize);
           cairo_pattern_t* p = cairo_pattern_create_for_surface(mask);
           cairo_matrix_t m;
           // User pixels to tip texels: 128 px span the 256 texels.
           cairo_matrix_init_scale(&m, 2, 2);
           cairo_matrix_translate(&m, -(d.x * W - 64), -(d.y * H - 64));
           cairo_pattern_set_matrix(p, &m);
           cairo_pattern_set_filter(p, CAIRO_FILTER_BILINEAR);
           cairo_set_source_rgb(cr, 1, 0xD0 / 255.0, 0x40 / 255.0);
           cairo_mask(cr, p);
           cairo_pattern_destroy(p);
           cairo_surface_destroy(mask);
         }
       }},
      {"a hard dab over noise grain",
       {grained},
       [&](cairo_t* cr) {
         std::vector<std::uint8_t> g(grain_bytes.begin() + 2 * 512 * 512,
                                     grain_bytes.begin() + 3 * 512 * 512);
         for (auto& v : g) v = std::uint8_t(std::min(255, int(v) + 64));  // + a quarter, held to 1
         cairo_surface_t* mask = a8(g.data(), brush_tips::kGrainSize);
         cairo_pattern_t* p = cairo_pattern_create_for_surface(mask);
         cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
         cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
         cairo_push_group(cr);
         cairo_set_source_rgb(cr, 0x30 / 255.0, 0xA0 / 255.0, 1);
         cairo_arc(cr, 0.5 * W, 0.5 * H, 75, 0, 2 * std::numbers::pi);
         cairo_fill(cr);
         cairo_pop_group_to_source(cr);
         cairo_mask(cr, p);
         cairo_pattern_destroy(p);
         cairo_surface_destroy(mask);
       }},
  };
  for (const auto& c : cases) {
    eg::LayerKind::Paint p;
    p.strokes = c.strokes;
    const Frame ours = with({layer("paint", p)});
    const Frame theirs = cairo_frame(c.draw, under);
    const double db = ref::psnr(ours, theirs);
    EXPECT_GE(db, 32) << c.what;
    RecordProperty(c.what, std::to_string(db));
    std::ofstream(dir / (std::string(c.what).substr(0, 5) + ".rgba"), std::ios::binary)
        .write(reinterpret_cast<const char*>(ours.data()), std::streamsize(ours.size()));
  }
}

TEST_F(EffectRender, EdgeLayersMatchCairosShapesOfTheirReveal) {
  // An edge is white where its reveal shows (the complement when flipped), softened over one
  // pixel: cairo fills the same shapes in white over what is under the effect.
  auto edge = [](te::MaskShape shape, float amount, float angle = 0, bool flip = false) {
    eg::LayerKind::Edge e;
    e.shape = shape;
    e.amount = te::fixed(amount);
    e.angle = te::fixed(angle);
    e.feather = te::fixed(3);  // 1 px here
    e.flip = flip;
    return layer("edge", e);
  };
  const double w = W, h = H;
  const struct {
    const char* what;
    eg::EffectGraphLayer layer;
    std::function<void(cairo_t*)> draw;
  } cases[] = {
      {"a wipe half way", edge(te::MaskShape::wipe, 0.5f),
       [&](cairo_t* cr) { cairo_rectangle(cr, 0, 0, w / 2, h); }},
      {"a wipe from below half way", edge(te::MaskShape::wipe, 0.5f, 90),
       [&](cairo_t* cr) { cairo_rectangle(cr, 0, 0, w, h / 2); }},
      {"the wipe flipped", edge(te::MaskShape::wipe, 0.5f, 0, true),
       [&](cairo_t* cr) { cairo_rectangle(cr, w / 2, 0, w / 2, h); }},
      {"an iris half open", edge(te::MaskShape::iris, 0.5f),
       [&](cairo_t* cr) {
         cairo_arc(cr, w / 2, h / 2, (std::hypot(w / 2, h / 2) + 1) / 2, 0, 2 * std::numbers::pi);
       }},
      {"blinds a quarter closed", edge(te::MaskShape::blinds, 0.25f),
       [&](cairo_t* cr) {
         for (int i = 0; i < 8; ++i) cairo_rectangle(cr, 80.0 * i, 0, 20, h);
       }},
      {"a split", edge(te::MaskShape::split, 0.4f),
       [&](cairo_t* cr) { cairo_rectangle(cr, w / 2 - 0.4 * 321, 0, 0.8 * 321, h); }},
      {"a diamond", edge(te::MaskShape::diamond, 0.3f),
       [&](cairo_t* cr) {
         const double r = (w / 2 + h / 2 + 1) * 0.3;
         cairo_move_to(cr, w / 2 - r, h / 2);
         cairo_line_to(cr, w / 2, h / 2 - r);
         cairo_line_to(cr, w / 2 + r, h / 2);
         cairo_line_to(cr, w / 2, h / 2 + r);
         cairo_close_path(cr);
       }},
  };
  const auto under = background();
  for (const auto& c : cases) {
    const Frame ours = with({c.layer});
    const Frame theirs = cairo_frame(
        [&](cairo_t* cr) {
          cairo_set_source_rgb(cr, 1, 1, 1);
          c.draw(cr);
          cairo_fill(cr);
        },
        under);
    const double db = ref::psnr(ours, theirs);
    EXPECT_GE(db, 30) << c.what;
    RecordProperty(c.what, std::to_string(db));
  }
}

// PSNR over the pixels `keep` picks, colour channels only.
double psnr_where(const Frame& a, const Frame& b, const std::function<bool(double, double)>& keep) {
  double sum = 0;
  std::size_t n = 0;
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W; ++x) {
      if (!keep(x + 0.5, y + 0.5)) continue;
      for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t i = (std::size_t(y) * W + x) * 4 + c;
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
        ++n;
      }
    }
  if (n == 0) return 0;
  return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(n) / sum);
}

TEST_F(EffectRender, LayersInThreeDAndGroupCanvasesMatchFfmpegsWarps) {
  // A picture at 0.6 of the canvas turned 35 degrees round its vertical axis, seen from the
  // effect camera 1.8 heights away: its corners land where the perspective division puts them,
  // worked out here from the turn alone; ffmpeg's perspective filter sends the plain frame's
  // corners there.
  const double D = 1.8 * H, th = 35 * std::numbers::pi / 180;
  std::array<std::array<double, 2>, 4> at{};
  const std::array<std::array<double, 2>, 4> corners{{{0, 0}, {W, 0}, {0, H}, {W, H}}};
  for (std::size_t i = 0; i < 4; ++i) {
    const double dx = 0.6 * (corners[i][0] - W / 2.0), dy = 0.6 * (corners[i][1] - H / 2.0);
    const double w = (D - std::sin(th) * dx) / D;
    at[i] = {W / 2.0 + std::cos(th) * dx / w, H / 2.0 + dy / w};
  }
  // How far inside the picture's quadrilateral a point lies (its edges go round clockwise;
  // negative outside).
  auto depth_in = [&](double x, double y) {
    const std::array<std::size_t, 4> ring{0, 1, 3, 2};
    double least = 1e9;
    for (std::size_t k = 0; k < 4; ++k) {
      const auto& p = at[ring[k]];
      const auto& q = at[ring[(k + 1) % 4]];
      const double ex = q[0] - p[0], ey = q[1] - p[1];
      least = std::min(least, (ex * (y - p[1]) - ey * (x - p[0])) / std::hypot(ex, ey));
    }
    return least;
  };
  auto inside = [&](double x, double y) { return depth_in(x, y) >= 2; };
  auto outside = [&](double x, double y) { return depth_in(x, y) < -2; };
  const Frame theirs = ffmpeg_over_plain(
      fmt::format(
          "perspective=x0={:.3f}:y0={:.3f}:x1={:.3f}:y1={:.3f}:x2={:.3f}:y2={:.3f}:x3={:.3f}:"
          "y3={:.3f}:interpolation=linear:sense=destination",
          at[0][0], at[0][1], at[1][0], at[1][1], at[2][0], at[2][1], at[3][0], at[3][1]),
      "turned");
  auto turned = picture();
  turned.transform.scale = te::fixed(0.6f);
  turned.transform.rotate_y = te::fixed(35);
  const Frame ours = with({turned});
  std::ofstream(dir / "turned.rgba", std::ios::binary)
      .write(reinterpret_cast<const char*>(ours.data()), std::streamsize(ours.size()));
  const double db = psnr_where(ours, theirs, inside);
  RecordProperty("turned card", std::to_string(db));
  EXPECT_GE(db, 30);
  const auto under = background();
  Frame blank(ours.size());
  for (std::size_t i = 0; i < blank.size(); i += 4)
    blank[i] = under[0], blank[i + 1] = under[1], blank[i + 2] = under[2], blank[i + 3] = 255;
  EXPECT_GE(psnr_where(ours, blank, outside), 45) << "nothing outside the card";

  // The same turn given by a 3D group around the scaled picture: the kids share its space.
  eg::LayerKind::Group space;
  space.space = eg::GroupSpace::three_d;
  auto scaled = picture();
  scaled.transform.scale = te::fixed(0.6f);
  space.layers = {scaled};
  auto group = layer("space", space);
  group.transform.rotate_y = te::fixed(35);
  EXPECT_GE(psnr_where(with({group}), theirs, inside), 30) << "a 3D group";

  // In a 3D group the farther card is drawn first whatever the list order: a small blue card
  // in front of a large red one set back by half the frame's height shows blue in the middle
  // and red round it; listed the other way the picture is the same.
  auto near = solid("near", "#0000FF");
  near.transform.scale = te::fixed(0.5f);
  auto far = solid("far", "#FF0000");
  far.transform.z = te::fixed(0.5f);
  for (const bool far_last : {true, false}) {
    SCOPED_TRACE(far_last ? "far listed last" : "far listed first");
    eg::LayerKind::Group cards;
    cards.space = eg::GroupSpace::three_d;
    cards.layers = far_last ? std::vector{near, far} : std::vector{far, near};
    const Frame f = with({layer("cards", cards)});
    auto at = [&](std::uint32_t x, std::uint32_t y) {
      const std::size_t i = (std::size_t(y) * W + x) * 4;
      return std::array<int, 3>{f[i], f[i + 1], f[i + 2]};
    };
    EXPECT_EQ(at(W / 2, H / 2), (std::array<int, 3>{0, 0, 255})) << "the near card in front";
    // 0.32 of the width from the middle: outside the near card (0.25), inside the far one
    // (1.8 / 2.3 x 0.5 = 0.39).
    EXPECT_EQ(at(W / 2 + std::uint32_t(0.32 * W), H / 2), (std::array<int, 3>{255, 0, 0}))
        << "the far card";
  }

  // Turned past 90 degrees a card shows its back: drawn unless its back is hidden.
  auto back = picture();
  back.transform.rotate_y = te::fixed(100);
  EXPECT_LT(ref::psnr(with({back}), blank), 40) << "its back shows";
  back.backface = eg::Backface::hide;
  EXPECT_GE(ref::psnr(with({back}), blank), 45) << "its back hidden";

  // A group made for a square: with cover its kids draw on a 640 x 640 canvas of which the
  // middle 360 rows show; with contain on a 360 x 360 one in the middle of the frame.
  for (const auto fit : {eg::MediaFit::cover, eg::MediaFit::contain}) {
    const bool cover = fit == eg::MediaFit::cover;
    eg::LayerKind::Group square;
    square.aspect = 1;
    square.fit = fit;
    square.layers = {picture()};
    const Frame mine = with({layer("square", square)});
    const Frame made = ffmpeg_over_plain(
        cover ? "scale=640:640:flags=bilinear,crop=640:360:0:140"
              : fmt::format(
                    "scale=360:360:flags=bilinear,pad=640:360:140:0:color=0x{:02X}{:02X}{:02X}",
                    under[0], under[1], under[2]),
        cover ? "square cover" : "square contain");
    // Away from the square's sides, where the two scalers' edge rules differ.
    const double sq = psnr_where(mine, made, [&](double x, double) {
      return cover || (x > 142 && x < 498) || x < 138 || x > 502;
    });
    RecordProperty(cover ? "square cover" : "square contain", std::to_string(sq));
    EXPECT_GE(sq, 30) << (cover ? "cover" : "contain");
  }
}

}  // namespace effect_pass_render_test
}  // namespace qm_engine::effects
