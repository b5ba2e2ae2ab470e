// One frame drawn: the layers' records and the footage's roads, then the passes, step by step.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "compositor/backdrop_blur.hpp"
#include "compositor/backdrop_pass.hpp"
#include "compositor/compositor_parts.hpp"
#include "compositor/privacy_pass.hpp"
#include "compositor/ramp_pass.hpp"
#include "compositor/sprite_pass.hpp"
#include "qm/engine/compositor/color_layer.hpp"
#include "qm/engine/compositor/lut_textures.hpp"
#include "qm/engine/effects/effect_pass.hpp"

namespace qm_engine::compositor {

using namespace qm_engine::gpu;

namespace {

// For each video, how many halvings of its picture the processor may make for the effects: the
// first blur's of the one effect that takes it as its picture A, when nothing else of the
// frame reads the picture (another side or effect, a layer's own picture, an effect on it).
std::vector<int> halvings_for_blurs(const Scene& scene, std::uint32_t width, std::uint32_t height) {
  std::vector<int> readers(scene.videos.size(), 0), out(scene.videos.size(), 0);
  auto count = [&](const EffectInput& in) {
    if (in.tag == EffectInput::Tag::Video && in.index < readers.size()) ++readers[in.index];
  };
  auto count_layer = [&](const EffectLayer& e) {
    count(e.a);
    count(e.b);
    for (const auto& input : e.layer_inputs) count(input.second);
  };
  for (const EffectLayer& e : scene.effect_layers) count_layer(e);
  for (const EffectSource& source : scene.effect_sources) count_layer(source.effect);
  for (std::size_t k = 0; k < scene.effect_layers.size(); ++k) {
    const EffectLayer& e = scene.effect_layers[k];
    if (e.a.tag != EffectInput::Tag::Video || e.a.index >= readers.size() || readers[e.a.index] != 1)
      continue;
    const bool replaced = std::ranges::any_of(scene.effect_sources, [&](const EffectSource& s) {
      return s.attach == k && s.side == 0;
    });
    if (!replaced) out[e.a.index] = effects::EffectPass::first_blur_halvings(e, width, height);
  }
  return out;
}

}  // namespace

void Compositor::composite(const Scene& scene, const Camera* camera) {
  Device& dev = device();
  const float w = float(width_), h = float(height_);

  Globals globals;
  const std::size_t lights = std::min<std::size_t>(scene.lights.size(), 8);
  globals.size = {w, h, scene.focal, scene.scene_camera};
  globals.info = {float(lights), scene.ambient, float(motion_taps), 0};
  std::copy_n(scene.lights.begin(), lights, globals.lights.begin());
  dev.write_buffer(globals_.get(), 0, bytes_of(globals));

  // Tables named this frame are uploaded once and kept while frames keep naming them; a name
  // that cannot be had draws its layer without a table (amount 0).
  luts_->advance();
  auto table = [&](const std::optional<std::string>& name) -> std::uint32_t {
    return name && luts_->ensure(*name) ? luts_->points(*name) : 0;
  };
  const bool overlay_on = camera != nullptr && !scene.no_camera_overlay;
  if (camera) {
    Camera c = *camera;
    c.out.x = w;
    c.out.y = h;
    const std::uint32_t points = table(camera_slot_.lut);
    camera_slot_.lut_group = points ? luts_->group(*camera_slot_.lut) : BindGroup{};
    c.tone.y = points ? c.tone.y : 0;
    c.tone.z = points ? float(points) : c.tone.z;
    dev.write_buffer(camera_slot_.camera.get(), 0, bytes_of(c));
    camera_record_ = c;
    camera_record_.cut_offset.z = 0;  // the camera picture draws normally
  }
  auto layer_record = [&](Camera c, Slot& s) {
    c.out.x = w;
    c.out.y = h;
    c.focus.w = scene.focal;
    c.tone.w = scene.scene_camera;
    c.cut_offset.w = float(motion_taps);
    const std::uint32_t points = table(s.lut);
    s.lut_group = points ? luts_->group(*s.lut) : BindGroup{};
    c.tone.y = points ? c.tone.y : 0;
    c.tone.z = points ? float(points) : c.tone.z;
    return c;
  };
  for (std::size_t i = 0; i < scene.videos.size(); ++i) {
    Slot& s = slot(PlaneTarget::video(std::uint32_t(i)));
    dev.write_buffer(s.camera.get(), 0, bytes_of(layer_record(scene.videos[i], s)));
  }
  // Colour layers past the sixteenth are left undrawn.
  const std::size_t color_count =
      std::min<std::size_t>(scene.color_layers.size(), ColorLayerPass::kSlots);
  std::vector<BindGroup> color_luts(color_count);
  for (std::size_t i = 0; i < color_count; ++i) {
    const ColorLayer& item = scene.color_layers[i];
    const std::uint32_t points = table(item.lut);
    color_luts[i] = points ? luts_->group(*item.lut) : luts_->placeholder();
    color_layers_->prepare(std::uint32_t(i), item, points ? item.lut_amount : 0.0f, points);
  }

  const std::size_t quad_count = std::min<std::size_t>(scene.quads.size(), kMaxQuads);
  if (quad_count > 0)
    dev.write_buffer(quads_.get(), 0, std::as_bytes(std::span(scene.quads).first(quad_count)));
  const std::size_t overlay_count =
      std::min<std::size_t>(scene.overlay_quads.size(), kMaxOverlayQuads);
  if (overlay_count > 0)
    dev.write_buffer(quads_.get(), std::uint64_t(kMaxQuads) * sizeof(Shape),
                     std::as_bytes(std::span(scene.overlay_quads).first(overlay_count)));

  const auto steps = draw_steps(scene);
  const auto sprite_draws = sprites_->prepare(scene.sprites, luts_.get());
  const std::vector<std::uint8_t> laid = lay_top_pictures(scene, steps, sprite_draws);

  // A backdrop video is drawn first from slot 255: at full size straight into the frame, or,
  // blurred, small into the backdrop blur picture that the backdrop pass stretches over it.
  const Slot* backdrop = nullptr;
  std::optional<Camera> small_backdrop;
  if (scene.backdrop_video == 1 && !transparent && slots_.size() > kBackdropSlot &&
      slots_[kBackdropSlot].planes) {
    Camera record = layer_record(scene.backdrop_camera, slots_[kBackdropSlot]);
    const std::uint32_t k = backdrop_video_reduction(scene.backdrop_camera.fx.y);
    if (k >= 2) {
      const auto [rw, rh] = backdrop_reduced_size(width_, height_, k);
      record.out.x = float(rw);
      record.out.y = float(rh);
      record.fx.y = std::max(scene.backdrop_camera.fx.y, 0.0f) / float(k);
      record.tone.y = 0;
      record.cut_offset.z = 0;
      small_backdrop = record;
    }
    dev.write_buffer(slots_[kBackdropSlot].camera.get(), 0, bytes_of(record));
    backdrop = &slots_[kBackdropSlot];
  }

  // Pictures an effect takes are drawn by the effect, not by their own steps.
  std::vector<std::uint8_t> video_taken(scene.videos.size(), 0);
  bool camera_taken = false;
  if (!scene.effect_layers.empty() && !effects_ && !effects_failed_) {
    auto pass = effects::EffectPass::create(dev, format_, luts_->layout(), luts_->placeholder());
    if (pass) {
      effects_ = std::move(*pass);
    } else {
      effects_failed_ = true;
      log_line("effects are not drawn: " + pass.error());
    }
  }
  if (effects_)
    for (const EffectLayer& e : scene.effect_layers)
      for (const EffectInput& in : {e.a, e.b}) {
        if (in.tag == EffectInput::Tag::Camera) camera_taken = true;
        if (in.tag == EffectInput::Tag::Video && in.index < video_taken.size())
          video_taken[in.index] = 1;
      }
  std::uint32_t effect_slot = 0;
  // Every other slot's planes are written. In a frame with effects, footage an effect takes
  // may be resampled on the processor as a plain layer is (the effect lays it, so its own blend
  // is not used); all other footage is drawn filtered: an effect reads the pictures of layers of
  // its own besides the ones it takes.
  const std::vector<int> halvings =
      effects_ && shrink_footage_for_blur ? halvings_for_blurs(scene, width_, height_) : std::vector<int>{};
  for (std::size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].copy) {
      slots_[i].copy->road = FootageCopy::Road::Filtered;
      slots_[i].copy->halvings = 0;
      if (i < scene.videos.size() && (scene.effect_layers.empty() || video_taken[i])) {
        Camera record = layer_record(scene.videos[i], slots_[i]);
        if (video_taken[i]) record.cut_offset.z = 0;
        prepare_copy(slots_[i], record, i < halvings.size() ? halvings[i] : 0);
      }
      if (slots_[i].copy->road == FootageCopy::Road::Filtered) write_planes(slots_[i]);
    }
  // Footage laid over the read-back is not drawn; a frame whose layers are the ones drawn last
  // is not drawn at all, its read-back made from their kept copy.
  laid_->footage = camera ? std::vector<std::uint8_t>(scene.videos.size(), 0)
                          : lay_footage(scene, steps, sprite_draws, laid);
  for (Slot& s : slots_)
    if (s.copy && s.copy->rgba_pending) {
      s.copy->rgba_pending = false;
      dev.write_texture(s.copy->rgba.get(), std::as_bytes(std::span(s.copy->drawn_rgba)),
                        s.copy->copy_at.width * 4, s.copy->copy_at.width, s.copy->copy_at.height);
    }
  {
    const bool same_layers = std::exchange(same_layers_as_last, false);
    std::vector<CopyBox> boxes;
    for (std::size_t i = 0; i < laid_->footage.size(); ++i)
      if (laid_->footage[i]) boxes.push_back(slots_[i].copy->copy_at);
    laid_->over_base = false;
    if (boxes.empty()) {
      laid_->drawn = 0;
    } else if (same_layers && laid_->drawn != 0 && boxes == laid_->drawn_boxes) {
      laid_->over_base = true;
      ++laid_->made_over;
      return;
    } else {
      laid_->drawn = ++laid_->made;
      laid_->drawn_boxes = std::move(boxes);
    }
  }

