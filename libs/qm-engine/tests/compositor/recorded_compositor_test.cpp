// The compositor on the recording device: pass order, batching, pipeline choice and uniform
// contents, without a driver.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/gpu/recording.hpp"
#include "compositor/ramp_pass.hpp"

namespace qm_engine::compositor {
namespace recorded_compositor_test {

using namespace qm_engine::gpu;

// Drives a Compositor over a device that logs commands, writes and objects, so the checks compare
// exact labels, counts and bytes, not pixels. Recorded owns both; a test fills a Scene, calls
// render, then reads the result back through draws(), buffer_record() or the device's own logs.
// draws() looks at the last submission, so a render has to come before it. Helpers such as
// clear_color, draw_steps and read_plane are called directly, some of them with a bare
// RecordingDevice.
struct Recorded {
  std::shared_ptr<RecordingDevice> dev = std::make_shared<RecordingDevice>();
  std::unique_ptr<Compositor> comp;
  // ASSERT_TRUE returns from its function and cannot be used in a constructor, so a failed create
  // is only reported here and comp stays null.
  explicit Recorded(std::uint32_t w = 64, std::uint32_t h = 32) {
    auto c = Compositor::create(GpuContext{dev}, w, h, TextureFormat::Rgba8Unorm);
    EXPECT_TRUE(c.has_value());
    if (c) comp = std::move(*c);
  }
  // The draws of the last submission with the label of the pipeline each used.
  std::vector<std::pair<std::string, cmd::Draw>> draws() const {
    std::vector<std::pair<std::string, cmd::Draw>> out;
    // Kept across commands because a pipeline stays bound until the next SetPipeline: two draws in
    // a row under one pipeline both get its label, and a draw before any pipeline gets an empty
    // one.
    std::string pipeline;
    for (const auto& c : dev->submissions.back().commands) {
      if (const auto* p = std::get_if<cmd::SetPipeline>(&c)) pipeline = dev->label(p->pipeline.id);
      if (const auto* d = std::get_if<cmd::Draw>(&c)) out.emplace_back(pipeline, *d);
    }
    return out;
  }
  // Copies the first sizeof(T) bytes of the labelled buffer into a T. T must be trivially copyable
  // with the layout the compositor wrote, and the buffer at least that long; memcpy avoids any
  // alignment demand on the byte vector.
  template <class T>
  T buffer_record(std::string_view label) const {
    T value;
    const auto& bytes = dev->object(dev->find("buffer", label)).contents;
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
  }
};

// Neighbouring quads merge only while their blend stays the same, since painting order must hold:
// 0, 2, 0, 2 takes four draws although it has just two blends. Blends 1 and 2 share a pipeline
// label, and an unknown 9 falls back to that of blend 0.
TEST(CompositorBatching, QuadRunsOfOneBlendAreOneInstancedDraw) {
  struct Case {
    const char* name;
    std::vector<float> blends;
    std::vector<std::pair<std::string, std::uint32_t>> draws;  // pipeline, instances
    // The default -1 equals no index, so rows that leave it out have no device body.
    int device_at = -1;  // the shape that is a device body
  } cases[] = {
      {"same blend", {0, 0, 0, 0}, {{"quad_fs_flat", 4}}},
      {"alternating",
       {0, 2, 0, 2},
       {{"quad_fs_flat", 1},
        {"quad_fs_pre_plain", 1},
        {"quad_fs_flat", 1},
        {"quad_fs_pre_plain", 1}}},
      {"darken run", {5, 5, 1}, {{"quad_fs_darken_plain", 2}, {"quad_fs_pre_plain", 1}}},
      {"unknown blend draws normally", {9}, {{"quad_fs_flat", 1}}},
      {"a device body in the run", {0, 0, 0}, {{"quad_fs_plain", 3}}, 1},
  };
  for (const auto& c : cases) {
    Recorded r;
    draw_list::Scene s;
    for (std::size_t i = 0; i < c.blends.size(); ++i) {
      draw_list::Shape shape;
      // One such shape moves its whole run from quad_fs_flat to quad_fs_plain, because a run is a
      // single draw with a single pipeline; the row still expects three instances.
      if (int(i) == c.device_at) shape.fx.x = 5;
      draw_list::scene_push_quad(s, shape, c.blends[i]);
    }
    r.comp->render(s);
    const auto draws = r.draws();
    ASSERT_EQ(draws.size(), c.draws.size()) << c.name;
    // Runs must follow each other in the instance buffer without gaps or overlap. For the darken
    // run the first draw covers instances 0 and 1, so the second must start at 2.
    std::uint32_t first = 0;
    for (std::size_t i = 0; i < draws.size(); ++i) {
      EXPECT_EQ(draws[i].first, c.draws[i].first) << c.name << " draw " << i;
      EXPECT_EQ(draws[i].second.instance_count, c.draws[i].second) << c.name;
      EXPECT_EQ(draws[i].second.first_instance, first) << c.name;
      EXPECT_EQ(draws[i].second.vertex_count, 6u);
      first += draws[i].second.instance_count;
    }
  }
}

// The costliest quad decides the entry point for its run and for no other. Motion in the second
// quad puts run 0-1 on quad_fs, mask kind 15 in the fourth puts run 2-3 on quad_fs_pre, and the
// last quad, with neither, keeps the plain darken entry.
TEST(CompositorBatching, ARunWithAMovingQuadUsesTheFullEntry) {
  Recorded r;
  draw_list::Scene s;
  draw_list::Shape moving;
  moving.motion.x = 4;
  draw_list::Shape filmed;
  filmed.mask.x = 15;
  draw_list::scene_push_quad(s, draw_list::Shape{}, 0);
  draw_list::scene_push_quad(s, moving, 0);
  draw_list::scene_push_quad(s, draw_list::Shape{}, 2);
  draw_list::scene_push_quad(s, filmed, 2);
  draw_list::scene_push_quad(s, draw_list::Shape{}, 5);
  r.comp->render(s);
  const auto draws = r.draws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].first, "quad_fs");
  EXPECT_EQ(draws[0].second.instance_count, 2u);
  EXPECT_EQ(draws[1].first, "quad_fs_pre");
  EXPECT_EQ(draws[2].first, "quad_fs_darken_plain");
}

