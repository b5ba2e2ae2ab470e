// Pictures that show their texels one for one, laid over the read-back instead of drawn: on
// lavapipe against the same frames drawn by the GPU, byte for byte, and against ffmpeg's
// overlay of the same picture on the same ground.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>

#include "compositor/references.hpp"
#include "compositor/sprite_pass.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/layers/text_layer.hpp"
#include "qm/engine/picture/png_write.hpp"

namespace qm_engine::compositor {
namespace {

namespace ref = compositor::testing;

class LaidPictures : public gpu::testing::LavapipeTest {};

// A PNG of w x h whose pixel (x, y) is `pixel(x, y)`.
std::string picture_file(
    const std::filesystem::path& dir, const std::string& name, std::uint32_t w, std::uint32_t h,
    const std::function<std::array<std::uint8_t, 4>(std::uint32_t, std::uint32_t)>& pixel) {
  std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const auto p = pixel(x, y);
      std::copy(p.begin(), p.end(), rgba.begin() + std::ptrdiff_t((std::size_t(y) * w + x) * 4));
    }
  const auto path = dir / (name + ".png");
  EXPECT_TRUE(sprite::write_png_file(path, {rgba, w, h, sprite::PngChannels::rgba}).has_value());
  return path.string();
}

// Random colours; alpha random with runs of clear and of opaque texels.
std::string noise_file(const std::filesystem::path& dir, const std::string& name, std::uint32_t w,
                       std::uint32_t h, std::uint32_t seed) {
  std::mt19937 rng(seed);
  return picture_file(dir, name, w, h, [&](std::uint32_t x, std::uint32_t) {
    const auto v = rng();
    const std::uint8_t band = std::uint8_t(x / 8 % 4);
    const std::uint8_t a = band == 0 ? 0 : band == 1 ? 255 : std::uint8_t(v >> 24);
    return std::array<std::uint8_t, 4>{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                                       a};
  });
}

draw_list::Sprite picture_sprite(
    const std::string& path, float x, float y, float w, float h,
    const std::function<void(layers::TextLayer&, draw_list::Sprite&)>& set = {}) {
  layers::TextLayer l;
  l.source = layers::ImageSource{path, 2048};
  l.position = {x, y};
  l.size = {w, h};
  draw_list::Sprite s;
  if (set) set(l, s);
  s.layer = std::make_shared<const layers::TextLayer>(l);
  return s;
}

struct Frame {
  std::vector<std::uint8_t> rgba, luma, chroma;
  std::size_t laid = 0;
};

// Two compositors of w x h: one drawing every layer and all footage filtered on the GPU, one
// copying footage and laying what it can over its read-back.
std::pair<std::unique_ptr<Compositor>, std::unique_ptr<Compositor>> drawn_and_laid(
    gpu::GpuContext ctx, std::uint32_t w, std::uint32_t h) {
  auto drawn = Compositor::create(ctx, w, h, gpu::TextureFormat::Rgba8Unorm);
  auto laid = Compositor::create(ctx, w, h, gpu::TextureFormat::Rgba8Unorm);
  if (!drawn || !laid) return {};
  (*drawn)->copy_footage = false;
  (*drawn)->lay_pictures_on_readback = false;
  (*laid)->lay_pictures_on_readback = true;
  return {std::move(*drawn), std::move(*laid)};
}

Frame draw(Compositor& comp, const draw_list::Scene& scene, bool lay) {
  comp.lay_pictures_on_readback = lay;
  Frame f;
  comp.render(scene);
  f.laid = comp.pictures_laid_on_readback();
  EXPECT_TRUE(comp.read_rgba(f.rgba).has_value());
  comp.render(scene);
  Nv12Frame planes;
  EXPECT_TRUE(comp.pack_nv12(planes).has_value());
  f.luma = std::move(planes.luma);
  f.chroma = std::move(planes.chroma);
  return f;
}

// Every alpha over every colour, over a ground of many colours: the processor's blend is the
// GPU's to the bit, opaque and see-through; layers that don't show their texels one for one,
// or that other layers cover, are drawn as before.
TEST_F(LaidPictures, AreTheFramesTheGpuDraws) {
  constexpr std::uint32_t W = 256, H = 256;
  const auto dir = ref::work_dir();
  const std::string ground =
      picture_file(dir, "ground", W, H, [](std::uint32_t x, std::uint32_t y) {
        return std::array<std::uint8_t, 4>{std::uint8_t(x * 7 + y * 3), std::uint8_t(255 - y),
                                           std::uint8_t(x ^ y), 255};
      });
  const std::string see_through =
      picture_file(dir, "see-through", W, H, [](std::uint32_t x, std::uint32_t y) {
        return std::array<std::uint8_t, 4>{std::uint8_t(y), std::uint8_t(x), std::uint8_t(x + y),
                                           std::uint8_t(x * 3 + y)};
      });
  // Alpha along x, colour along y.
  const std::string every = picture_file(dir, "every", W, H, [](std::uint32_t x, std::uint32_t y) {
    return std::array<std::uint8_t, 4>{std::uint8_t(y), std::uint8_t(255 - y), std::uint8_t(y * 5),
                                       std::uint8_t(x)};
  });
  const std::string noise = noise_file(dir, "noise", 100, 70, 7);
  const std::string wide = noise_file(dir, "wide", 300, 40, 11);
  const auto footage = ref::ffmpeg_frame(dir, fmt::format("testsrc2=s={}x{}:r=25", W, H),
                                         "format=nv12", "footage.nv12");
  ASSERT_EQ(footage.size(), std::size_t(W) * H * 3 / 2);
  struct Case {
    const char* name;
    bool transparent;
    std::vector<draw_list::Sprite> sprites;
    std::size_t laid;
    bool over_footage = false;
  } cases[] = {
      {"over footage", false, {picture_sprite(every, 0, 0, W, H)}, 1, true},
      {"every alpha over every colour",
       false,
       {picture_sprite(ground, 0, 0, W, H), picture_sprite(every, 0, 0, W, H)},
       2},
      {"see-through output",
       true,
       {picture_sprite(see_through, 0, 0, W, H), picture_sprite(every, 0, 0, W, H)},
       2},
      {"a small picture, two stacked, one past the edge",
       false,
       {picture_sprite(ground, 0, 0, W, H), picture_sprite(noise, 30, 41, 100, 70),
        picture_sprite(wide, -20, 200, 300, 40)},
       3},
      {"between pixels",
       false,
       {picture_sprite(ground, 0, 0, W, H), picture_sprite(noise, 30.5f, 41, 100, 70)},
       0},
      {"scaled",
       false,
       {picture_sprite(ground, 0, 0, W, H), picture_sprite(noise, 30, 41, 120, 84)},
       0},
      {"faded",
       false,
       {picture_sprite(ground, 0, 0, W, H),
        picture_sprite(noise, 30, 41, 100, 70,
                       [](layers::TextLayer& l, draw_list::Sprite&) { l.opacity = 0.5f; })},
       0},
      {"turned",
       false,
       {picture_sprite(ground, 0, 0, W, H),
        picture_sprite(noise, 30, 41, 100, 70,
                       [](layers::TextLayer& l, draw_list::Sprite&) { l.rotation = 0.3f; })},
       0},
      {"screen blend",
       false,
       {picture_sprite(ground, 0, 0, W, H),
        picture_sprite(noise, 30, 41, 100, 70,
                       [](layers::TextLayer&, draw_list::Sprite& s) { s.blend = 2; })},
       0},
      {"graded",
       false,
       {picture_sprite(ground, 0, 0, W, H),
        picture_sprite(noise, 30, 41, 100, 70,
                       [](layers::TextLayer& l, draw_list::Sprite&) {
                         l.grade = layers::PictureGrade{{0.2f, 0, 0, 0}};
                       })},
       0},
      {"under a faded one",
       false,
       {picture_sprite(ground, 0, 0, W, H), picture_sprite(noise, 30, 41, 100, 70),
        picture_sprite(wide, -20, 200, 300, 40,
                       [](layers::TextLayer& l, draw_list::Sprite&) { l.opacity = 0.5f; })},
       0},
  };
  auto comp = Compositor::create(ctx, W, H, gpu::TextureFormat::Rgba8Unorm);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  ASSERT_FALSE((*comp)->pack_on_gpu);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    draw_list::Scene scene;
    scene.background = {0.2f, 0.4f, 0.6f};
    if (c.over_footage) {
      (*comp)->upload_video(PlaneTarget::video(0), {std::span(footage).first(W * H),
                                                    std::span(footage).subspan(W * H), W, H});
      draw_list::Camera whole;
      whole.frame = {0, 0, 1, 1};
      draw_list::scene_push_video(scene, whole);
    }
    for (const draw_list::Sprite& s : c.sprites) draw_list::scene_push_sprite(scene, s);
    (*comp)->transparent = c.transparent;
    const Frame drawn = draw(**comp, scene, false), laid = draw(**comp, scene, true);
    EXPECT_EQ(drawn.laid, 0u);
    EXPECT_EQ(laid.laid, c.laid);
    ASSERT_EQ(drawn.rgba.size(), std::size_t(W) * H * 4);
    EXPECT_TRUE(drawn.rgba == laid.rgba) << ref::psnr(drawn.rgba, laid.rgba) << " dB";
    EXPECT_TRUE(drawn.luma == laid.luma);
    EXPECT_TRUE(drawn.chroma == laid.chroma);
  }
}

