// Sprites bent by a bone rig: the mesh buffers kept on the device while a mesh is drawn, the
// bone palette written each frame (recording device), and a skinned picture on lavapipe against
// the same picture turned, or shrunk, by cairo.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "compositor/references.hpp"
#include "compositor/sprite_pass.hpp"
#include "gpu/lavapipe.hpp"
#include "layers/sprite_support.hpp"
#include "qm/core/model/skeleton.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/gpu/recording.hpp"
#include "qm/engine/scene/frame_scene.hpp"

namespace qm_engine::compositor {
namespace {

using layers::SpriteMesh;
using layers::TextLayer;

// A 2 x 1 cell mesh over the whole texture, every vertex on bone `bone` with weight `weight`.
SpriteMesh strip_mesh(std::uint16_t bone = 0, float weight = 1) {
  SpriteMesh m;
  for (float v : {0.0f, 1.0f})
    for (float u : {0.0f, 0.5f, 1.0f})
      m.vertices.push_back({{u, v}, {bone, 0, 0, 0}, {weight, 0, 0, 0}});
  m.triangles = {0, 1, 3, 3, 1, 4, 1, 2, 4, 4, 2, 5};
  m.key = {7, 9};
  m.bones = {{1, 0, 0, 1, 0, 0}};
  return m;
}

draw_list::Sprite meshed(std::optional<SpriteMesh> mesh) {
  TextLayer l;
  sprite::PathSprite p;
  p.path_data = "M0 0 L10 0 L10 10 Z";
  p.width = p.height = 16;
  p.box_size = {10, 10};
  p.fill_color = {255, 0, 0, 255};
  l.source = layers::PathSource{p};
  l.size = {20, 20};
  l.mesh = std::move(mesh);
  draw_list::Sprite s;
  s.layer = std::make_shared<const TextLayer>(l);
  return s;
}

std::size_t made(const gpu::RecordingDevice& dev, std::string_view what) {
  const std::string line = "create_buffer " + std::string(what);
  return std::size_t(std::ranges::count(dev.calls, line));
}

TEST(SpriteSkin, MeshBuffersLastWhileDrawnAndAreMadeAgainWhenTheGeometryChanges) {
  testing::RecordedTextPass p;
  auto frame = [&](std::vector<draw_list::Sprite> sprites) { return p.pass->prepare(sprites); };

  auto draws = frame({meshed(strip_mesh())});
  EXPECT_EQ(made(p.dev, "skin rest vertices"), 1u);
  EXPECT_EQ(p.pass->skinned_meshes(), 1u);
  gpu::CommandList list;
  p.pass->draw_layer(list, draws, 0);
  ASSERT_EQ(list.commands.size(), 6u);
  const auto pipeline = std::get<gpu::cmd::SetPipeline>(list.commands[0]).pipeline;
  EXPECT_EQ(p.dev.object(pipeline.id).pipeline.vertex_entry, "skin_vs");
  EXPECT_EQ(p.dev.object(pipeline.id).pipeline.fragment_entry, "text_fs");
  EXPECT_EQ(std::get<gpu::cmd::SetVertexBuffer>(list.commands[4]).slot, 1u);
  EXPECT_EQ(std::get<gpu::cmd::Draw>(list.commands.back()).vertex_count, 12u);  // four triangles

  // Bones move: the palette is written again, the geometry stays.
  SpriteMesh turned = strip_mesh();
  turned.bones = {{0, 1, -1, 0, 1, 0}};
  const std::size_t writes = p.dev.buffer_writes.size();
  frame({meshed(turned)});
  EXPECT_EQ(made(p.dev, "skin rest vertices"), 1u);
  ASSERT_GT(p.dev.buffer_writes.size(), writes);
  const auto palette = p.dev.find("buffer", "skin palette");
  const auto& contents = p.dev.object(palette).contents;
  ASSERT_EQ(contents.size(), 2048u);
  float first[8];
  std::memcpy(first, contents.data(), sizeof first);
  EXPECT_EQ(std::vector<float>(first, first + 8), (std::vector<float>{0, -1, 1, 0, 1, 0, 0, 0}));

  // One weight of one vertex changes: the buffers are made again, once.
  SpriteMesh reweighted = strip_mesh();
  reweighted.vertices[2].weights = {0.5f, 0.5f, 0, 0};
  frame({meshed(reweighted)});
  frame({meshed(reweighted)});
  EXPECT_EQ(made(p.dev, "skin rest vertices"), 2u);

  // Not drawn for two frames it keeps its buffers; for three it loses them.
  frame({});
  frame({});
  EXPECT_EQ(p.pass->skinned_meshes(), 1u);
  frame({});
  EXPECT_EQ(p.pass->skinned_meshes(), 0u);
  frame({meshed(reweighted)});
  EXPECT_EQ(made(p.dev, "skin rest vertices"), 3u);

  // A layer without a mesh, and a matte, draw as flat quads.
  draws = frame({meshed(std::nullopt), meshed(reweighted)});
  gpu::CommandList flat;
  p.pass->draw_layer(flat, draws, 0);
  ASSERT_EQ(flat.commands.size(), 4u);
  EXPECT_EQ(std::get<gpu::cmd::Draw>(flat.commands.back()).vertex_count, 6u);
}

TEST(SpriteSkin, ThePaletteHoldsTheFirst64BonesAsTwoRowsEach) {
  std::vector<std::array<float, 6>> bones;
  for (int i = 0; i < 70; ++i) bones.push_back({float(i), 1, 2, 3, 4, 5});
  const auto p = skin_palette(bones);
  EXPECT_EQ(p[63].x.x, 63);
  EXPECT_EQ((std::array{p[5].x.x, p[5].x.y, p[5].x.z, p[5].x.w}),
            (std::array<float, 4>{5, 2, 4, 0}));
  EXPECT_EQ((std::array{p[5].y.x, p[5].y.y, p[5].y.z, p[5].y.w}),
            (std::array<float, 4>{1, 3, 5, 0}));
  const auto few = skin_palette(std::span(bones).first(3));
  EXPECT_EQ(few[3].x.x, 0);
  EXPECT_EQ(few[63].y.z, 0);
}

// ---- on lavapipe ----

class SkinRender : public gpu::testing::LavapipeTest {};

constexpr std::uint32_t W = 320, H = 180;

// A 160 x 90 picture: red on the left, blue on the right, a white bar across the top third.
std::filesystem::path write_picture(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const auto path = folder / "rig.png";
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 160, 90);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, 0, 0, 80, 90);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_rectangle(cr, 80, 0, 80, 90);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, 20, 10, 120, 20);
  cairo_fill(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return path;
}