// The blend changes at quad 4100, beyond the 4072 that fit, so the second blend must not produce a
// draw: quads past the limit are dropped, not wrapped round or sent in a second batch.
TEST(CompositorBatching, ThousandsOfQuadsStopAtTheInstanceBuffer) {
  Recorded r;
  draw_list::Scene s;
  for (int i = 0; i < 5000; ++i)
    draw_list::scene_push_quad(s, draw_list::Shape{}, i < 4100 ? 0.0f : 2.0f);
  r.comp->render(s);
  const auto draws = r.draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].second.instance_count, kMaxQuads);
  // Only the first 4072 records were written, at instance 0.
  std::size_t written = 0;
  // Adds up every write to the buffer, so the total holds whether the records go up in one piece
  // or several.
  for (const auto& w : r.dev->buffer_writes)
    if (r.dev->label(w.target) == "quads") written += w.data.size();
  EXPECT_EQ(written, std::size_t(kMaxQuads) * sizeof(draw_list::Shape));
}

// For quads the two numbers are a half-open range, so the second quad is 1, 2. Other kinds carry
// an index and 0. Both sprite kinds count on one index, the ramp kinds on another, and RampEnd
// repeats the index of its RampBegin.
TEST(CompositorBatching, DrawStepsNumberEachKind) {
  draw_list::Scene s;
  draw_list::scene_push_quad(s, draw_list::Shape{}, 0);
  draw_list::scene_push_sprite(s, draw_list::Sprite{});
  draw_list::scene_push_quad(s, draw_list::Shape{}, 0);
  draw_list::scene_push_sprite_over(s, draw_list::Sprite{});
  // Only the order bytes are added for the ramps, with no ramp data behind them, so their steps
  // have to come from the order alone.
  s.order.push_back(std::uint8_t(draw_list::SceneKind::BackdropRamp));
  s.order.push_back(std::uint8_t(draw_list::SceneKind::RampBegin));
  s.order.push_back(std::uint8_t(draw_list::SceneKind::RampEnd));
  const std::vector<DrawStep> expected{
      {draw_list::SceneKind::Quad, 0, 1},         {draw_list::SceneKind::Sprite, 0, 0},
      {draw_list::SceneKind::Quad, 1, 2},         {draw_list::SceneKind::SpriteOverFrame, 1, 0},
      {draw_list::SceneKind::BackdropRamp, 0, 0}, {draw_list::SceneKind::RampBegin, 1, 0},
      {draw_list::SceneKind::RampEnd, 1, 0},
  };
  EXPECT_EQ(draw_steps(s), expected);
}

