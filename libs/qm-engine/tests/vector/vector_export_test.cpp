// The Lottie and SVG export of a project of shapes, a title and keyed motion: rlottie's frames
// of our Lottie file and rsvg-convert's picture of our SVG against the engine's own frames; the
// export's refusals and notes.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <rlottie_capi.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "compositor/references.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/picture/picture.hpp"
#include "qm/engine/vector/export_vector.hpp"
#include "qm/engine/vector/lottie.hpp"

namespace qm_engine::vector {
namespace {

namespace refs = qm_engine::compositor::testing;
namespace clip = qm_core::model::clip;
namespace anim = qm_core::model::animation;
using qm_core::Time;
using qm_core::model::project::Project;

constexpr std::uint32_t W = 640, H = 360;

clip::Clip& add(Project& p, clip::ClipKind kind, clip::TrackKind track, std::uint16_t lane,
                clip::ClipContent content, std::array<float, 4> box) {
  auto c = clip::Clip::make(kind, track, Time::from_ms(0), Time::from_ms(2000));
  c.lane_index = lane;
  c.content = std::move(content);
  c.transform.x = box[0], c.transform.y = box[1], c.transform.width = box[2], c.transform.height = box[3];
  p.timeline.clips.push_back(std::move(c));
  return p.timeline.clips.back();
}

void key(clip::Clip& c, anim::AnimProp prop, std::int64_t ms, float value) {
  anim::Keyframe k;
  k.property = prop;
  k.time = Time::from_ms(ms);
  k.value = value;
  c.keyframes.push_back(k);
}

// A rounded rectangle moving and turning, a stroked ellipse fading, a drawn path, and a title.
Project motion_project() {
  Project p = qm_core::model::project::new_project("Motion");
  p.background = "#1E2A44";
  clip::ShapeContent rect;
  rect.fill = "#F2B134";
  rect.corner_radius = 40;
  auto& moving = add(p, clip::ClipKind::Shape, clip::TrackKind::Shapes, 0, clip::ClipContent{rect},
                     {0.05f, 0.55f, 0.25f, 0.3f});
  key(moving, anim::AnimProp::X, 0, 0.05f);
  key(moving, anim::AnimProp::X, 1500, 0.6f);
  key(moving, anim::AnimProp::Rotation, 0, 0);
  key(moving, anim::AnimProp::Rotation, 1500, 45);

  clip::ShapeContent oval;
  oval.shape = clip::ShapeKind::ellipse;
  oval.fill = "#3FB8AF";
  oval.stroke = "#FFFFFF";
  oval.stroke_width = 12;
  auto& fading = add(p, clip::ClipKind::Shape, clip::TrackKind::Shapes, 1, clip::ClipContent{oval},
                     {0.62f, 0.08f, 0.2f, 0.35f});
  key(fading, anim::AnimProp::Opacity, 0, 1);
  key(fading, anim::AnimProp::Opacity, 1500, 0.2f);

  // A drawn path of lines and curves.
  clip::ShapeContent drawn;
  drawn.shape = clip::ShapeKind::path;
  drawn.path = "M50 0 C80 20 100 60 100 100 L0 100 Q0 40 50 0Z";
  drawn.fill = "#E84A5F";
  add(p, clip::ClipKind::Shape, clip::TrackKind::Shapes, 2, clip::ClipContent{drawn}, {0.4f, 0.1f, 0.16f, 0.3f});

  clip::TextContent title;
  title.text = "Vector";
  title.size = 120;
  title.weight = 700;
  title.color = "#FFFFFF";
  title.font = "DejaVu Sans";
  add(p, clip::ClipKind::Title, clip::TrackKind::Titles, 0, clip::ClipContent{title}, {0.02f, 0.05f, 0.36f, 0.3f});
  return p;
}

std::vector<std::uint8_t> rgb_of_rgba(const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(rgba.size() / 4 * 3);
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), rgba.begin() + std::ptrdiff_t(i), rgba.begin() + std::ptrdiff_t(i + 3));
  return rgb;
}

void write_ppm(const std::filesystem::path& file, const std::vector<std::uint8_t>& rgb) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << W << " " << H << "\n255\n";
  out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
}

class VectorExport : public gpu::testing::LavapipeTest {};

