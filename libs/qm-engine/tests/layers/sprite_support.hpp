// Helpers of the sprite tests: a text pass on the recording device, and pictures made by
// ffmpeg and added to a project as media.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "compositor/references.hpp"
#include "compositor/sprite_pass.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/gpu/context.hpp"
#include "qm/engine/gpu/recording.hpp"
#include "qm/engine/layers/clip_layers.hpp"

namespace qm_engine::compositor::testing {

// A text pass on a recording device.
struct RecordedTextPass {
  gpu::RecordingDevice dev;
  std::unique_ptr<TextPass> pass;
  RecordedTextPass() {
    auto globals = dev.create_buffer({"globals", 416, gpu::buffer_usage::Uniform});
    auto sampler = dev.create_sampler({"linear", true});
    auto p = TextPass::create(dev, gpu::TextureFormat::Rgba8Unorm, globals, sampler);
    EXPECT_TRUE(p.has_value());
    if (p) pass = std::move(*p);
  }
};

// A clip placed at x, y, width, height (fractions of the frame), otherwise at rest.
inline layers::Placed placed_at(std::array<float, 4> box) {
  layers::Placed p;
  p.x = box[0];
  p.y = box[1];
  p.width = box[2];
  p.height = box[3];
  return p;
}

// Frames of one text clip, 10 s long, placed at `box` (fractions of the frame) and drawn at `at`
// on a compositor made once for the frame's size: the frame's RGBA.
class TextClipFrames {
 public:
  TextClipFrames(std::uint32_t width, std::uint32_t height) : width_(width), height_(height) {}
  std::vector<std::uint8_t> draw(const gpu::GpuContext& ctx,
                                 const qm_core::model::clip::TextContent& t,
                                 std::array<float, 4> box, qm_core::Time at) {
    namespace clip = qm_core::model::clip;
    clip::Clip c;
    c.kind = clip::ClipKind::Title;
    c.duration = qm_core::Time{10000000};
    c.content = clip::ClipContent(std::in_place_type<clip::TextContent>, t);
    draw_list::Scene scene;
    std::vector<draw_list::PrivacyShape> privacy;
    layers::clip_layers({}, c, placed_at(box), at,
                        layers::FrameSize{float(width_), float(height_), 1}, {}, scene, privacy);
    if (!comp_) {
      auto made = Compositor::create(ctx, width_, height_, gpu::TextureFormat::Rgba8Unorm);
      EXPECT_TRUE(made.has_value());
      if (!made) return {};
      comp_ = std::move(*made);
    }
    comp_->render(scene);
    std::vector<std::uint8_t> rgba;
    EXPECT_TRUE(comp_->read_rgba(rgba).has_value());
    return rgba;
  }

 private:
  std::uint32_t width_, height_;
  std::unique_ptr<Compositor> comp_;
};

// A picture file of width x height added to the project; its id.
inline qm_core::MediaId add_picture_media(qm_core::model::project::Project& project,
                                          const std::filesystem::path& path,
                                          std::uint32_t width = 160, std::uint32_t height = 90) {
  qm_core::model::media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = path.string();
  m.kind = qm_core::model::media::MediaKind::image;
  m.width = width;
  m.height = height;
  project.media.push_back(m);
  return m.id;
}

// A width x height picture made by ffmpeg from a lavfi source, added to the project; its id.
inline qm_core::MediaId add_picture(qm_core::model::project::Project& project,
                                    const std::filesystem::path& path, const std::string& source,
                                    std::uint32_t width = 160, std::uint32_t height = 90) {
  EXPECT_TRUE(run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v", "1",
                   path.string()}));
  return add_picture_media(project, path, width, height);
}

}  // namespace qm_engine::compositor::testing