  if (!scene.ramps.empty()) ramps_->prepare(scene, sprite_draws, width_, height_);
  privacy_->write_shapes(scene.privacy_shapes);

  CommandList list;
  // Drawing goes into the ramp layer while a ramp capture is open, else into the track matte
  // while a matte capture is open, else into the output.
  enum class Target { Output, Ramp, Matte } target = Target::Output;
  bool ramp_open = false, matte_open = false;
  auto target_texture = [&] {
    return target == Target::Ramp    ? ramps_->layer()
           : target == Target::Matte ? ramps_->matte()
                                     : output_.get();
  };
  auto target_view = [&] {
    return target == Target::Ramp    ? ramps_->layer_target()
           : target == Target::Matte ? ramps_->matte_target()
                                     : output_view_.get();
  };
  auto resume = [&](const char* label) {
    list.push(cmd::BeginRenderPass{label, target_view(), LoadOp::Load, {}});
  };
  // Ends the pass and copies what the current target holds for a layer that reads it.
  auto copy_frame = [&] {
    if (!frame_copy_)
      frame_copy_ = own(dev.create_texture({.label = "privacy scratch",
                                            .width = width_,
                                            .height = height_,
                                            .format = format_,
                                            .usage = texture_usage::CopyDst |
                                                     texture_usage::TextureBinding}));
    list.push(cmd::EndRenderPass{});
    list.push(cmd::CopyTextureToTexture{target_texture(), frame_copy_.get(), width_, height_});
  };
  auto put_back = [&](std::uint32_t ramp) {
    list.push(cmd::EndRenderPass{});
    ramps_->record_mips(list, ramp);
    target = matte_open ? Target::Matte : Target::Output;
    resume("blur ramp");
    ramps_->draw(list, ramp);
  };
  // A see-through output keeps no backdrop behind its layers.
  std::optional<BackdropPaint> paint;
  if (scene.backdrop)
    paint = scene.backdrop->paint;
  else if (preview && scene.opacity_set && scene.opacity < 1)
    paint = paint::Checker{scene.canvas_color(), scene.opacity};
  const bool backdrop_paint = !transparent && backdrop_->prepare(paint, width_, height_);
  if (backdrop_paint) backdrop_->encode_pattern(list);
  // The camera-blur backdrop: the recording itself, small, darkened and soft.
  const auto* camera_blur =
      scene.backdrop ? std::get_if<paint::Blur>(&scene.backdrop->paint) : nullptr;
  bool blurred_backdrop = false;
  if (!backdrop_paint && !transparent && (small_backdrop || (camera_blur && overlay_on && camera_slot_.planes))) {
    if (!backdrop_blur_) backdrop_blur_ = std::make_unique<BackdropBlur>(dev);
    BackdropBlur::VideoDraw d{{}, {}, white_.bind_group.get(), luts_->placeholder(),
                              white_.bind_group.get()};
    if (small_backdrop) {
      const auto [rw, rh] = backdrop_reduced_size(width_, height_,
                                                  backdrop_video_reduction(scene.backdrop_camera.fx.y));
      backdrop_blur_->ensure(*backdrop_, format_, rw, rh);
      d.pipeline = needs_full_video_shader(*small_backdrop) ? video_normal_ : video_plain_normal_;
      d.video = slots_[kBackdropSlot].planes->bind_group.get();
    } else {
      const auto [rw, rh] = backdrop_reduced_size(width_, height_, 8);
      backdrop_blur_->ensure(*backdrop_, format_, rw, rh);
      const auto& planes = camera_slot_.planes;
      const Camera record = camera_blur_record(planes->width, planes->height,
                                               std::uint32_t(std::lround(std::max(camera_record_.out.w, 0.0f))),
                                               rw, rh, camera_blur->amount);
      d.pipeline = needs_full_video_shader(record) ? video_normal_ : video_plain_normal_;
      d.video = backdrop_blur_->own_record(video_layout_.get(), sampler_.get(), planes, record);
    }
    backdrop_blur_->record(list, d);
    backdrop_->show(backdrop_blur_->view_group(), width_, height_);
    blurred_backdrop = true;
  }
  list.push(cmd::BeginRenderPass{"composite", output_view_.get(), LoadOp::Clear,
                                 clear_color(scene, transparent)});
  // What lies under every layer: drawn first, and again under a text matte.
  auto draw_base = [&] {
    if (backdrop_paint || blurred_backdrop) backdrop_->draw(list);
    if (backdrop && !small_backdrop) {
      Camera normal = scene.backdrop_camera;
      normal.cut_offset.z = 0;
      draw_video(list, *backdrop, normal);
    }
  };
  draw_base();
  const bool has_overlay_step =
      std::ranges::find(scene.order, std::uint8_t(SceneKind::CameraOverlay)) != scene.order.end();
  if (overlay_on && !has_overlay_step) draw_camera_overlay(list, overlay_count, !camera_taken);