// Footage copied in as its pixels is laid over the read-back under a picture laid over it,
// beside a shape and a scaled picture the GPU draws: each frame is the GPU's to the bit, and a
// frame whose layers are the last frame's is made over their kept copy without drawing, its
// planes packed only where pictures are laid (a picture at odd pixels shares chroma blocks
// with what is under it). A shape over the footage's box, or a picture turned into it, keeps
// the footage drawn.
TEST_F(LaidPictures, FootageUnderHeldLayersIsTheFrameTheGpuDraws) {
  constexpr std::uint32_t W = 256, H = 144, FW = 128, FH = 72;
  const auto dir = ref::work_dir();
  std::vector<std::vector<std::uint8_t>> footage;
  for (int t = 0; t < 3; ++t) {
    footage.push_back(ref::ffmpeg_frame(dir, fmt::format("testsrc2=s={}x{}:r=25", FW, FH),
                                        fmt::format("trim=start_frame={},format=nv12", t * 7),
                                        fmt::format("footage-{}.nv12", t)));
    ASSERT_EQ(footage.back().size(), std::size_t(FW) * FH * 3 / 2);
  }
  const std::string noise = noise_file(dir, "noise", 30, 20, 3);
  const std::string beside = noise_file(dir, "beside", 50, 30, 5);
  // Seen at every edge: no texel clear, few opaque.
  const std::string edged =
      picture_file(dir, "edged", 30, 20, [](std::uint32_t x, std::uint32_t y) {
        return std::array<std::uint8_t, 4>{std::uint8_t(x * 8), std::uint8_t(y * 12), 200,
                                           std::uint8_t(128 + (x * 5 + y * 3) % 128)};
      });
  const auto shape = [](float x, float y, float w, float h, float rotation = 0) {
    draw_list::Shape q;
    q.rect = {x, y, w, h};
    q.fill = {0.9f, 0.2f, 0.2f, 1};
    q.shape = {0, 0, 0, rotation};
    q.extra = {0, 0, 1, 1};
    return q;
  };
  struct Case {
    const char* name;
    std::vector<draw_list::Shape> quads;  // drawn after the footage, before the pictures
    std::function<void(layers::TextLayer&, draw_list::Sprite&)> beside_set;
    bool laid;
    std::array<float, 2> over_at = {80, 50};  // the picture laid over the footage
    bool seen_at_its_edges = false;           // that picture is `edged`, not `noise`
  } cases[] = {
      {"beside it", {shape(200, 10, 40, 40)}, {}, true},
      {"a picture at odd pixels beside it", {}, {}, true, {201, 111}, true},
      {"a picture over its edge at odd pixels", {}, {}, true, {181, 101}, true},
      {"a shape over its box", {shape(200, 10, 40, 40), shape(100, 60, 20, 20)}, {}, false},
      {"a shape turned beside it", {shape(206, 40, 40, 40, 0.5f)}, {}, true},
      {"a picture turned into its box",
       {},
       [](layers::TextLayer& l, draw_list::Sprite&) {
         l.rotation = 0.8f;
         l.size = {110, 30};
       },
       false},
  };
  auto drawn = Compositor::create(ctx, W, H, gpu::TextureFormat::Rgba8Unorm);
  auto laid = Compositor::create(ctx, W, H, gpu::TextureFormat::Rgba8Unorm);
  ASSERT_TRUE(drawn.has_value() && laid.has_value());
  ASSERT_FALSE((*laid)->pack_on_gpu);
  (*drawn)->lay_pictures_on_readback = false;
  (*laid)->lay_pictures_on_readback = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    draw_list::Scene scene;
    scene.background = {0.2f, 0.4f, 0.6f};
    draw_list::Camera box;  // the footage at its own size in the middle
    box.frame = {0, 0, 0.5f, 0.5f};
    draw_list::scene_push_video(scene, box);
    for (const draw_list::Shape& q : c.quads) draw_list::scene_push_quad(scene, q, 0);
    draw_list::scene_push_sprite(scene, picture_sprite(beside, 2, 100.5f, 50, 30, c.beside_set));
    draw_list::scene_push_sprite(scene, picture_sprite(c.seen_at_its_edges ? edged : noise,
                                                       c.over_at[0], c.over_at[1], 30, 20));
    const std::uint64_t made_before = (*laid)->frames_made_over_layers();
    for (std::size_t t = 0; t < footage.size(); ++t) {
      SCOPED_TRACE(t);
      Frame out[2];
      for (int k = 0; k < 2; ++k) {
        Compositor& comp = k == 0 ? **drawn : **laid;
        const std::span<const std::uint8_t> planes(footage[t]);
        comp.upload_video(PlaneTarget::video(0),
                          {planes.first(FW * FH), planes.subspan(FW * FH), FW, FH});
        // The layers are the last frame's from the second frame on, and for the second read.
        comp.same_layers_as_last = t > 0;
        comp.render(scene);
        out[k].laid = comp.footage_laid_on_readback();
        EXPECT_TRUE(comp.read_rgba(out[k].rgba).has_value());
        comp.same_layers_as_last = true;
        comp.render(scene);
        Nv12Frame nv12;
        EXPECT_TRUE(comp.pack_nv12(nv12).has_value());
        out[k].luma = std::move(nv12.luma);
        out[k].chroma = std::move(nv12.chroma);
      }
      EXPECT_EQ(out[0].laid, 0u);
      EXPECT_EQ(out[1].laid, c.laid ? 1u : 0u);
      ASSERT_EQ(out[0].rgba.size(), std::size_t(W) * H * 4);
      // The read-back may round a step apart where footage is laid over it; the planes the
      // encoder takes are the same to the bit.
      EXPECT_GT(ref::psnr(out[0].rgba, out[1].rgba), 60.0);
      EXPECT_TRUE(out[0].luma == out[1].luma);
      EXPECT_TRUE(out[0].chroma == out[1].chroma);
    }
    // Of the six renders, all but the first are made over the first one's layers.
    EXPECT_EQ((*laid)->frames_made_over_layers() - made_before, c.laid ? 5u : 0u);
    EXPECT_EQ((*drawn)->frames_made_over_layers(), 0u);
  }
}