// An opaque output ignores opacity and keeps alpha 1; with no background set it gets a dark grey.
// A transparent output clears to nothing unless opacity is set strictly between 0 and 1. Then the
// colour is premultiplied: 0.2, 0.4, 0.6 at opacity 0.5 gives 0.1, 0.2, 0.3 with alpha 0.5.
TEST(CompositorClear, ClearColourTable) {
  struct Case {
    bool transparent, opacity_set;
    float opacity;
    std::array<float, 3> canvas;
    bool background_set;
    Color expected;
  } cases[] = {
      {false, false, 1, {}, false, {0.035f, 0.035f, 0.045f, 1}},
      {false, true, 0.5f, {0.2f, 0.4f, 0.6f}, true, {0.2f, 0.4f, 0.6f, 1}},
      {true, false, 1, {0.2f, 0.4f, 0.6f}, true, {0, 0, 0, 0}},
      {true, true, 1, {0.2f, 0.4f, 0.6f}, true, {0, 0, 0, 0}},
      {true, true, 0, {0.2f, 0.4f, 0.6f}, true, {0, 0, 0, 0}},
      {true, true, 0.5f, {0.2f, 0.4f, 0.6f}, true, {0.1f, 0.2f, 0.3f, 0.5f}},
  };
  for (const auto& c : cases) {
    draw_list::Scene s;
    s.opacity_set = c.opacity_set;
    s.opacity = c.opacity;
    s.background = c.canvas;
    s.background_set = c.background_set ? 1 : 0;
    const Color got = clear_color(s, c.transparent);
    EXPECT_NEAR(got.r, c.expected.r, 1e-6);
    EXPECT_NEAR(got.g, c.expected.g, 1e-6);
    EXPECT_NEAR(got.b, c.expected.b, 1e-6);
    EXPECT_NEAR(got.a, c.expected.a, 1e-6);
  }
  // The table covers the function alone; this render shows that its result reaches the pass.
  // std::get throws if the first command is anything but BeginRenderPass, so the position is
  // checked too.
  Recorded r;
  draw_list::Scene s;
  r.comp->transparent = true;
  r.comp->render(s);
  const auto& begin = std::get<cmd::BeginRenderPass>(r.dev->submissions.back().commands.front());
  EXPECT_EQ(begin.load, LoadOp::Clear);
  EXPECT_EQ(begin.clear, (Color{0, 0, 0, 0}));
}

TEST(CompositorUniforms, GlobalsAndVideoRecordsCarryTheFrameValues) {
  Recorded r(640, 360);
  draw_list::Scene s;
  s.focal = 2.5f;
  s.scene_camera = 1;
  s.ambient = 0.3f;
  // Ten lights against the eight that the record reports: info.x must be 8, and index 7 is the
  // last light that still has to arrive intact.
  s.lights.resize(10);
  s.lights[7].pos = {1, 2, 3, 4};
  draw_list::Camera cam;
  cam.tone.y = 0.8f;  // a colour table that cannot be had draws with amount 0
  draw_list::scene_push_video(s, cam);
  r.comp->motion_taps = 12;
  r.comp->render(s);
  const auto g = r.buffer_record<Globals>("output size");
  EXPECT_EQ(g.size, (draw_list::Vec4{640, 360, 2.5f, 1}));
  EXPECT_EQ(g.info, (draw_list::Vec4{8, 0.3f, 12, 0}));
  EXPECT_EQ(g.lights[7].pos, (draw_list::Vec4{1, 2, 3, 4}));
  // The camera record is written even though the layer is skipped later for want of planes. The
  // render fills in output size, focal length and motion taps itself, so the values pushed with
  // the camera are not what arrives in those fields.
  const auto c = r.buffer_record<draw_list::Camera>("overlay camera");
  EXPECT_EQ(c.out.x, 640);
  EXPECT_EQ(c.out.y, 360);
  EXPECT_EQ(c.focus.w, 2.5f);
  EXPECT_EQ(c.tone.w, 1);
  EXPECT_EQ(c.cut_offset.w, 12);
  EXPECT_EQ(c.tone.y, 0);
  // The slot has no planes yet: the video layer is skipped.
  EXPECT_TRUE(r.draws().empty());
}

