// Drawn masks on a video layer and on a colour layer, rendered on lavapipe, against the same
// outline drawn by cairo at the output size.

#include <gtest/gtest.h>

#include <cmath>

#include "compositor/cairo_outline.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/mask_raster/mask_raster.hpp"

namespace qm_engine::compositor {
namespace {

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
  Scene s;
  Camera c;
  c.frame = {0, 0, 1, 1};
  scene_push_video(s, c);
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

TEST_F(LayerMasks, ColourLayerGradesOnlyInsideItsDrawnMask) {
  const auto m = blob();
  const auto raster = mask_raster::rasterize({&m, 1}, 0, float(W) / H);
  ASSERT_TRUE(raster.has_value());
  auto comp = Compositor::open(W, H);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  Scene s;
  Shape q;
  q.rect = {0, 0, float(W), float(H)};
  q.fill = {0, 0, 0, 1};
  q.extra = {0, 0, 1, 1};
  scene_push_quad(s, q, 0);
  ColorLayer layer;
  layer.faded_blacks = 1;  // black becomes white where the mask selects
  layer.mask = MaskBitmap{raster->coverage, raster->key, raster->width, raster->height};
  s.color_layers.push_back(layer);
  s.order.push_back(std::uint8_t(SceneKind::ColorLayer));
  (*comp)->render(s);
  std::vector<std::uint8_t> rgba;
  ASSERT_TRUE((*comp)->read_rgba(rgba).has_value());
  std::vector<std::uint8_t> red(W * H);
  for (std::size_t i = 0; i < red.size(); ++i) red[i] = rgba[i * 4];
  const double diff = mean_abs(red, cairo_mask(m));
  EXPECT_LT(diff, 1.5);
  RecordProperty("mean_abs_red", std::to_string(diff));
}

}  // namespace
}  // namespace qm_engine::compositor
