/*
 * Applies colour layers by sampling a copy of the frame and drawing the graded result with a
 * three-vertex draw. prepare() stores a layer's parameters and optional mask in a numbered slot,
 * and draw() selects that slot through a dynamic offset into one shared uniform buffer.
 * bind_frame() has to supply the frame copy before draw(), which otherwise records nothing. Film
 * looks use a separate pipeline built on demand, and such layers are skipped if it can't be built.
 */
#include "qm/engine/compositor/color_layer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "qm/engine/gpu/context.hpp"
#include "shaders/shader_library.hpp"

namespace qm_engine::compositor {

using namespace qm_engine::gpu;

namespace {
// Dynamic uniform offsets must be aligned, and 256 satisfies the usual limit. Slot 3 therefore
// starts at byte 768, and a ColorLayerParams has to fit within one slot.
constexpr std::uint32_t kSlotBytes = 256;
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }
draw_list::Vec4 finite(draw_list::Vec4 v) {
  return {finite_or_zero(v.x), finite_or_zero(v.y), finite_or_zero(v.z), finite_or_zero(v.w)};
}
}  // namespace

ColorLayerParams color_layer_params(const draw_list::ColorLayer& item, float lut_amount,
                                    bool masked) {
  // Bad numbers become "no change" rather than NaN pixels across the whole frame.
  ColorLayerParams p;
  p.grade = finite(item.grade);
  p.fx = finite({item.vignette, item.faded_blacks, item.split_tone, 0});
  // Values are made finite before clamping because clamp passes NaN through. An amount of 1.5
  // becomes 1, but an infinite one becomes 0. The last component records whether the layer has a
  // usable mask.
  p.lut = finite({std::clamp(finite_or_zero(lut_amount), 0.0f, 1.0f),
                  std::max(finite_or_zero(item.lut_points), 2.0f),
                  std::clamp(finite_or_zero(item.strength), 0.0f, 1.0f), masked ? 1.0f : 0.0f});
  if (item.film) {
    const auto& f = *item.film;
    p.film = finite({f.look, f.variant, f.progress, f.time});
    p.film2 = finite({f.amount, 0, 0, 0});
  } else {
    // A film.x of -1 marks a layer without a film look. Grain and key are copied only in this
    // branch, so a film layer leaves them at their defaults.
    p.film = {-1, 0, 0, 0};
    p.grain = finite(item.grain);
    if (item.key) {
      p.key0 = finite((*item.key)[0]);
      p.key1 = finite((*item.key)[1]);
      p.key2 = finite((*item.key)[2]);
    }
  }
  return p;
}

std::expected<std::unique_ptr<ColorLayerPass>, std::string> ColorLayerPass::create(
    Device& dev, TextureFormat target, BindGroupLayout lut_layout) {
  std::unique_ptr<ColorLayerPass> pass(new ColorLayerPass(dev));
  pass->module_ = {&dev,
                   gpu_shader_module(dev, "color layer", shaders::module_source("color_layer"))};
  const BindGroupLayoutEntry frame_entries[] = {
      {shader_stage::Fragment, BindingType::UniformBufferDynamic},
      {shader_stage::Fragment, BindingType::Texture2D},
      {shader_stage::Fragment, BindingType::Sampler}};
  const BindGroupLayoutEntry mask_entries[] = {{shader_stage::Fragment, BindingType::Texture2D}};
  pass->frame_layout_ = {&dev, gpu_bind_group_layout(dev, frame_entries)};
  pass->mask_layout_ = {&dev, gpu_bind_group_layout(dev, mask_entries)};
  const BindGroupLayout layouts[] = {pass->frame_layout_.get(), lut_layout,
                                     pass->mask_layout_.get()};
  auto grade = gpu_render_pipeline(dev, pass->module_.get(), "color_vs", "color_fs", layouts,
                                   target, std::nullopt, {});
  if (!grade) return std::unexpected(grade.error());
  pass->grade_ = {&dev, *grade};
  pass->target_ = target;
  // Kept along with the target format because ensure_film() builds its pipeline later, from the
  // same layouts, so both pipelines accept the same bind groups in draw().
  pass->lut_layout_ = lut_layout;
  pass->params_ = {&dev, dev.create_buffer({"color layer params", kSlots * kSlotBytes,
                                            buffer_usage::Uniform | buffer_usage::CopyDst})};
  pass->default_mask_ = color_layer_mask_texture(dev, pass->mask_layout_.get(), 1, 1);
  // One full-value texel stands in for the mask, because the pipeline layout requires group 2 even
  // for unmasked layers.
  const std::uint8_t white = 255;
  dev.write_texture(pass->default_mask_.texture.get(), std::as_bytes(std::span(&white, 1)), 1, 1,
                    1);
  return pass;
}