// The position among the video layers picks the slot, and a skipped layer still uses up its
// number: the second push reads slot 1 although slot 0 drew nothing. The sprite and the ColorLayer
// step add no draw either.
TEST(CompositorPasses, VideoLayersUseTheirSlotAndBlendPipeline) {
  Recorded r;
  // Luma has one byte per pixel. Chroma is half as wide and half as high with two bytes per pixel,
  // so 16x8 needs 8 * 4 * 2 = 64 bytes.
  std::vector<std::uint8_t> luma(16 * 8, 100), chroma(8 * 4 * 2, 128);
  r.comp->upload_video(PlaneTarget::video(1), {luma, chroma, 16, 8});
  draw_list::Scene s;
  draw_list::scene_push_video(s, draw_list::Camera{});  // slot 0: no planes, skipped
  draw_list::Camera darken;
  // cut_offset.z carries the blend of a video layer, with 5 meaning darken as it does for quads.
  darken.cut_offset.z = 5;
  draw_list::scene_push_video(s, darken);
  draw_list::scene_push_quad(s, draw_list::Shape{}, 0);
  s.order.push_back(
      std::uint8_t(draw_list::SceneKind::ColorLayer));  // not drawn here, nothing breaks
  draw_list::scene_push_sprite(s, draw_list::Sprite{});
  r.comp->render(s);
  const auto draws = r.draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].first, "video_fs_plain");
  EXPECT_EQ(draws[1].first, "quad_fs_flat");
  // The darken pipeline of the video family is the fifth blend pipeline.
  for (const auto& c : r.dev->submissions.back().commands)
    if (const auto* p = std::get_if<cmd::SetPipeline>(&c);
        p && r.dev->label(p->pipeline.id) == "video_fs_plain") {
      // The label names only the shader entry, which normal blending shares, so the blend
      // operation itself has to be compared to tell the darken pipeline apart.
      EXPECT_EQ(r.dev->object(p->pipeline.id).pipeline.blend->color.op, BlendOperation::Min);
    }
  // One render pass for everything drawn.
  int passes = 0;
  for (const auto& c : r.dev->submissions.back().commands)
    passes += std::holds_alternative<cmd::BeginRenderPass>(c);
  EXPECT_EQ(passes, 1);
}

// The bare entry needs all three absent: matte, layer mask and reveal. Any one of them leads to
// video_fs_plain, and a costly look goes to video_fs even when the three are absent.
TEST(CompositorPasses, VideoLayersWithoutMatteMaskOrRevealSkipThem) {
  struct Case {
    const char* name;
    bool matte, mask, costly;
    const char* entry;
    float reveal = 0;
  } cases[] = {{"neither", false, false, false, "video_fs_bare"},
               {"matte", true, false, false, "video_fs_plain"},
               {"mask", false, true, false, "video_fs_plain"},
               {"wipe reveal", false, false, false, "video_fs_plain", 1},
               {"costly look", false, false, true, "video_fs"}};
  for (const auto& c : cases) {
    // A new compositor for each row, because a matte or mask put in slot 0 would otherwise still
    // be there for the next row.
    Recorded r;
    std::vector<std::uint8_t> luma(8 * 8, 100), chroma(8 * 4, 128);
    r.comp->upload_video(PlaneTarget::video(0), {luma, chroma, 8, 8});
    // The luma bytes serve as matte and mask as well: each needs 8 * 8 bytes, and their content
    // does not affect which pipeline is chosen.
    if (c.matte) r.comp->upload_matte(PlaneTarget::video(0), luma, 8, 8, 1);
    if (c.mask) r.comp->set_layer_mask(PlaneTarget::video(0), LayerMask{luma, 2, 8, 8});
    draw_list::Scene s;
    draw_list::Camera cam;
    if (c.costly) cam.grain.x = 1;
    cam.mask.x = c.reveal;
    draw_list::scene_push_video(s, cam);
    r.comp->render(s);
    const auto draws = r.draws();
    ASSERT_EQ(draws.size(), 1u) << c.name;
    EXPECT_EQ(draws[0].first, c.entry) << c.name;
  }
}

