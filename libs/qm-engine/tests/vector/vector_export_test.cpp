// The Lottie and SVG export of a project of shapes, a title and keyed motion: rlottie's frames
// of our Lottie file and rsvg-convert's picture of our SVG against the engine's own frames; the
// export's refusals and notes.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <rlottie_capi.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <fstream>
#include <nlohmann/json.hpp>

#include "compositor/references.hpp"
#include "encode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/picture/picture.hpp"
#include "qm/engine/vector/export_vector.hpp"
#include "qm/engine/vector/lottie.hpp"

namespace qm_engine::vector {
namespace vector_export_test {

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
  c.transform.x = box[0], c.transform.y = box[1], c.transform.width = box[2],
  c.transform.height = box[3];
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
  add(p, clip::ClipKind::Shape, clip::TrackKind::Shapes, 2, clip::ClipContent{drawn},
      {0.4f, 0.1f, 0.16f, 0.3f});

  clip::TextContent title;
  title.text = "Vector";
  title.size = 120;
  title.weight = 700;
  title.color = "#FFFFFF";
  title.font = "DejaVu Sans";
  add(p, clip::ClipKind::Title, clip::TrackKind::Titles, 0, clip::ClipContent{title},
      {0.02f, 0.05f, 0.36f, 0.3f});
  return p;
}

std::vector<std::uint8_t> rgb_of_rgba(const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(rgba.size() / 4 * 3);
  for (std::size_t i = 0; i < rgba.size(); i += 4)
    rgb.insert(rgb.end(), rgba.begin() + std::ptrdiff_t(i), rgba.begin() + std::ptrdiff_t(i + 3));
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
      if (prop["a"] == 0)
        return prop["k"].is_array() ? prop["k"][c].get<double>() : prop["k"].get<double>();
      const auto& keys = prop["k"];
      if (frame <= keys.front()["t"].get<double>()) return keys.front()["s"][c].get<double>();
      for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        const double t0 = keys[i]["t"], t1 = keys[i + 1]["t"];
        if (frame <= t1) {
          const double f = (frame - t0) / (t1 - t0);
          return keys[i]["s"][c].get<double>() +
                 f * (keys[i + 1]["s"][c].get<double>() - keys[i]["s"][c].get<double>());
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

// What rsvg-convert draws of an SVG file and rlottie of a Lottie file's frame, as RGB.
std::vector<std::uint8_t> rsvg_rgb(const std::filesystem::path& svg, std::uint32_t width) {
  const auto png = std::filesystem::path(svg).replace_extension(".png");
  EXPECT_TRUE(refs::run({"rsvg-convert", "-o", png.string(), svg.string()}));
  const auto pic = sprite::decode_png(refs::read_file(png));
  EXPECT_TRUE(pic && pic->width == width);
  return pic ? rgb_of_rgba(pic->pixels) : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> rlottie_rgb(Lottie_Animation* anim, std::size_t frame, std::uint32_t w,
                                      std::uint32_t h) {
  std::vector<std::uint32_t> argb(std::size_t(w) * h);
  lottie_animation_render(anim, frame, argb.data(), w, h, w * 4);
  std::vector<std::uint8_t> rgb;
  for (std::uint32_t px : argb) {
    rgb.push_back(std::uint8_t(px >> 16));
    rgb.push_back(std::uint8_t(px >> 8));
    rgb.push_back(std::uint8_t(px));
  }
  return rgb;
}

// Clips in a moving group and a clip following a turning parent are written where the frame
// draws them: rsvg-convert's picture of the SVG (its first frame) and rlottie's frames of the
// Lottie file against the engine's frames at the same times.
TEST_F(VectorExport, GroupedAndParentedClipsAreWrittenWhereTheFrameDrawsThem) {
  const auto dir = refs::work_dir();
  constexpr std::uint32_t w = 320, h = 180;
  Project p = qm_core::model::project::new_project("World");
  p.background = "#000000";
  const auto shape = [&](const char* fill, float x, float y, float bw, float bh,
                         std::uint16_t lane) -> clip::Clip& {
    clip::ShapeContent s;
    s.fill = fill;
    return add(p, clip::ClipKind::Shape, clip::TrackKind::Shapes, lane, clip::ClipContent{s},
               {x / w, y / h, bw / w, bh / h});
  };
  // Two bars in a group that is turned 30 degrees, grown by half, moved and faded.
  const auto group = *qm_core::GroupId::parse("6f1c2d3e-4a5b-4c6d-8e7f-101112131415");
  clip::GroupMotion m;
  m.group = group;
  m.rotation = 30;
  m.scale = 1.5f;
  m.x = 0.1f;
  m.opacity = 0.8f;
  std::uint16_t lane = 0;
  for (const auto& r :
       {std::array<float, 4>{40, 70, 40, 20}, std::array<float, 4>{120, 90, 40, 20}}) {
    auto& c = shape("#FF4040", r[0], r[1], r[2], r[3], lane++);
    clip::ClipGroup g;
    g.id = group;
    g.name = "Pair";
    c.group = g;
    c.group_motions = {m};
  }
  // A parent keyed to move and turn a quarter over two seconds, and a child swinging with it.
  auto& parent = shape("#40FF40", 240, 20, 30, 20, lane++);
  key(parent, anim::AnimProp::X, 0, 240.0f / w);
  key(parent, anim::AnimProp::X, 2000, 272.0f / w);
  key(parent, anim::AnimProp::Rotation, 0, 0);
  key(parent, anim::AnimProp::Rotation, 2000, 90);
  const auto parent_id = parent.id;
  shape("#4080FF", 250, 80, 20, 10, lane++).parent = parent_id;

  VectorExportOptions o;
  o.width = w, o.height = h, o.fps = 30;
  o.path = (dir / "world.svg").string();
  ASSERT_TRUE(export_vector(p, o, VectorFormat::Svg));
  const auto svg = rsvg_rgb(o.path, w);
  o.path = (dir / "world.json").string();
  ASSERT_TRUE(export_vector(p, o, VectorFormat::Lottie));
  std::ifstream in(o.path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Lottie_Animation* lottie = lottie_animation_from_data(text.c_str(), "world", "");
  ASSERT_NE(lottie, nullptr);

  auto renderer = export_::FrameRenderer::create(w, h);
  ASSERT_TRUE(renderer);
  const struct {
    const char* what;
    std::size_t frame;
    bool svg;
  } cases[] = {
      {"svg", 0, true}, {"lottie", 0, false}, {"lottie", 30, false}, {"lottie", 55, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} frame {}", c.what, c.frame));
    const auto rgba = renderer->render_rgba(p, std::int64_t(c.frame) * 1000000 / 30);
    ASSERT_TRUE(rgba);
    const auto ours = rgb_of_rgba(*rgba);
    const auto theirs = c.svg ? svg : rlottie_rgb(lottie, c.frame, w, h);
    ASSERT_EQ(theirs.size(), ours.size());
    // Pixels with ink in one picture and none in the other: a misplaced bar shows as hundreds.
    std::size_t apart = 0;
    for (std::size_t i = 0; i < ours.size(); i += 3) {
      const int a = std::max({ours[i], ours[i + 1], ours[i + 2]}),
                b = std::max({theirs[i], theirs[i + 1], theirs[i + 2]});
      apart += std::abs(a - b) > 100;
    }
    const double db = refs::psnr(ours, theirs);
    EXPECT_GE(db, 30.0);
    EXPECT_LT(apart, 40u);
    RecordProperty(fmt::format("psnr_db_{}_{}", c.what, c.frame), std::to_string(db));
  }
  lottie_animation_destroy(lottie);
}

// Stars of several point counts and inner radii, and polygons of several sides, large in a
// small square frame: rsvg-convert's picture of the SVG's outline against the frame's own. A
// star whose inner corners lie beyond the polygon's sides (0.95 of five points) is drawn from
// its outline, the others by the shape shader.
TEST_F(VectorExport, StarsKeepTheirInnerRadiusInTheFrameAndInTheFile) {
  const auto dir = refs::work_dir();
  constexpr std::uint32_t S = 160;
  auto renderer = export_::FrameRenderer::create(S, S);
  ASSERT_TRUE(renderer);
  const struct {
    clip::ShapeKind kind;
    int sides;
    float inner;
  } stars[] = {{clip::ShapeKind::star, 5, 0.45f},   {clip::ShapeKind::star, 8, 0.25f},
               {clip::ShapeKind::star, 3, 0.6f},    {clip::ShapeKind::star, 5, 0.95f},
               {clip::ShapeKind::polygon, 3, 0.5f}, {clip::ShapeKind::polygon, 5, 0.5f},
               {clip::ShapeKind::polygon, 6, 0.5f}, {clip::ShapeKind::polygon, 9, 0.5f}};
  for (const auto& c : stars) {
    const bool polygon = c.kind == clip::ShapeKind::polygon;
    const std::string name =
        polygon ? fmt::format("polygon-{}", c.sides) : fmt::format("star-{}-{}", c.sides, c.inner);
    SCOPED_TRACE(name);
    Project p = qm_core::model::project::new_project("Stars");
    p.background = "#000000";
    clip::ShapeContent star;
    star.shape = c.kind;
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
    for (std::size_t i = 0; i < ours.size(); i += 3)
      apart += std::abs(int(ours[i]) - int(theirs[i])) > 128;
    const double db = refs::psnr(ours, theirs);
    EXPECT_GE(db, 26.0);
    EXPECT_LT(apart, std::size_t{S} * S / 200) << apart;
    RecordProperty("psnr_db_" + name, std::to_string(db));
  }
}

// A text on a circle with its line, as outline letters over the path's line: rsvg-convert's
// picture of our SVG and rlottie's frames of our Lottie file against the frame; the second
// project slides its words along the circle (a keyed start), which the letters' own tracks
// carry from frame to frame.
TEST_F(VectorExport, TextOnAPathIsDrawnWhereTheFrameDrawsIt) {
  const auto dir = refs::work_dir();
  auto renderer = export_::FrameRenderer::create(W, H);
  ASSERT_TRUE(renderer);
  const struct {
    const char* name;
    bool sliding;
    VectorFormat format;
    std::vector<std::size_t> frames;
  } cases[] = {{"ring", false, VectorFormat::Svg, {0}},
               {"ring-lottie", false, VectorFormat::Lottie, {0}},
               {"sliding", true, VectorFormat::Lottie, {0, 30, 50}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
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
    auto& title = add(p, clip::ClipKind::Title, clip::TrackKind::Titles, 0, clip::ClipContent{t},
                      {220.0f / W, 80.0f / H, 200.0f / W, 200.0f / H});
    if (c.sliding) {
      key(title, anim::AnimProp::PathOffset, 0, 0.5f);
      key(title, anim::AnimProp::PathOffset, 1500, 0.8f);
    }
    VectorExportOptions o;
    o.path =
        (dir / (std::string(c.name) + (c.format == VectorFormat::Svg ? ".svg" : ".json"))).string();
    o.width = W, o.height = H, o.fps = 30;
    const auto done = export_vector(p, o, c.format);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(std::count(done->notes.begin(), done->notes.end(),
                         "Words sliding along their path (a keyed Start) stay where they begin "
                         "when the letters are one picture."),
              0);
    // The background, the path's line and a layer for each of the 13 letters.
    EXPECT_EQ(done->layers, 15u);
    Lottie_Animation* lottie = nullptr;
    std::vector<std::uint8_t> svg;
    if (c.format == VectorFormat::Svg) {
      svg = rsvg_rgb(o.path, W);
    } else {
      std::ifstream in(o.path);
      const std::string text((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      lottie = lottie_animation_from_data(text.c_str(), c.name, "");
      ASSERT_NE(lottie, nullptr);
    }
    for (const std::size_t frame : c.frames) {
      SCOPED_TRACE(frame);
      const auto rgba = renderer->render_rgba(p, std::int64_t(frame) * 1000000 / 30);
      ASSERT_TRUE(rgba);
      const auto ours = rgb_of_rgba(*rgba);
      const auto theirs = lottie ? rlottie_rgb(lottie, frame, W, H) : svg;
      write_ppm(dir / fmt::format("{}-{}-theirs.ppm", c.name, frame), theirs);
      write_ppm(dir / fmt::format("{}-{}-engine.ppm", c.name, frame), ours);
      // The frame is mostly thin strokes (a 2 px line, 20 px letters), whose edges two
      // rasterisers draw a little differently: the same picture moved by one pixel scores
      // 27 dB, by two 24 dB.
      const double db = refs::psnr(ours, theirs);
      EXPECT_GE(db, 28.0);
      RecordProperty(fmt::format("psnr_db_{}_{}", c.name, frame), std::to_string(db));
    }
    if (lottie) lottie_animation_destroy(lottie);
  }
}

// The glyph advances and ink boxes HarfBuzz's own shaper gives for a text, in pixels of a
// font of `px` pixels to the em.
struct ShapedGlyph {
  double pen = 0, ink_centre = 0;
};
std::vector<ShapedGlyph> hb_shaped(const std::string& text, double px) {
  namespace tools = qm_engine::encode::testing;
  const auto font = tools::run({"fc-match", "-f", "%{file}", "DejaVu Sans"});
  const auto out =
      tools::run({"hb-shape", "--font-size=4000", "--show-extents", "-O", "json", font.out, text});
  EXPECT_EQ(out.exit_code, 0) << out.err;
  const auto glyphs = nlohmann::json::parse(out.out);
  std::vector<ShapedGlyph> shaped;
  double pen = 0;
  const double k = px / 4000;
  for (const auto& g : glyphs) {
    shaped.push_back(
        {pen * k,
         (pen + g["dx"].get<double>() + g["xb"].get<double>() + g["w"].get<double>() / 2) * k});
    pen += g["ax"].get<double>();
  }
  return shaped;
}

// Each letter of a text on a path is a layer of its own: along a straight path the letters
// stand apart as HarfBuzz's advances and ink boxes place them, and round a circle each stands
// as far from the centre as the others, turned with the circle where it stands.
TEST(VectorExportLetters, EachLetterIsALayerSpacedByItsAdvanceAndTurnedWithThePath) {
  const std::string word = "Hello";
  // 60 at 1080 lines is 20 px at 360.
  const auto shaped = hb_shaped(word, 20);
  ASSERT_EQ(shaped.size(), word.size());
  const struct {
    const char* name;
    clip::TextPathShape shape;
    const char* d;
  } paths[] = {{"line", clip::TextPathShape::path, "M0 50 L100 50"},
               {"circle", clip::TextPathShape::circle, ""}};
  for (const auto& c : paths) {
    SCOPED_TRACE(c.name);
    Project p = qm_core::model::project::new_project("Letters");
    clip::TextContent t;
    t.text = word;
    t.size = 60;
    t.color = "#FFFFFF";
    t.font = "DejaVu Sans";
    clip::TextPath path;
    path.shape = c.shape;
    if (*c.d) path.d = c.d;
    t.path = path;
    add(p, clip::ClipKind::Title, clip::TrackKind::Titles, 0, clip::ClipContent{t},
        {120.0f / W, 80.0f / H, 200.0f / W, 200.0f / H});
    VectorExportOptions o;
    o.width = W, o.height = H, o.fps = 30;
    std::vector<std::string> notes;
    const auto doc = build_vector_doc(p, o, notes);
    ASSERT_TRUE(doc) << doc.error();
    std::vector<const VectorLayer*> letters;
    for (const auto& l : doc->layers)
      if (l.name.starts_with("Title · letter ")) letters.push_back(&l);
    ASSERT_EQ(letters.size(), word.size());
    for (std::size_t i = 0; i < letters.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(letters[i]->name, fmt::format("Title · letter {}", i + 1));
      ASSERT_EQ(letters[i]->shapes.size(), 1u);
      const auto* outline = std::get_if<VectorPath>(&letters[i]->shapes[0]);
      ASSERT_NE(outline, nullptr);
      EXPECT_TRUE(outline->fill.has_value());
      ASSERT_EQ(letters[i]->positions.size(), 60u);
    }
    const Vec2 centre{220, 180};  // the box's centre
    const Vec2 first = letters[0]->positions[0];
    for (std::size_t i = 0; i < letters.size(); ++i) {
      SCOPED_TRACE(i);
      const Vec2 at = letters[i]->positions[0];
      const float turn = letters[i]->rotations[0];
      if (c.shape == clip::TextPathShape::path) {
        EXPECT_NEAR(at.x - first.x, shaped[i].ink_centre - shaped[0].ink_centre, 0.5);
        EXPECT_NEAR(at.y, first.y, 0.01);
        EXPECT_NEAR(turn, 0, 0.01);
      } else {
        // On a circle about the box's centre the path heads across the radius.
        const float across =
            std::atan2(at.y - centre.y, at.x - centre.x) * 180 / std::numbers::pi_v<float> + 90;
        EXPECT_NEAR(std::remainder(turn - across, 360.0f), 0, 2.0);
        EXPECT_NEAR(std::hypot(at.x - centre.x, at.y - centre.y),
                    std::hypot(first.x - centre.x, first.y - centre.y), 0.5);
      }
    }
  }
}

}  // namespace vector_export_test
}  // namespace qm_engine::vector