// The film module is large: it is compiled when a frame first carries a film look.
bool ColorLayerPass::ensure_film() {
  if (film_) return true;
  // A failed build is remembered, so the shader isn't compiled again and the message isn't
  // repeated for later film layers.
  if (film_failed_) return false;
  film_module_ = {device_,
                  gpu_shader_module(*device_, "film layer", shaders::module_source("film_layer"))};
  const BindGroupLayout layouts[] = {frame_layout_.get(), lut_layout_, mask_layout_.get()};
  auto film = gpu_render_pipeline(*device_, film_module_.get(), "film_vs", "film_fs", layouts,
                                  target_, std::nullopt, {});
  if (!film) {
    film_failed_ = true;
    const std::string line = "[compositor] film looks are not drawn: " + film.error() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return false;
  }
  film_ = {device_, *film};
  return true;
}

void ColorLayerPass::bind_frame(Texture copy, std::uint32_t width, std::uint32_t height,
                                Sampler sampler) {
  if (frame_group_ && frame_width_ == width && frame_height_ == height) return;
  // The old group refers to the old view, so it is released before the view is replaced.
  frame_group_.reset();
  frame_view_ = {device_, device_->create_view(copy)};
  // The binding covers one parameter block at offset 0; the dynamic offset given in draw() moves
  // that window to the wanted slot.
  frame_group_ = {device_, device_->create_bind_group(
                               {"color layer",
                                frame_layout_.get(),
                                {{0, BufferBinding{params_.get(), 0, sizeof(ColorLayerParams)}},
                                 {1, frame_view_.get()},
                                 {2, sampler}}})};
  frame_width_ = width;
  frame_height_ = height;
}

void ColorLayerPass::prepare(std::uint32_t slot, const draw_list::ColorLayer& item,
                             float lut_amount, std::uint32_t lut_points) {
  if (slot >= kSlots) return;
  Slot& s = slots_[slot];
  bool masked = false;
  // A mask counts only if it has a byte for each texel, with the product taken in size_t so it
  // can't wrap in 32 bits. A missing, empty or short mask makes the layer unmasked instead of
  // failing.
  if (item.mask && item.mask->bytes && item.mask->width > 0 && item.mask->height > 0 &&
      item.mask->bytes->size() >= std::size_t(item.mask->width) * item.mask->height) {
    const auto& m = *item.mask;
    // The texture is reused while the mask's size stays the same.
    if (!s.picture.texture || s.picture.width != m.width || s.picture.height != m.height) {
      s.picture = color_layer_mask_texture(*device_, mask_layout_.get(), m.width, m.height);
      s.key.reset();
    }
    // A fresh texture is always filled, whatever key the bitmap carries.
    if (!s.key || *s.key != m.key) {
      device_->write_texture(
          s.picture.texture.get(),
          std::as_bytes(std::span(*m.bytes).first(std::size_t(m.width) * m.height)), m.width,
          m.width, m.height);
      s.key = m.key;
    }
    masked = true;
  }
  draw_list::ColorLayer sized = item;
  // A caller's table size of 2 or more overrides the item's own; smaller values leave the item's
  // in place.
  if (lut_points >= 2) sized.lut_points = float(lut_points);
  const auto params = color_layer_params(sized, lut_amount, masked);
  device_->write_buffer(params_.get(), std::uint64_t(slot) * kSlotBytes, bytes_of(params));
  s.film = item.film.has_value();
  // Built here because draw() is const and can only use a pipeline that already exists.
  if (s.film) ensure_film();
}

void ColorLayerPass::draw(CommandList& list, std::uint32_t slot, BindGroup lut_group) const {
  // A film layer without its pipeline is left out rather than drawn with the plain grade.
  if (!frame_group_ || slot >= kSlots || (slots_[slot].film && !film_)) return;
  list.push(cmd::SetPipeline{slots_[slot].film ? film_.get() : grade_.get()});
  list.push(cmd::SetBindGroup{0, frame_group_.get(), {slot * kSlotBytes}});
  list.push(cmd::SetBindGroup{1, lut_group, {}});
  // A slot keeps its mask texture after a layer without a mask takes it over, so that texture may
  // still be bound here; lut.w in the slot's parameters is then 0.
  list.push(cmd::SetBindGroup{2,
                              slots_[slot].picture.texture ? slots_[slot].picture.bind_group.get()
                                                           : default_mask_.bind_group.get(),
                              {}});
  list.push(cmd::Draw{3, 1, 0, 0});
}

}  // namespace qm_engine::compositor