// Each row changes a default camera, so a true result comes from the named look alone. The blur
// rows bracket the threshold between 0.2 and 0.3. mask.x holds a reveal kind, plus 16 when
// inverted: 16 + 6 is an inverted box and stays cheap, while 16 + 11 stays costly, so inversion
// must not hide the kind.
TEST(CompositorPasses, CostlyLooksChooseTheFullVideoShader) {
  struct Case {
    const char* name;
    std::function<void(draw_list::Camera&)> set;
    bool full;
  } cases[] = {
      {"plain", [](draw_list::Camera&) {}, false},
      {"grade, vignette, corners, opacity",
       [](draw_list::Camera& c) {
         c.grade = {0.1f, 0.2f, 0, 0};
         c.fx.x = 0.5f;
         c.out.z = 8;
         c.look.y = 0.5f;
       },
       false},
      {"wipe, iris, box, outlines, inverted", [](draw_list::Camera& c) { c.mask.x = 16 + 6; },
       false},
      {"blur below the threshold", [](draw_list::Camera& c) { c.fx.y = 0.2f; }, false},
      {"blur", [](draw_list::Camera& c) { c.fx.y = 0.3f; }, true},
      {"depth of field", [](draw_list::Camera& c) { c.focus.z = 2; }, true},
      {"motion", [](draw_list::Camera& c) { c.motion.x = 1; }, true},
      {"view motion", [](draw_list::Camera& c) { c.view_motion.z = 0.1f; }, true},
      {"enhance", [](draw_list::Camera& c) { c.enhance.x = 0.5f; }, true},
      {"grain", [](draw_list::Camera& c) { c.grain.x = 0.5f; }, true},
      {"fisheye", [](draw_list::Camera& c) { c.fx.z = 0.5f; }, true},
      {"live key", [](draw_list::Camera& c) { c.key.w = 1; }, true},
      {"background removal", [](draw_list::Camera& c) { c.cut.x = 1; }, true},
      {"light edge", [](draw_list::Camera& c) { c.mask.x = 8; }, true},
      {"film", [](draw_list::Camera& c) { c.mask.x = 15; }, true},
      {"inverted cover light", [](draw_list::Camera& c) { c.mask.x = 16 + 11; }, true},
  };
  for (const auto& c : cases) {
    draw_list::Camera cam;
    c.set(cam);
    EXPECT_EQ(needs_full_video_shader(cam), c.full) << c.name;
  }
}

// With no camera step in the order, the overlay quads and the camera come first and the scene's
// own quad is painted over them. Overlay quads sit behind the scene's quads in the same instance
// buffer, hence the start at kMaxQuads, and the 30 given are cut to kMaxOverlayQuads.
TEST(CompositorPasses, CameraOverlayIsDrawnAboveTheBackdropWhenTheOrderHasNoStep) {
  Recorded r;
  std::vector<std::uint8_t> luma(4 * 4, 100), chroma(2 * 2 * 2, 128);
  r.comp->upload_video(PlaneTarget::camera_slot(), {luma, chroma, 4, 4});
  draw_list::Scene s;
  draw_list::scene_push_quad(s, draw_list::Shape{}, 0);
  s.overlay_quads.resize(30);
  r.comp->render_with_camera(draw_list::Camera{}, s);
  const auto draws = r.draws();
  ASSERT_EQ(draws.size(), 3u);
  EXPECT_EQ(draws[0].first, "quad_fs");  // overlay quads from instance 4072
  EXPECT_EQ(draws[0].second.first_instance, kMaxQuads);
  EXPECT_EQ(draws[0].second.instance_count, kMaxOverlayQuads);
  EXPECT_EQ(draws[1].first, "video_fs_bare");  // the camera has neither matte nor mask
  EXPECT_EQ(draws[2].second.first_instance, 0u);
  // Drops the overlay quads together with the camera: of the three draws only the scene's quad is
  // left.
  s.no_camera_overlay = true;
  r.comp->render_with_camera(draw_list::Camera{}, s);
  EXPECT_EQ(r.draws().size(), 1u);
}

