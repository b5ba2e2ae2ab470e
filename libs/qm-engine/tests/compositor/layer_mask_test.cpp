// Drawn masks on a video layer and on a colour layer, rendered on lavapipe, against the same
// outline drawn by cairo at the output size.

#include <gtest/gtest.h>

#include <cmath>

#include "compositor/cairo_outline.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/mask_raster/mask_raster.hpp"

namespace qm_engine::compositor {
namespace layer_mask_test {

namespace mask = qm_core::model::mask;
constexpr std::uint32_t W = 640, H = 360;

// A curved outline: a blob of four points with handles.
mask::LayerMask blob() {
  mask::LayerMask m;
  m.id = "blob";
  m.points = {{0.5f, 0.15f, -0.2f, 0, 0.2f, 0},
              {0.85f, 0.5f, 0, -0.2f, 0, 0.2f},
              {0.5f, 0.85f, 0.2f, 0, -0.2f, 0},
              {0.2f, 0.5f, 0, 0.25f, 0, -0.25f}};
  return m;
}

// cairo's coverage of the outline at the output size.
std::vector<std::uint8_t> cairo_mask(const mask::LayerMask& m) {
  return testing::cairo_outline_coverage(m.points, W, H);
}

double mean_abs(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / double(a.size());
}

class LayerMasks : public gpu::testing::LavapipeTest {};

TEST_F(LayerMasks, VideoLayerShowsOnlyInsideItsDrawnMask) {
  const auto m = blob();
  const auto raster = mask_raster::rasterize({&m, 1}, 0, float(W) / H);
  ASSERT_TRUE(raster.has_value());
  auto comp = Compositor::open(W, H);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  (*comp)->transparent = true;
  // White video: luma 235, neutral chroma.
  std::vector<std::uint8_t> luma(W * H, 235), chroma(W * H / 2, 128);
  (*comp)->upload_video(PlaneTarget::video(0), {luma, chroma, W, H});
  (*comp)->set_layer_mask(PlaneTarget::video(0),
                          LayerMask{*raster->coverage, raster->key, raster->width, raster->height});
  draw_list::Scene s;
  draw_list::Camera c;
  c.frame = {0, 0, 1, 1};
  draw_list::scene_push_video(s, c);
  (*comp)->render(s);
  std::vector<std::uint8_t> rgba;
  ASSERT_TRUE((*comp)->read_rgba(rgba).has_value());
  std::vector<std::uint8_t> alpha(W * H);
  for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = rgba[i * 4 + 3];
  const auto expected = cairo_mask(m);
  const double diff = mean_abs(alpha, expected);
  EXPECT_LT(diff, 1.5);
  RecordProperty("mean_abs_alpha", std::to_string(diff));
  EXPECT_EQ(alpha[180 * W + 320], 255);
  EXPECT_EQ(alpha[10 * W + 10], 0);
}

// A video layer with neither matte nor mask is drawn without reading them; the picture must be
// the one a full matte and a full mask give, byte for byte, with opacity and rounded corners.
TEST_F(LayerMasks, VideoLayerWithoutMatteOrMaskEqualsOneWithFullOnes) {
  constexpr std::uint32_t w = 96, h = 64;
  auto comp = Compositor::open(w, h);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  std::vector<std::uint8_t> luma(w * h), chroma(w * h / 2);
  for (std::size_t i = 0; i < luma.size(); ++i)
    luma[i] = std::uint8_t(16 + (i * 7 + i / w * 3) % 219);
  for (std::size_t i = 0; i < chroma.size(); ++i) chroma[i] = std::uint8_t(64 + (i * 5) % 128);
  draw_list::Scene s;
  s.background_set = 1;
  s.background = {0.1f, 0.6f, 0.3f};
  draw_list::Camera c;
  c.frame = {0.1f, -0.05f, 0.7f, 0.8f};
  c.look.y = 0.75f;  // opacity
  c.out.z = 9;       // corner radius
  draw_list::scene_push_video(s, c);
  const auto draw = [&] {
    (*comp)->render(s);
    std::vector<std::uint8_t> rgba;
    EXPECT_TRUE((*comp)->read_rgba(rgba).has_value());
    return rgba;
  };
  (*comp)->upload_video(PlaneTarget::video(0), {luma, chroma, w, h});
  const auto bare = draw();
  const std::vector<std::uint8_t> full(w * h, 255);
  (*comp)->upload_matte(PlaneTarget::video(0), full, w, h, 1);
  (*comp)->set_layer_mask(PlaneTarget::video(0), LayerMask{full, 7, w, h});
  const auto sampled = draw();
  ASSERT_EQ(bare.size(), sampled.size());
  EXPECT_TRUE(bare == sampled);
  // The layer was drawn: its middle is neither the background nor empty.
  const std::size_t mid = (h / 2 * w + w / 2) * 4;
  EXPECT_NE(bare[mid + 1], 153);
}

TEST_F(LayerMasks, ColourLayerGradesOnlyInsideItsDrawnMask) {
  const auto m = blob();
  const auto raster = mask_raster::rasterize({&m, 1}, 0, float(W) / H);
  ASSERT_TRUE(raster.has_value());
  auto comp = Compositor::open(W, H);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  draw_list::Scene s;
  draw_list::Shape q;
  q.rect = {0, 0, float(W), float(H)};
  q.fill = {0, 0, 0, 1};
  q.extra = {0, 0, 1, 1};
  draw_list::scene_push_quad(s, q, 0);
  draw_list::ColorLayer layer;
  layer.faded_blacks = 1;  // black becomes white where the mask selects
  layer.mask = draw_list::MaskBitmap{raster->coverage, raster->key, raster->width, raster->height};
  s.color_layers.push_back(layer);
  s.order.push_back(std::uint8_t(draw_list::SceneKind::ColorLayer));
  (*comp)->render(s);
  std::vector<std::uint8_t> rgba;
  ASSERT_TRUE((*comp)->read_rgba(rgba).has_value());
  std::vector<std::uint8_t> red(W * H);
  for (std::size_t i = 0; i < red.size(); ++i) red[i] = rgba[i * 4];
  const double diff = mean_abs(red, cairo_mask(m));
  EXPECT_LT(diff, 1.5);
  RecordProperty("mean_abs_red", std::to_string(diff));
}

}  // namespace layer_mask_test
}  // namespace qm_engine::compositor