// The framed video takes the roads footage takes: copied in as its pixels, or laid over the
// read-back under pictures laid over it, wherever its overlay step puts it and with its
// overlay's quads under it. Each frame is the one the GPU's filtered draw of it makes, to the
// bit, over three frames of footage; a frame whose layers are the last's is made over their
// kept copy. A shape over its box, or a backdrop blurred from it, keeps it drawn.
TEST_F(LaidPictures, FramedVideoTakesTheFootageRoads) {
  constexpr std::uint32_t W = 256, H = 144;
  const auto dir = ref::work_dir();
  const auto frames_of = [&](std::uint32_t w, std::uint32_t h) {
    std::vector<std::vector<std::uint8_t>> out;
    for (int t = 0; t < 3; ++t) {
      out.push_back(ref::ffmpeg_frame(dir, fmt::format("testsrc2=s={}x{}:r=25", w, h),
                                      fmt::format("trim=start_frame={},format=nv12", t * 5),
                                      fmt::format("framed-{}x{}-{}.nv12", w, h, t)));
      EXPECT_EQ(out.back().size(), std::size_t(w) * h * 3 / 2);
    }
    return out;
  };
  const auto whole = frames_of(W, H), half = frames_of(W / 2, H / 2);
  const std::string noise = noise_file(dir, "framed-noise", 30, 20, 9);
  const std::string under = noise_file(dir, "framed-under", 60, 40, 13);
  draw_list::Shape shadow;
  shadow.rect = {60, 40, 128, 72};
  shadow.fill = {0, 0, 0, 0.6f};
  shadow.extra = {4, 0.5f, 1, 1};
  draw_list::Shape over = shadow;
  over.rect = {90, 60, 20, 20};
  over.fill = {0.9f, 0.2f, 0.2f, 1};
  over.extra = {0, 0, 1, 1};
  struct Case {
    const char* name;
    bool canvas;  // the footage covers the canvas, else half its size in the middle
    bool overlay_step;  // drawn at its overlay's step, after a picture, else first of all
    std::vector<draw_list::Shape> over;  // quads drawn over it
    bool blurred_backdrop = false;
    bool laid = true;
  } cases[] = {
      {"over the canvas", true, false, {}},
      {"at its overlay's step, over a picture", false, true, {}},
      {"a shape over it", true, false, {over}, false, false},
      {"a backdrop blurred from it", false, false, {}, true, false},
  };
  auto [drawn, laid] = drawn_and_laid(ctx, W, H);
  ASSERT_TRUE(drawn && laid);
  // Footage under layers laid onto its planes is not the GPU's to the bit: its own test.
  laid->lay_layers_over_footage = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    draw_list::Scene scene;
    scene.background = {0.2f, 0.4f, 0.6f};
    if (c.blurred_backdrop) scene.backdrop = draw_list::Backdrop{draw_list::paint::Blur{20}};
    draw_list::Camera framed;
    framed.frame = c.canvas ? draw_list::Vec4{0, 0, 1, 1} : draw_list::Vec4{0, 0, 0.5f, 0.5f};
    if (!c.canvas) scene.overlay_quads.push_back(shadow);
    draw_list::scene_push_sprite(scene, picture_sprite(under, 70, 50, 60, 40));
    if (c.overlay_step) scene.order.push_back(std::uint8_t(draw_list::SceneKind::CameraOverlay));
    for (const draw_list::Shape& q : c.over) draw_list::scene_push_quad(scene, q, 0);
    draw_list::scene_push_sprite(scene, picture_sprite(noise, 81, 61, 30, 20));
    const auto& footage = c.canvas ? whole : half;
    const std::uint32_t fw = c.canvas ? W : W / 2, fh = c.canvas ? H : H / 2;
    const std::uint64_t made_before = laid->frames_made_over_layers();
    for (std::size_t t = 0; t < footage.size(); ++t) {
      SCOPED_TRACE(t);
      Frame out[2];
      for (int k = 0; k < 2; ++k) {
        Compositor& comp = k == 0 ? *drawn : *laid;
        const std::span<const std::uint8_t> planes(footage[t]);
        comp.upload_video(PlaneTarget::camera_slot(),
                          {planes.first(fw * fh), planes.subspan(fw * fh), fw, fh});
        comp.same_layers_as_last = t > 0;
        comp.render_with_camera(framed, scene);
        out[k].laid = comp.footage_laid_on_readback();
        EXPECT_TRUE(comp.read_rgba(out[k].rgba).has_value());
        comp.same_layers_as_last = true;
        comp.render_with_camera(framed, scene);
        Nv12Frame nv12;
        EXPECT_TRUE(comp.pack_nv12(nv12).has_value());
        out[k].luma = std::move(nv12.luma);
        out[k].chroma = std::move(nv12.chroma);
      }
      EXPECT_EQ(out[0].laid, 0u);
      EXPECT_EQ(out[1].laid, c.laid ? 1u : 0u);
      ASSERT_EQ(out[0].rgba.size(), std::size_t(W) * H * 4);
      // The read-back may round a step apart where footage is laid over it; the planes the
      // encoder takes are the same to the bit.
      EXPECT_GT(ref::psnr(out[0].rgba, out[1].rgba), 60.0);
      EXPECT_TRUE(out[0].luma == out[1].luma);
      EXPECT_TRUE(out[0].chroma == out[1].chroma);
    }
    EXPECT_EQ(laid->frames_made_over_layers() - made_before, c.laid ? 5u : 0u);
  }
}