TEST(CompositorSlots, UploadsReuseTexturesOfTheSameSize) {
  Recorded r;
  // Counts over the whole call log since creation, so the expected numbers add up through the test
  // and do not start again after each upload.
  auto count = [&](const char* label) {
    return std::ranges::count(r.dev->calls, std::string("create_texture ") + label);
  };
  std::vector<std::uint8_t> luma(32 * 32, 16), chroma(32 * 32, 128);
  r.comp->upload_video(PlaneTarget::video(0), {luma, chroma, 16, 8});
  r.comp->upload_video(PlaneTarget::video(0), {luma, chroma, 16, 8});
  EXPECT_EQ(count("video y"), 1);
  // A new size cannot reuse the old texture, so a second one is created.
  r.comp->upload_video(PlaneTarget::video(0), {luma, chroma, 20, 10});
  EXPECT_EQ(count("video y"), 2);
  r.comp->keep_frame(PlaneTarget::video(0));  // held planes are not written over
  r.comp->upload_video(PlaneTarget::video(0), {luma, chroma, 20, 10});
  EXPECT_EQ(count("video y"), 3);
  // Chroma size is half the luma size rounded down, but at least 1: 7x1 gives 3x1, as 1 / 2 would
  // leave a texture without height. Using slot 2 also brings the slot count to 3.
  r.comp->upload_video(PlaneTarget::video(2), {luma, chroma, 7, 1});
  EXPECT_EQ(r.comp->slot_count(), 3u);
  const auto uv = r.comp->slot(PlaneTarget::video(2)).planes->chroma.get();
  EXPECT_EQ(r.dev->object(uv.id).height, 1u);
  EXPECT_EQ(r.dev->object(uv.id).width, 3u);
  // Planes shorter than their size are refused, not read past their end.
  const auto writes = r.dev->texture_writes.size();
  // 20x10 needs 200 luma bytes and gets 10. The write count stays put although the chroma is long
  // enough, so both planes are checked before either is written.
  r.comp->upload_video(PlaneTarget::video(0), {std::span(luma).first(10), chroma, 20, 10});
  EXPECT_EQ(r.dev->texture_writes.size(), writes);
}

// The second field of LayerMask is an id that stands for the content: the same id skips the
// upload, a new id writes into the existing texture, and a new size needs a new texture. Changed
// bytes therefore need a new id to be shown.
TEST(CompositorSlots, LayerMaskWithTheShownIdIsNotWrittenAgain) {
  Recorded r;
  std::vector<std::uint8_t> bytes(8 * 8, 200);
  const auto target = PlaneTarget::video(0);
  r.comp->set_layer_mask(target, LayerMask{bytes, 1, 8, 8});
  const auto writes = r.dev->texture_writes.size();
  r.comp->set_layer_mask(target, LayerMask{bytes, 1, 8, 8});
  EXPECT_EQ(r.dev->texture_writes.size(), writes);
  r.comp->set_layer_mask(target, LayerMask{bytes, 2, 8, 8});
  EXPECT_EQ(r.dev->texture_writes.size(), writes + 1);
  EXPECT_EQ(std::ranges::count(r.dev->calls, std::string("create_texture layer mask")), 1);
  r.comp->set_layer_mask(target, LayerMask{bytes, 3, 4, 4});
  EXPECT_EQ(std::ranges::count(r.dev->calls, std::string("create_texture layer mask")), 2);
  r.comp->set_layer_mask(target, std::nullopt);
  EXPECT_FALSE(r.comp->slot(target).mask.has_value());
}