TEST_F(VectorExport, RlottiePlaysOurLottieAsTheEngineDrawsIt) {
  const auto dir = refs::work_dir();
  const Project p = motion_project();
  VectorExportOptions o;
  o.path = (dir / "motion.json").string();
  o.width = W, o.height = H, o.fps = 30;
  const auto done = export_vector(p, o, VectorFormat::Lottie);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->frames, 60u);
  EXPECT_EQ(done->layers, 5u);  // background, three shapes, the title

  std::ifstream in(o.path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Lottie_Animation* anim = lottie_animation_from_data(text.c_str(), "motion", "");
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(lottie_animation_get_totalframe(anim), 60u);
  auto renderer = export_::FrameRenderer::create(W, H);
  ASSERT_TRUE(renderer);
  std::vector<std::uint32_t> argb(std::size_t(W) * H);
  for (const std::size_t frame : {0u, 15u, 45u}) {
    SCOPED_TRACE(frame);
    lottie_animation_render(anim, frame, argb.data(), W, H, W * 4);
    std::vector<std::uint8_t> theirs;
    for (std::uint32_t px : argb) {
      theirs.push_back(std::uint8_t(px >> 16));
      theirs.push_back(std::uint8_t(px >> 8));
      theirs.push_back(std::uint8_t(px));
    }
    const auto rgba = renderer->render_rgba(p, std::int64_t(frame) * 1000000 / 30);
    ASSERT_TRUE(rgba);
    const auto ours = rgb_of_rgba(*rgba);
    write_ppm(dir / ("rlottie-" + std::to_string(frame) + ".ppm"), theirs);
    write_ppm(dir / ("engine-" + std::to_string(frame) + ".ppm"), ours);
    const double db = refs::psnr(ours, theirs);
    EXPECT_GE(db, 30.0);
    RecordProperty("psnr_db_" + std::to_string(frame), std::to_string(db));
  }
  lottie_animation_destroy(anim);
}

// The keyframes written for each layer, played back as the straight lines a player draws
// between them, stay within each track's tolerance of the frame-by-frame samples at every frame.
TEST(VectorExportKeys, EveryFrameOfTheWrittenTracksIsWithinItsBound) {
  const Project p = motion_project();
  VectorExportOptions o;
  o.width = W, o.height = H, o.fps = 30;
  std::vector<std::string> notes;
  const auto doc = build_vector_doc(p, o, notes);
  ASSERT_TRUE(doc) << doc.error();
  const nlohmann::json lottie = nlohmann::json::parse(write_lottie(*doc, "t", false));
  // Layers are written top first, one per shape, and every layer here holds one shape.
  const std::size_t n = doc->layers.size();
  ASSERT_EQ(lottie["layers"].size(), n);
  std::size_t animated = 0;
  for (std::size_t li = 0; li < n; ++li) {
    const auto& layer = doc->layers[li];
    const nlohmann::json* written = &lottie["layers"][n - 1 - li];
    ASSERT_EQ((*written)["ip"], layer.start);
    const auto value_at = [](const nlohmann::json& prop, double frame, std::size_t c) {
      if (prop["a"] == 0) return prop["k"].is_array() ? prop["k"][c].get<double>() : prop["k"].get<double>();
      const auto& keys = prop["k"];
      if (frame <= keys.front()["t"].get<double>()) return keys.front()["s"][c].get<double>();
      for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        const double t0 = keys[i]["t"], t1 = keys[i + 1]["t"];
        if (frame <= t1) {
          const double f = (frame - t0) / (t1 - t0);
          return keys[i]["s"][c].get<double>() + f * (keys[i + 1]["s"][c].get<double>() - keys[i]["s"][c].get<double>());
        }
      }
      return keys.back()["s"][c].get<double>();
    };
    const auto& ks = (*written)["ks"];
    animated += ks["p"]["a"] == 1 || ks["r"]["a"] == 1 || ks["o"]["a"] == 1;
    for (std::size_t k = 0; k < layer.positions.size(); ++k) {
      const double f = double(layer.start + k);
      SCOPED_TRACE(layer.name + " frame " + std::to_string(k));
      EXPECT_NEAR(value_at(ks["p"], f, 0), layer.positions[k].x, 0.25 + 1e-3);
      EXPECT_NEAR(value_at(ks["p"], f, 1), layer.positions[k].y, 0.25 + 1e-3);
      EXPECT_NEAR(value_at(ks["r"], f, 0), layer.rotations[k], 0.05 + 1e-4);
      EXPECT_NEAR(value_at(ks["o"], f, 0), layer.opacities[k], 0.25 + 1e-4);
    }
  }
  EXPECT_GE(animated, 2u);  // the moving rectangle and the fading ellipse
}

TEST_F(VectorExport, RsvgDrawsOurSvgAsTheEngineDrawsItsFirstFrame) {
  const auto dir = refs::work_dir();
  const Project p = motion_project();
  VectorExportOptions o;
  o.path = (dir / "nested" / "motion.svg").string();
  o.width = W, o.height = H, o.fps = 30;
  const auto done = export_vector(p, o, VectorFormat::Svg);
  ASSERT_TRUE(done) << done.error();
  const auto png = dir / "motion.png";
  ASSERT_TRUE(refs::run({"rsvg-convert", "-o", png.string(), o.path}));
  const auto pic = sprite::decode_png(refs::read_file(png));
  ASSERT_TRUE(pic);
  ASSERT_EQ(pic->width, W);
  auto renderer = export_::FrameRenderer::create(W, H);
  ASSERT_TRUE(renderer);
  const auto rgba = renderer->render_rgba(p, 0);
  ASSERT_TRUE(rgba);
  const auto ours = rgb_of_rgba(*rgba), theirs = rgb_of_rgba(pic->pixels);
  write_ppm(dir / "rsvg-0.ppm", theirs);
  write_ppm(dir / "engine-0.ppm", ours);
  const double db = refs::psnr(ours, theirs);
  EXPECT_GE(db, 30.0);
  RecordProperty("psnr_db", std::to_string(db));
}