  for (const DrawStep& step : steps) {
    switch (step.kind) {
      case SceneKind::Quad: {
        const std::uint32_t end = std::min(step.end, kMaxQuads);
        if (step.index >= end) break;
        const int mode = blend_index(scene.blend_of(step.index));
        const bool full = std::any_of(scene.quads.begin() + step.index,
                                      scene.quads.begin() + end, needs_full_quad_shader);
        const bool bodies = std::any_of(scene.quads.begin() + step.index,
                                        scene.quads.begin() + end, is_device_body);
        const auto& blend = full ? quad_blend_ : quad_plain_blend_;
        list.push(cmd::SetPipeline{mode     ? blend[mode - 1]
                                   : full   ? quad_normal_
                                   : bodies ? quad_plain_normal_
                                            : quad_flat_normal_});
        list.push(cmd::SetBindGroup{0, globals_group_.get(), {}});
        list.push(cmd::SetVertexBuffer{0, quads_.get(), 0});
        list.push(cmd::Draw{6, end - step.index, 0, step.index});
        break;
      }
      case SceneKind::Video:
        if (step.index < video_taken.size() && video_taken[step.index]) break;
        if (step.index >= slots_.size() || !slots_[step.index].planes) break;
        if (step.index < laid_->footage.size() && laid_->footage[step.index]) break;
        if (const FootageCopy* c = slots_[step.index].copy.get();
            c && c->road == FootageCopy::Road::Copy && target == Target::Output) {
          // The layer's own pixels, opaque: copied in place of drawing them over.
          list.push(cmd::EndRenderPass{});
          list.push(cmd::CopyTextureToTexture{c->rgba.get(), output_.get(), c->copy_at.width,
                                              c->copy_at.height, c->copy_at.x, c->copy_at.y});
          resume("after footage");
        } else if (c && c->road == FootageCopy::Road::Fetch) {
          draw_copy(list, *c);
        } else {
          write_planes(slots_[step.index]);
          draw_video(list, slots_[step.index], scene.videos[step.index]);
        }
        break;
      case SceneKind::CameraOverlay:
        if (overlay_on) draw_camera_overlay(list, overlay_count, !camera_taken);
        break;
      case SceneKind::EffectLayer:
        if (!effects_ || step.index >= scene.effect_layers.size()) break;
        list.push(cmd::EndRenderPass{});
        draw_effect(list, scene, step.index, target_view(), target_texture(), effect_slot);
        resume("composite");
        break;
      case SceneKind::Sprite:
        if (step.index >= laid.size() || !laid[step.index])
          sprites_->draw_layer(list, sprite_draws, step.index);
        break;
      case SceneKind::SpriteOverFrame: {
        // A text matte: the frame so far shows only through the text, over the base.
        if (step.index >= sprite_draws.size() || sprite_draws[step.index].skip) break;
        copy_frame();
        sprites_->bind_behind(frame_copy_.get(), globals_.get());
        const bool output = target == Target::Output;
        list.push(cmd::BeginRenderPass{"text matte", target_view(), LoadOp::Clear,
                                       output ? clear_color(scene, transparent) : gpu::Color{}});
        if (output) draw_base();
        sprites_->draw_layer(list, sprite_draws, step.index, true);
        break;
      }
      case SceneKind::Privacy:
        if (step.index >= PrivacyPass::kMaxShapes) break;
        copy_frame();
        privacy_->bind_frame(frame_copy_.get(), globals_.get(), sampler_.get());
        resume("privacy");
        privacy_->draw_shape(list, step.index);
        break;
      case SceneKind::ColorLayer: {
        if (step.index >= color_count) break;
        copy_frame();
        color_layers_->bind_frame(frame_copy_.get(), width_, height_, sampler_.get());
        resume("color layer");
        color_layers_->draw(list, step.index, color_luts[step.index]);
        break;
      }
      case SceneKind::RampBegin:
        if (ramp_open || step.index >= kMaxRamps || !ramps_->layer()) break;
        list.push(cmd::EndRenderPass{});
        ramp_open = true;
        target = Target::Ramp;
        list.push(cmd::BeginRenderPass{"blur ramp layer", target_view(), LoadOp::Clear, {}});
        break;
      case SceneKind::RampEnd:
        if (!ramp_open) break;
        ramp_open = false;
        put_back(step.index);
        break;
      case SceneKind::BackdropRamp:
        if (ramp_open || matte_open || step.index >= kMaxRamps || !ramps_->layer()) break;
        list.push(cmd::EndRenderPass{});
        list.push(cmd::CopyTextureToTexture{output_.get(), ramps_->layer(), width_, height_});
        resume("composite");  // put_back ends it again
        put_back(step.index);
        break;
      case SceneKind::MatteBegin:
        if (ramp_open || !ramps_->matte()) break;
        list.push(cmd::EndRenderPass{});
        target = Target::Matte;
        // Each capture starts from an empty matte.
        list.push(cmd::BeginRenderPass{"track matte", target_view(), LoadOp::Clear, {}});
        matte_open = true;
        break;
      case SceneKind::MatteEnd:
        if (!matte_open || ramp_open) break;
        matte_open = false;
        list.push(cmd::EndRenderPass{});
        target = Target::Output;
        resume("composite");
        break;
      default:
        // Sprites, privacy, colour and effect layers, ramps and mattes have passes of their
        // own that are not part of this compositor: they stay in the scene, undrawn.
        break;
    }
  }
  list.push(cmd::EndRenderPass{});
  if (effects_) effects_->upload();
  last_submission_ = dev.submit(list);
  if (effects_) effects_->end_frame();
}

}  // namespace qm_engine::compositor
