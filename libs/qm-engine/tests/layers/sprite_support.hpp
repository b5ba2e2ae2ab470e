// Helpers of the sprite tests: a text pass on the recording device, and pictures made by
// ffmpeg and added to a project as media.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "compositor/references.hpp"
#include "compositor/sprite_pass.hpp"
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