// The picture drawn by cairo over black through `place` (the picture's pixels to the frame's).
template <class Place>
std::vector<std::uint8_t> cairo_frame(const std::filesystem::path& picture, Place place) {
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(W), int(H));
  cairo_t* cr = cairo_create(out);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_surface_t* pic = cairo_image_surface_create_from_png(picture.c_str());
  place(cr);
  cairo_set_source_surface(cr, pic, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_rectangle(cr, 0, 0, 160, 90);
  cairo_fill(cr);
  cairo_surface_flush(out);
  std::vector<std::uint8_t> rgb(std::size_t(W) * H * 3);
  const int stride = cairo_image_surface_get_stride(out);
  const unsigned char* d = cairo_image_surface_get_data(out);
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W; ++x) {
      const unsigned char* px = d + std::size_t(y) * std::size_t(stride) + x * 4;  // BGRx
      for (int c = 0; c < 3; ++c) rgb[(std::size_t(y) * W + x) * 3 + std::size_t(c)] = px[2 - c];
    }
  cairo_destroy(cr);
  cairo_surface_destroy(pic);
  cairo_surface_destroy(out);
  return rgb;
}

double mean_abs(const std::vector<std::uint8_t>& rgba, const std::vector<std::uint8_t>& rgb) {
  double sum = 0;
  for (std::size_t i = 0; i < std::size_t(W) * H; ++i)
    for (std::size_t c = 0; c < 3; ++c)
      sum += std::abs(double(rgba[i * 4 + c]) - double(rgb[i * 3 + c]));
  return sum / double(std::size_t(W) * H * 3);
}