// Opaque footage over the whole canvas under layers that blend normally: the layers are drawn
// over a clear frame and blended onto the footage's planes, never drawing the footage. Over
// three frames of playing footage, each frame's planes and colour are the ones the GPU makes
// drawing everything (within the rounding of one colour trip the footage no longer takes): a
// title, a picture laid as its texels, a see-through shape, a picture sliding off the edge.
// Layers in a blend mode, footage that doesn't cover the canvas or comes after another layer
// keep the footage drawn.
TEST_F(LaidPictures, LayersOverCanvasFootageAreBlendedOntoItsPlanes) {
  constexpr std::uint32_t W = 256, H = 144;
  const auto dir = ref::work_dir();
  // Colours well inside the gamut: the drawn road's trip through colour and back then loses
  // only its rounding (saturated edges would lose more to its clamp than to this road).
  std::vector<std::vector<std::uint8_t>> footage;
  for (int t = 0; t < 3; ++t) {
    footage.push_back(ref::ffmpeg_frame(
        dir, fmt::format("testsrc2=s={}x{}:r=25", W, H),
        fmt::format("trim=start_frame={},eq=contrast=0.7:saturation=0.5,format=nv12", t * 6),
        fmt::format("canvas-footage-{}.nv12", t)));
    ASSERT_EQ(footage.back().size(), std::size_t(W) * H * 3 / 2);
  }
  const std::string noise = noise_file(dir, "over-canvas", 40, 30, 17);
  const auto title = [](float x, float y) {
    layers::TextLayer l;
    text::TextSpec spec;
    spec.text = "Quarterly";
    spec.size = 28;
    l.source = layers::TextSource{spec};
    l.position = {x, y};
    l.size = {160, 40};
    draw_list::Sprite s;
    s.layer = std::make_shared<const layers::TextLayer>(l);
    return s;
  };
  draw_list::Shape veil;
  veil.rect = {20, 90, 120, 40};
  veil.fill = {0.1f, 0.3f, 0.9f, 0.45f};
  veil.extra = {0, 0, 1, 1};
  using Build = std::function<void(draw_list::Scene&, std::size_t t)>;
  struct Case {
    const char* name;
    Build build;
    bool under = true;
    draw_list::Vec4 frame = {0, 0, 1, 1};  // the footage's place
    bool framed = false;  // the framed video over its overlay, else a video layer
  } cases[] = {
      {"a title",
       [&](draw_list::Scene& s, std::size_t) { draw_list::scene_push_sprite(s, title(40, 50)); }},
      {"the framed video under a title",
       [&](draw_list::Scene& s, std::size_t) {
         s.overlay_quads.push_back(veil);
         draw_list::scene_push_sprite(s, title(40, 50));
       },
       true, draw_list::Vec4{0, 0, 1, 1}, true},
      {"a picture on its texels, laid over the rest",
       [&](draw_list::Scene& s, std::size_t) {
         draw_list::scene_push_sprite(s, title(10, 10));
         draw_list::scene_push_sprite(s, picture_sprite(noise, 181, 91, 40, 30));
       }},
      {"a see-through shape",
       [&](draw_list::Scene& s, std::size_t) { draw_list::scene_push_quad(s, veil, 0); }},
      {"a picture sliding off the edge",
       [&](draw_list::Scene& s, std::size_t t) {
         draw_list::scene_push_sprite(
             s, picture_sprite(noise, 200.5f + 25 * float(t), 60.25f, 48, 36));
       }},
      {"a shape in a blend mode",
       [&](draw_list::Scene& s, std::size_t) { draw_list::scene_push_quad(s, veil, 1); }, false},
      {"footage not covering the canvas",
       [&](draw_list::Scene& s, std::size_t) { draw_list::scene_push_sprite(s, title(40, 50)); },
       false, draw_list::Vec4{0, 0, 0.5f, 0.5f}},
  };
  auto [drawn, laid] = drawn_and_laid(ctx, W, H);
  ASSERT_TRUE(drawn && laid);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t under_before = laid->frames_over_footage();
    for (std::size_t t = 0; t < footage.size(); ++t) {
      SCOPED_TRACE(t);
      draw_list::Scene scene;
      scene.background = {0.2f, 0.4f, 0.6f};
      draw_list::Camera video;
      video.frame = c.frame;
      if (!c.framed) draw_list::scene_push_video(scene, video);
      c.build(scene, t);
      Frame out[2];
      for (int k = 0; k < 2; ++k) {
        Compositor& comp = k == 0 ? *drawn : *laid;
        const std::span<const std::uint8_t> planes(footage[t]);
        comp.upload_video(c.framed ? PlaneTarget::camera_slot() : PlaneTarget::video(0),
                          {planes.first(W * H), planes.subspan(W * H), W, H});
        const auto render = [&] {
          if (c.framed)
            comp.render_with_camera(video, scene);
          else
            comp.render(scene);
        };
        comp.same_layers_as_last = false;
        render();
        EXPECT_TRUE(comp.read_rgba(out[k].rgba).has_value());
        // The same layers again: made over their kept copy where they were laid.
        comp.same_layers_as_last = true;
        render();
        Nv12Frame nv12;
        EXPECT_TRUE(comp.pack_nv12(nv12).has_value());
        out[k].luma = std::move(nv12.luma);
        out[k].chroma = std::move(nv12.chroma);
      }
      ASSERT_EQ(out[1].luma.size(), out[0].luma.size());
      ASSERT_EQ(out[1].chroma.size(), out[0].chroma.size());
      EXPECT_GE(ref::psnr(out[0].rgba, out[1].rgba), 40.0);
      EXPECT_GE(ref::psnr(out[0].luma, out[1].luma), 40.0);
      EXPECT_GE(ref::psnr(out[0].chroma, out[1].chroma), 40.0);
      // No pixel is far off: a layer left out or a colour swapped would be.
      int worst = 0;
      for (std::size_t i = 0; i < out[0].luma.size(); ++i)
        worst = std::max(worst, std::abs(int(out[0].luma[i]) - int(out[1].luma[i])));
      for (std::size_t i = 0; i < out[0].chroma.size(); ++i)
        worst = std::max(worst, std::abs(int(out[0].chroma[i]) - int(out[1].chroma[i])));
      EXPECT_LE(worst, 6);
    }
    EXPECT_EQ(laid->frames_over_footage() - under_before, c.under ? 6u : 0u);
  }
  EXPECT_EQ(drawn->frames_over_footage(), 0u);
}