// Stars of several point counts and inner radii, large in a small square frame: rsvg-convert's
// picture of the SVG's outline against the frame's own star. A star whose inner corners lie
// beyond the polygon's sides (0.95 of five points) is drawn from its outline, the others by
// the shape shader.
TEST_F(VectorExport, StarsKeepTheirInnerRadiusInTheFrameAndInTheFile) {
  const auto dir = refs::work_dir();
  constexpr std::uint32_t S = 160;
  auto renderer = export_::FrameRenderer::create(S, S);
  ASSERT_TRUE(renderer);
  const struct {
    int sides;
    float inner;
  } stars[] = {{5, 0.45f}, {8, 0.25f}, {3, 0.6f}, {5, 0.95f}};
  for (const auto& c : stars) {
    const std::string name = fmt::format("star-{}-{}", c.sides, c.inner);
    SCOPED_TRACE(name);
    Project p = qm_core::model::project::new_project("Stars");
    p.background = "#000000";
    clip::ShapeContent star;
    star.shape = clip::ShapeKind::star;
    star.sides = static_cast<std::uint8_t>(c.sides);
    star.inner_ratio = c.inner;
    star.fill = "#FFFFFF";
    add(p, clip::ClipKind::Shape, clip::TrackKind::Shapes, 0, clip::ClipContent{star},
        {0.05f, 0.05f, 0.9f, 0.9f});
    VectorExportOptions o;
    o.path = (dir / (name + ".svg")).string();
    o.width = S, o.height = S, o.fps = 30;
    const auto done = export_vector(p, o, VectorFormat::Svg);
    ASSERT_TRUE(done) << done.error();
    const auto png = dir / (name + ".png");
    ASSERT_TRUE(refs::run({"rsvg-convert", "-o", png.string(), o.path}));
    const auto pic = sprite::decode_png(refs::read_file(png));
    ASSERT_TRUE(pic);
    ASSERT_EQ(pic->width, S);
    const auto rgba = renderer->render_rgba(p, 0);
    ASSERT_TRUE(rgba);
    const auto ours = rgb_of_rgba(*rgba), theirs = rgb_of_rgba(pic->pixels);
    // White ink where one picture has it and the other has none.
    std::size_t apart = 0;
    for (std::size_t i = 0; i < ours.size(); i += 3) apart += std::abs(int(ours[i]) - int(theirs[i])) > 128;
    const double db = refs::psnr(ours, theirs);
    EXPECT_GE(db, 26.0);
    EXPECT_LT(apart, std::size_t{S} * S / 200) << apart;
    RecordProperty("psnr_db_" + name, std::to_string(db));
  }
}

// A text on a circle with its line: the letters, placed along the path as the frame places
// them and drawn as one picture over the line, as rsvg-convert draws our SVG.
TEST_F(VectorExport, TextOnAPathIsDrawnWhereTheFrameDrawsIt) {
  const auto dir = refs::work_dir();
  Project p = qm_core::model::project::new_project("Ring");
  p.background = "#101820";
  clip::TextContent t;
  t.text = "AROUND THE RING";
  t.size = 60;
  t.color = "#FFFFFF";
  t.font = "DejaVu Sans";
  clip::TextPath path;
  path.show_path = true;
  path.path_color = "#FF4040";
  path.path_width = 6;
  t.path = path;
  add(p, clip::ClipKind::Title, clip::TrackKind::Titles, 0, clip::ClipContent{t},
      {220.0f / W, 80.0f / H, 200.0f / W, 200.0f / H});
  VectorExportOptions o;
  o.path = (dir / "ring.svg").string();
  o.width = W, o.height = H, o.fps = 30;
  const auto done = export_vector(p, o, VectorFormat::Svg);
  ASSERT_TRUE(done) << done.error();
  const auto png = dir / "ring.png";
  ASSERT_TRUE(refs::run({"rsvg-convert", "-o", png.string(), o.path}));
  const auto pic = sprite::decode_png(refs::read_file(png));
  ASSERT_TRUE(pic);
  auto renderer = export_::FrameRenderer::create(W, H);
  ASSERT_TRUE(renderer);
  const auto rgba = renderer->render_rgba(p, 0);
  ASSERT_TRUE(rgba);
  const auto ours = rgb_of_rgba(*rgba), theirs = rgb_of_rgba(pic->pixels);
  write_ppm(dir / "rsvg-ring.ppm", theirs);
  write_ppm(dir / "engine-ring.ppm", ours);
  // The frame is mostly thin strokes (a 2 px line, 20 px letters), whose edges two rasterisers
  // draw a little differently: aligned they score 29 dB here, the same picture moved by one
  // pixel 27 dB, by two 24 dB.
  const double db = refs::psnr(ours, theirs);
  EXPECT_GE(db, 28.0);
  RecordProperty("psnr_db", std::to_string(db));
}

}  // namespace
}  // namespace qm_engine::vector
