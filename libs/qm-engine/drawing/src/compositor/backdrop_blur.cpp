/*
 * Renders a video small and soft into an offscreen texture, and exposes that texture as a bind
 * group for the backdrop pass to stretch over the frame. The free functions choose the reduced
 * size and build the camera record; BackdropBlur owns the texture and the uniform buffer holding
 * such a record. ensure() has to come before record(), which pushes nothing while there is no
 * view. own_record() supplies a video group that fits VideoDraw.
 */
#include "compositor/backdrop_blur.hpp"

#include <algorithm>
#include <cmath>

namespace qm_engine::compositor {

using namespace qm_engine::gpu;

// Non-finite input counts as 0, because NaN would pass through clamp and make the integer cast
// undefined. A blur of 20 gives 3, anything under 12 gives 1, and 48 or more gives 8.
std::uint32_t backdrop_video_reduction(float blur) {
  const float b = std::isfinite(blur) ? std::max(blur, 0.0f) : 0.0f;
  return std::uint32_t(std::floor(std::clamp(b / 6.0f, 1.0f, 8.0f)));
}

std::pair<std::uint32_t, std::uint32_t> backdrop_reduced_size(std::uint32_t width,
                                                              std::uint32_t height,
                                                              std::uint32_t k) {
  // A k of 0 would divide by zero. With k = 8, 1920x1080 becomes 240x135, while 100x50 becomes
  // 16x16 because both sides hit the minimum.
  k = std::max(k, 1u);
  return {std::max(width / k, 16u), std::max(height / k, 16u)};
}

draw_list::Camera camera_blur_record(std::uint32_t picture_width, std::uint32_t picture_height,
                                     std::uint32_t quarter_turns, std::uint32_t width,
                                     std::uint32_t height, float amount) {
  // An odd number of turns swaps the sides, so the aspect is that of the upright picture.
  const bool sideways = quarter_turns % 2 == 1;
  const float pw = float(std::max(sideways ? picture_height : picture_width, 1u));
  const float ph = float(std::max(sideways ? picture_width : picture_height, 1u));
  const float a = pw / ph, c = float(std::max(width, 1u)) / float(std::max(height, 1u));
  // The centred crop that covers the picture's shape, of which the middle 90% shows.
  const float vw = a > c ? c / a : 1.0f, vh = a > c ? 1.0f : a / c;
  draw_list::Camera cam;
  cam.frame = {0, 0, 1, 1};
  // A 16:9 picture over a square gives vw = 0.5625 and vh = 1, so the view starts near (0.247,
  // 0.05) and spans about 0.506 by 0.9.
  cam.view = {0.5f - 0.45f * vw, 0.5f - 0.45f * vh, 0.9f * vw, 0.9f * vh};
  cam.look = {0, 1, 0, 0};
  cam.grade.x = -0.12f;
  cam.fx.y = (std::isfinite(amount) ? std::max(amount, 0.0f) : 0.0f) * 0.125f;
  cam.focus = {0.5f, 0.5f, 0, 0};
  cam.out = {float(width), float(height), 0, float(quarter_turns % 4)};
  return cam;
}

void BackdropBlur::ensure(const BackdropPass& pass, TextureFormat format, std::uint32_t width,
                          std::uint32_t height) {
  if (texture_ && width_ == width && height_ == height && format_ == format) return;
  Device& dev = *device_;
  // The group and view go before the texture they refer to is replaced.
  view_group_ = {};
  view_ = {};
  texture_ = {&dev, dev.create_texture({.label = "backdrop blur",
                                        .width = width,
                                        .height = height,
                                        .format = format,
                                        .usage = texture_usage::RenderAttachment |
                                                 texture_usage::TextureBinding})};
  view_ = {&dev, dev.create_view(texture_.get())};
  view_group_ = pass.view_bind_group(view_.get());
  width_ = width;
  height_ = height;
  format_ = format;
}

BindGroup BackdropBlur::own_record(BindGroupLayout video_layout, Sampler sampler,
                                   const std::shared_ptr<Compositor::Planes>& planes,
                                   const draw_list::Camera& record) {
  Device& dev = *device_;
  if (!camera_)
    camera_ = {&dev, dev.create_buffer({"backdrop camera", sizeof(draw_list::Camera),
                                        buffer_usage::Uniform | buffer_usage::CopyDst})};
  // Holding planes_ keeps its address from being reused, so equal pointers do mean the same
  // planes.
  if (planes_ != planes || !camera_group_) {
    camera_group_ = {};
    camera_group_ = {&dev, dev.create_bind_group({"video",
                                                  video_layout,
                                                  {{0, BufferBinding{camera_.get(), 0, 0}},
                                                   {1, planes->luma_view.get()},
                                                   {2, planes->chroma_view.get()},
                                                   {3, sampler}}})};
    planes_ = planes;
  }
  // The record is written on each call, even when the group is kept.
  dev.write_buffer(camera_.get(), 0, std::as_bytes(std::span(&record, 1)));
  return camera_group_.get();
}

void BackdropBlur::record(CommandList& list, const VideoDraw& d) const {
  if (!view_) return;
  list.push(cmd::BeginRenderPass{"backdrop blur", view_.get(), LoadOp::Clear, Color{0, 0, 0, 1}});
  list.push(cmd::SetPipeline{d.pipeline});
  list.push(cmd::SetBindGroup{0, d.video, {}});
  list.push(cmd::SetBindGroup{1, d.no_matte, {}});
  list.push(cmd::SetBindGroup{2, d.no_table, {}});
  list.push(cmd::SetBindGroup{3, d.no_mask, {}});
  list.push(cmd::Draw{6, 1, 0, 0});
  list.push(cmd::EndRenderPass{});
}

}  // namespace qm_engine::compositor