// With `lone_footage_as_planes`, a frame that is only opaque footage over the canvas at its own
// size is its planes as they came (ffmpeg's NV12 of testsrc2, to the byte), over three frames of
// playing footage, the later ones made over the first one's kept layers; its colour read back is
// the colour road's. Its planes are lent: the uploader's own bytes where it lent them with a
// keeper, else a copy that the later frames, packed while the earlier ones' planes are still
// held, leave as it was. A title, a shape, a fade, footage placed smaller or of another size, or
// a see-through output keep the colour road: their planes are the ones packed with it off.
TEST_F(LaidPictures, LoneCanvasFootageIsPackedAsItsOwnPlanes) {
  constexpr std::uint32_t W = 256, H = 144;
  const auto dir = ref::work_dir();
  std::vector<std::vector<std::uint8_t>> footage, small;
  for (int t = 0; t < 3; ++t) {
    footage.push_back(ref::ffmpeg_frame(dir, fmt::format("testsrc2=s={}x{}:r=25", W, H),
                                        fmt::format("trim=start_frame={},format=nv12", t * 5),
                                        fmt::format("lone-{}.nv12", t)));
    ASSERT_EQ(footage.back().size(), std::size_t(W) * H * 3 / 2);
    small.push_back(ref::ffmpeg_frame(dir, fmt::format("testsrc2=s={}x{}:r=25", W / 2, H / 2),
                                      fmt::format("trim=start_frame={},format=nv12", t * 5),
                                      fmt::format("lone-small-{}.nv12", t)));
    ASSERT_EQ(small.back().size(), std::size_t(W / 2) * (H / 2) * 3 / 2);
  }
  layers::TextLayer words;
  text::TextSpec spec;
  spec.text = "Launch";
  spec.size = 28;
  words.source = layers::TextSource{spec};
  words.position = {40, 50};
  words.size = {160, 40};
  draw_list::Sprite title;
  title.layer = std::make_shared<const layers::TextLayer>(words);
  draw_list::Shape rect;
  rect.rect = {20, 30, 60, 40};
  rect.fill = {0.9f, 0.2f, 0.2f, 1};
  rect.extra = {0, 0, 1, 1};
  struct Case {
    const char* name;
    std::function<void(draw_list::Scene&)> over = {};
    std::function<void(draw_list::Camera&)> set = {};
    bool alone = false;
    bool small_footage = false;
    bool transparent = false;
    bool kept = false;  // uploaded with a keeper
  } cases[] = {
      {"alone", {}, {}, true},
      {"alone, uploaded with a keeper", {}, {}, true, false, false, true},
      {"a title over it", [&](draw_list::Scene& s) { draw_list::scene_push_sprite(s, title); }},
      {"a rect over it", [&](draw_list::Scene& s) { draw_list::scene_push_quad(s, rect, 0); }},
      {"faded", {}, [](draw_list::Camera& v) { v.look.y = 0.6f; }},
      {"placed smaller", {}, [](draw_list::Camera& v) { v.frame = {0, 0, 0.5f, 0.5f}; }},
      {"of another size", {}, {}, false, true},
      {"see-through output", {}, {}, false, false, true},
  };
  auto colour = Compositor::create(ctx, W, H, gpu::TextureFormat::Rgba8Unorm);
  auto planes = Compositor::create(ctx, W, H, gpu::TextureFormat::Rgba8Unorm);
  ASSERT_TRUE(colour.has_value() && planes.has_value());
  ASSERT_FALSE((*planes)->pack_on_gpu);
  (*colour)->lay_pictures_on_readback = (*planes)->lay_pictures_on_readback = true;
  (*planes)->lone_footage_as_planes = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    draw_list::Scene scene;
    scene.background = {0.2f, 0.4f, 0.6f};
    draw_list::Camera video;
    video.frame = {0, 0, 1, 1};
    if (c.set) c.set(video);
    draw_list::scene_push_video(scene, video);
    if (c.over) c.over(scene);
    const std::uint64_t lone_before = (*planes)->frames_of_lone_footage();
    std::vector<encode::LentPlanes> held;
    for (std::size_t t = 0; t < footage.size(); ++t) {
      SCOPED_TRACE(t);
      const std::uint32_t fw = c.small_footage ? W / 2 : W, fh = c.small_footage ? H / 2 : H;
      const auto keeper = std::make_shared<const std::vector<std::uint8_t>>(
          c.small_footage ? small[t] : footage[t]);
      const std::span<const std::uint8_t> source(*keeper);
      Frame out[2];
      for (int k = 0; k < 2; ++k) {
        Compositor& comp = k == 0 ? **colour : **planes;
        comp.transparent = c.transparent;
        comp.upload_video(PlaneTarget::video(0),
                          {source.first(fw * fh), source.subspan(fw * fh), fw, fh},
                          c.kept ? keeper : nullptr);
        comp.same_layers_as_last = t > 0;
        comp.render(scene);
        Nv12Frame nv12;
        nv12.luma.assign(7, 7);  // a lending frame leaves the caller's buffers as they were
        EXPECT_TRUE(comp.pack_nv12(nv12).has_value());
        ASSERT_EQ(bool(nv12.lent), k == 1 && c.alone);
        if (nv12.lent) {
          EXPECT_EQ(nv12.luma, std::vector<std::uint8_t>(7, 7));
          EXPECT_EQ(nv12.lent.luma.data() == source.data(), c.kept);
          out[k].luma.assign(nv12.lent.luma.begin(), nv12.lent.luma.end());
          out[k].chroma.assign(nv12.lent.chroma.begin(), nv12.lent.chroma.end());
          held.push_back(std::move(nv12.lent));
        } else {
          out[k].luma = std::move(nv12.luma);
          out[k].chroma = std::move(nv12.chroma);
        }
        comp.same_layers_as_last = true;
        comp.render(scene);
        EXPECT_TRUE(comp.read_rgba(out[k].rgba).has_value());
      }
      ASSERT_EQ(out[1].luma.size(), std::size_t(W) * H);
      ASSERT_EQ(out[1].chroma.size(), std::size_t(W) * H / 2);
      if (c.alone) {
        EXPECT_TRUE(std::ranges::equal(out[1].luma, source.first(W * H)));
        EXPECT_TRUE(std::ranges::equal(out[1].chroma, source.subspan(W * H)));
      } else {
        EXPECT_TRUE(out[1].luma == out[0].luma);
        EXPECT_TRUE(out[1].chroma == out[0].chroma);
      }
      EXPECT_TRUE(out[1].rgba == out[0].rgba) << ref::psnr(out[0].rgba, out[1].rgba) << " dB";
    }
    // Every frame's planes, held while the later frames were made, are still that frame's.
    ASSERT_EQ(held.size(), c.alone ? footage.size() : 0u);
    for (std::size_t t = 0; t < held.size(); ++t) {
      SCOPED_TRACE(t);
      const std::span<const std::uint8_t> source(footage[t]);
      EXPECT_TRUE(std::ranges::equal(held[t].luma, source.first(W * H)));
      EXPECT_TRUE(std::ranges::equal(held[t].chroma, source.subspan(W * H)));
    }
    EXPECT_EQ((*planes)->frames_of_lone_footage() - lone_before, c.alone ? 3u : 0u);
  }
  EXPECT_EQ((*colour)->frames_of_lone_footage(), 0u);
}