TEST_F(SkinRender, APictureFollowsItsBoneAndShortWeightsPullTowardsTheOrigin) {
  const auto folder = std::filesystem::path(::testing::TempDir()) / "skin_render";
  const auto picture = write_picture(folder);
  namespace clip = qm_core::model::clip;
  namespace sk = qm_core::model::skeleton;
  auto project = qm_core::model::project::new_project("rig");
  project.background = "#000000";
  const auto media = testing::add_picture_media(project, picture);
  auto c = clip::Clip::make(clip::ClipKind::Image, clip::TrackKind::Images, qm_core::Time{0},
                            qm_core::Time{2'000'000});
  c.media_id = media;
  c.transform = {0.25f, 0.25f, 0.5f, 0.5f};
  // One bone turning 30 degrees about the middle of the picture, a grid bound to it.
  sk::Skeleton rig;
  rig.aspect = 16.0f / 9.0f;
  sk::Bone bone;
  bone.name = "arm";
  bone.from = {0.5f, 0.5f};
  bone.to = {0.8f, 0.5f};
  bone.angle = 30;
  rig.bones.push_back(bone);
  ASSERT_TRUE(sk::bind_grid(rig, 4, 4).has_value());
  c.skeleton = rig;
  project.timeline.clips.push_back(c);

  auto comp = Compositor::open(W, H);
  ASSERT_TRUE(comp.has_value()) << comp.error().text;
  auto draw = [&](const draw_list::Scene& scene) {
    const auto camera =
        scene::build_frame_scene(project, qm_core::Time{500'000}, W, H).framed_camera;
    (*comp)->render_with_camera(camera, scene);
    std::vector<std::uint8_t> rgba;
    EXPECT_TRUE((*comp)->read_rgba(rgba).has_value());
    return rgba;
  };
  auto frame = scene::build_frame_scene(project, qm_core::Time{500'000}, W, H);
  ASSERT_EQ(frame.scene.sprites.size(), 1u);
  ASSERT_TRUE(frame.scene.sprites[0].layer->mesh.has_value());
  const auto turned = cairo_frame(picture, [](cairo_t* cr) {
    cairo_translate(cr, 160, 90);
    cairo_rotate(cr, 30 * 3.14159265358979323846 / 180);
    cairo_translate(cr, -80, -45);
  });
  const auto dir = testing::work_dir();  // the frames stay there to be looked at
  const auto ours_turned = draw(frame.scene);
  std::ofstream(dir / "turned.rgba", std::ios::binary)
      .write(reinterpret_cast<const char*>(ours_turned.data()),
             std::streamsize(ours_turned.size()));
  const double off_turned = mean_abs(ours_turned, turned);
  RecordProperty("mean_abs_turned", std::to_string(off_turned));
  EXPECT_LT(off_turned, 3.0);

  // Every weight halved, the bone at rest: each point goes half way to the texture's origin,
  // the picture's top-left corner.
  TextLayer half = *frame.scene.sprites[0].layer;
  for (auto& v : half.mesh->vertices) v.weights = {0.5f, 0, 0, 0};
  half.mesh->bones = {{1, 0, 0, 1, 0, 0}};
  frame.scene.sprites[0].layer = std::make_shared<const TextLayer>(half);
  const auto shrunk = cairo_frame(picture, [](cairo_t* cr) {
    cairo_translate(cr, 80, 45);
    cairo_scale(cr, 0.5, 0.5);
  });
  const auto ours_shrunk = draw(frame.scene);
  std::ofstream(dir / "shrunk.rgba", std::ios::binary)
      .write(reinterpret_cast<const char*>(ours_shrunk.data()),
             std::streamsize(ours_shrunk.size()));
  const double off_shrunk = mean_abs(ours_shrunk, shrunk);
  RecordProperty("mean_abs_shrunk", std::to_string(off_shrunk));
  EXPECT_LT(off_shrunk, 3.0);
  // The turned reference is far from the shrunk picture: the check sees the bend.
  EXPECT_GT(mean_abs(draw(frame.scene), std::vector<std::uint8_t>(turned)), 10.0);
}

}  // namespace
}  // namespace qm_engine::compositor