// Zero is raised to 1 in both directions, and the pack_uv plane keeps at least one pixel as well.
// Too large a size is treated differently: 8193 is an error of kind Size, not clamped.
TEST(CompositorCreate, ZeroSizeIsOnePixel) {
  Recorded r(0, 0);
  EXPECT_EQ(r.comp->width(), 1u);
  EXPECT_EQ(r.comp->height(), 1u);
  const auto uv = r.dev->object(r.dev->find("texture", "pack_uv"));
  EXPECT_EQ(uv.width, 1u);
  EXPECT_EQ(uv.height, 1u);
  auto big = Compositor::create(GpuContext{r.dev}, 8193, 16, TextureFormat::Rgba8Unorm);
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error().kind, CompositorError::Kind::Size);
}

// The test keeps its own reference to the device, so the device outlives the compositor and can
// still be asked. Planes and a matte are uploaded first so that slot textures are part of what
// must be released.
TEST(CompositorCreate, DroppingItReleasesEverything) {
  auto dev = std::make_shared<RecordingDevice>();
  {
    auto c = Compositor::create(GpuContext{dev}, 32, 32, TextureFormat::Rgba8Unorm);
    ASSERT_TRUE(c.has_value());
    std::vector<std::uint8_t> luma(64, 1), chroma(64, 1);
    (*c)->upload_video(PlaneTarget::video(3), {luma, chroma, 8, 8});
    (*c)->upload_matte(PlaneTarget::video(3), luma, 8, 8, 1);
  }
  EXPECT_EQ(dev->live_count(), 0u);
}

// Rows are padded up to a multiple of 256 bytes, with at least one full unit: 100 * 4 = 400
// becomes 512, 1000 * 2 = 2000 becomes 2048, 64 * 4 = 256 stays, and width 0 still gives 256.
TEST(PackPlanes, RowPitchTable) {
  struct Case {
    std::uint32_t width, bpp, pitch;
  } cases[] = {{0, 1, 256}, {1, 1, 256}, {100, 4, 512}, {1000, 2, 2048}, {64, 4, 256}};
  for (const auto& c : cases) EXPECT_EQ(padded_row_bytes(c.width, c.bpp), c.pitch) << c.width;
  RecordingDevice dev;
  const BindGroupLayoutEntry e[] = {{shader_stage::Fragment, BindingType::Texture2D},
                                    {shader_stage::Fragment, BindingType::Sampler}};
  const auto layout = dev.create_bind_group_layout(e);
  // A 0x0 plane becomes 1x1, so its readback buffer holds one padded row of 256 bytes. The view
  // and sampler handles are plain numbers that this test never created on the device.
  auto plane = PackPlane::create(dev, dev.create_shader_module("pack", ""), layout, TextureView{99},
                                 Sampler{98}, "pack_uv", 0, 0, TextureFormat::Rg8Unorm, 2);
  ASSERT_TRUE(plane.has_value());
  EXPECT_EQ(dev.object(plane->texture.get().id).width, 1u);
  EXPECT_EQ(dev.object(plane->readback.get().id).contents.size(), 256u);
  EXPECT_EQ(dev.object(plane->pipeline.id).pipeline.fragment_entry, "pack_uv");
}

TEST(ReadPlane, PaddedRowsBecomeTightRows) {
  RecordingDevice dev;
  const auto buf = dev.create_buffer({"plane", 3 * 256, buffer_usage::MapRead});
  std::vector<std::uint8_t> content(3 * 256);
  // The byte at row r, column x is x + r for the columns read, so neighbouring rows differ and a
  // wrong row offset shows up.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = std::uint8_t(i % 256 + i / 256);
  dev.write_buffer(buf, 0, std::as_bytes(std::span(content)));
  for (std::size_t start : {0, 40, 2}) {  // destinations shorter, longer and much longer
    // Whatever the vector held before, it must end as 5 * 3 = 15 bytes: it grows from 0 or 2 and
    // shrinks from 40. The filler 7 would reveal bytes left unwritten.
    std::vector<std::uint8_t> out(start == 40 ? 40 : start, 7);
    ASSERT_TRUE(read_plane(dev, {buf, 5, 3, 1, 256}, out, 1).has_value());
    ASSERT_EQ(out.size(), 15u);
    for (std::size_t r = 0; r < 3; ++r)
      for (std::size_t x = 0; x < 5; ++x) EXPECT_EQ(out[r * 5 + x], content[r * 256 + x]);
  }
}