// Ungraded pictures are drawn by the lean entry: the same pixels as the full one's, however
// they are placed.
TEST_F(LaidPictures, UngradedPicturesDrawnLeanAreTheFullEntrysPixels) {
  constexpr std::uint32_t W = 160, H = 90;
  const auto dir = ref::work_dir();
  const std::string noise = noise_file(dir, "noise", 100, 70, 5);
  using Set = std::function<void(layers::TextLayer&, draw_list::Sprite&)>;
  struct Case {
    const char* name;
    float x, y, w, h;
    Set set;
  } cases[] = {
      {"on its texels", 30, 10, 100, 70, {}},
      {"scaled between pixels", 12.3f, 5.6f, 131.7f, 77.1f, {}},
      {"turned and faded", 30, 10, 100, 70,
       [](layers::TextLayer& l, draw_list::Sprite&) { l.rotation = 0.4f, l.opacity = 0.6f; }},
      {"rounded, tinted and mirrored", 30, 10, 100, 70,
       [](layers::TextLayer& l, draw_list::Sprite&) {
         l.corner_radius = 12;
         l.tint = std::array<float, 4>{1, 0.5f, 0, 0.5f};
         l.mirror_h = true;
       }},
      {"cropped to cover", 10, 10, 140, 50,
       [](layers::TextLayer& l, draw_list::Sprite&) {
         l.crop_origin = {0.1f, 0.2f};
         l.crop_size = {0.7f, 0.6f};
       }},
      {"graded (the full entry either way)", 30, 10, 100, 70,
       [](layers::TextLayer& l, draw_list::Sprite&) {
         l.grade = layers::PictureGrade{{0.2f, 0.1f, 0, 0}};
       }},
  };
  auto comp = Compositor::create(ctx, W, H, gpu::TextureFormat::Rgba8Unorm);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  (*comp)->lay_pictures_on_readback = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    draw_list::Scene scene;
    scene.background = {0.2f, 0.4f, 0.6f};
    draw_list::scene_push_sprite(scene, picture_sprite(noise, c.x, c.y, c.w, c.h, c.set));
    std::vector<std::uint8_t> out[2];
    for (int lean = 0; lean < 2; ++lean) {
      (*comp)->text_pass().lean_pictures = lean == 1;
      (*comp)->render(scene);
      ASSERT_TRUE((*comp)->read_rgba(out[lean]).has_value());
    }
    EXPECT_TRUE(out[0] == out[1]) << ref::psnr(out[0], out[1]) << " dB";
  }
}

// ffmpeg's overlay of the same straight-alpha picture on the same ground: within a level; and
// a picture large enough to be laid in parts is the GPU's to the bit.
TEST_F(LaidPictures, MatchFfmpegsOverlay) {
  constexpr std::uint32_t W = 640, H = 360;
  const auto dir = ref::work_dir();
  const std::string ground =
      picture_file(dir, "ground", W, H, [](std::uint32_t x, std::uint32_t y) {
        return std::array<std::uint8_t, 4>{std::uint8_t(x * 3), std::uint8_t(y * 5),
                                           std::uint8_t(x + 2 * y), 255};
      });
  const std::string top = noise_file(dir, "top", 600, 340, 3);
  draw_list::Scene scene;
  draw_list::scene_push_sprite(scene, picture_sprite(ground, 0, 0, W, H));
  draw_list::scene_push_sprite(scene, picture_sprite(top, 37, 12, 600, 340));
  auto comp = Compositor::create(ctx, W, H, gpu::TextureFormat::Rgba8Unorm);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  const Frame drawn = draw(**comp, scene, false), laid = draw(**comp, scene, true);
  ASSERT_EQ(laid.laid, 2u);
  EXPECT_TRUE(drawn.rgba == laid.rgba) << ref::psnr(drawn.rgba, laid.rgba) << " dB";
  const auto out = dir / "overlay.rgba";
  ASSERT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-i", ground, "-i", top, "-filter_complex",
                        "[0][1]overlay=x=37:y=12:format=rgb,format=rgba", "-frames:v", "1", "-f",
                        "rawvideo", out.string()}));
  const auto expected = ref::read_file(out);
  ASSERT_EQ(expected.size(), laid.rgba.size());
  int worst = 0;
  for (std::size_t i = 0; i < expected.size(); ++i)
    worst = std::max(worst, std::abs(int(expected[i]) - int(laid.rgba[i])));
  EXPECT_LE(worst, 1);
  EXPECT_GE(ref::psnr(expected, laid.rgba), 50.0);
  RecordProperty("against ffmpeg",
                 fmt::format("{:.2f} dB, worst {}", ref::psnr(expected, laid.rgba), worst));
}

}  // namespace
}  // namespace qm_engine::compositor