// The blur ramp's mip chain: levels 1 to the last, each a render target of its own level with a
// group reading the level above it, the highlights and the pass's buffer and sampler.
TEST(RampMipBindings, EachLevelIsDrawnFromTheOneAbove) {
  RecordingDevice dev;
  const BindGroupLayoutEntry e[] = {{shader_stage::Fragment, BindingType::UniformBuffer}};
  const RampPassObjects objects{&dev, dev.create_bind_group_layout(e), dev.create_sampler({"s"}),
                                dev.create_buffer({"size", 16, buffer_usage::Uniform})};
  const TextureView highlights{
      dev.create_view(dev.create_texture({.label = "h", .width = 4, .height = 4}), {})};
  // The levels match the halvings of the shorter side: 60, 30, 15, 7, 3, 1 makes six. For 1080
  // that would be eleven, but eight are expected.
  const struct {
    std::uint32_t width, height, levels;
  } rows[] = {{1920, 1080, 8}, {100, 60, 6}, {1, 1, 1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.width << "x" << r.height);
    const std::uint32_t mips = RampPass::mips_for(r.width, r.height);
    EXPECT_EQ(mips, r.levels);
    const Texture t = dev.create_texture(
        {.label = "blur ramp layer", .width = r.width, .height = r.height, .mip_levels = mips});
    const auto chain = ramp_mip_bindings(t, objects, highlights, 1, mips);
    // Level 0 is not drawn by the chain, so there is one binding fewer than levels, and a 1x1
    // texture gives an empty chain.
    ASSERT_EQ(chain.size(), std::size_t(mips - 1));
    for (std::uint32_t i = 1; i < mips; ++i) {
      // Entry i - 1 draws level i. Both views cover exactly one level, since a level cannot be
      // sampled while it is the render target of the same pass.
      const MipBinding& b = chain[i - 1];
      EXPECT_EQ(dev.object(b.target.get().id).view.base_mip, i);
      EXPECT_EQ(dev.object(b.target.get().id).view.mip_count, 1u);
      EXPECT_EQ(dev.object(b.read.get().id).view.base_mip, i - 1);
      EXPECT_EQ(dev.object(b.read.get().id).view.mip_count, 1u);
      const auto& g = dev.object(b.group.get().id).bind_group;
      EXPECT_EQ(g.label, "blur ramp layer");
      ASSERT_EQ(g.entries.size(), 4u);
      EXPECT_EQ(std::get<BufferBinding>(g.entries[0].resource).buffer, objects.uniforms);
      EXPECT_EQ(std::get<TextureView>(g.entries[1].resource), b.read.get());
      EXPECT_EQ(std::get<Sampler>(g.entries[2].resource), objects.sampler);
      EXPECT_EQ(std::get<TextureView>(g.entries[3].resource), highlights);
    }
  }
}

TEST(Unpremultiply, IntegerRoundingTable) {
  struct Case {
    std::array<std::uint8_t, 4> in, out;
  } cases[] = {
      {{64, 32, 0, 128}, {128, 64, 0, 128}},  {{10, 20, 30, 0}, {10, 20, 30, 0}},
      {{10, 20, 30, 255}, {10, 20, 30, 255}}, {{200, 1, 3, 100}, {255, 3, 8, 100}},
      {{1, 1, 1, 1}, {255, 255, 255, 1}},
  };
  for (const auto& c : cases) {
    auto px = c.in;
    unpremultiply_rgba(px);
    EXPECT_EQ(px, c.out);
  }
}

}  // namespace recorded_compositor_test
}  // namespace qm_engine::compositor
