// One frame drawn: the layers' records and the footage's roads, then the passes, step by step.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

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
std::vector<int> halvings_for_blurs(const draw_list::Scene& scene, std::uint32_t width,
                                    std::uint32_t height) {
  std::vector<int> readers(scene.videos.size(), 0), out(scene.videos.size(), 0);
  auto count = [&](const draw_list::EffectInput& in) {
    if (in.tag == draw_list::EffectInput::Tag::Video && in.index < readers.size())
      ++readers[in.index];
  };
  auto count_layer = [&](const draw_list::EffectLayer& e) {
    count(e.a);
    count(e.b);
    for (const auto& input : e.layer_inputs) count(input.second);
  };
  for (const draw_list::EffectLayer& e : scene.effect_layers) count_layer(e);
  for (const draw_list::EffectSource& source : scene.effect_sources) count_layer(source.effect);
  for (std::size_t k = 0; k < scene.effect_layers.size(); ++k) {
    const draw_list::EffectLayer& e = scene.effect_layers[k];
    if (e.a.tag != draw_list::EffectInput::Tag::Video || e.a.index >= readers.size() ||
        readers[e.a.index] != 1)
      continue;
    const bool replaced = std::ranges::any_of(
        scene.effect_sources,
        [&](const draw_list::EffectSource& s) { return s.attach == k && s.side == 0; });
    if (!replaced) out[e.a.index] = effects::EffectPass::first_blur_halvings(e, width, height);
  }
  return out;
}

// The scene with each clip effect that is a colour washed over its clip's picture drawn as
// that colour's quad at the effect's step (`effects::colour_wash`), and which quad washes which
// picture: the clip's footage is then drawn as any other, without the effect's passes.
// None when no effect is such a wash.
std::optional<draw_list::Scene> washes_as_quads(
    const draw_list::Scene& scene, std::uint32_t width, std::uint32_t height,
    std::vector<std::pair<std::uint32_t, draw_list::EffectInput>>& washes) {
  washes.clear();
  if (scene.effect_layers.empty() || !scene.effect_sources.empty() || !scene.ramps.empty())
    return std::nullopt;
  std::vector<std::optional<draw_list::Shape>> quads;
  for (const draw_list::EffectLayer& e : scene.effect_layers)
    quads.push_back(effects::colour_wash(e, width, height));
  if (std::ranges::none_of(quads, [](const auto& q) { return q.has_value(); })) return std::nullopt;
  draw_list::Scene out = scene;
  out.order.clear();
  out.quads.clear();
  out.quad_blend.clear();
  out.effect_layers.clear();
  std::size_t quad = 0, effect = 0;
  for (const std::uint8_t step : scene.order) {
    if (draw_list::SceneKind(step) == draw_list::SceneKind::Quad) {
      draw_list::scene_push_quad(out, scene.quads[quad], scene.blend_of(quad));
      ++quad;
    } else if (draw_list::SceneKind(step) == draw_list::SceneKind::EffectLayer &&
               effect < quads.size()) {
      if (quads[effect]) {
        washes.emplace_back(std::uint32_t(out.quads.size()), scene.effect_layers[effect].a);
        draw_list::scene_push_quad(out, *quads[effect], 0);
      } else {
        out.effect_layers.push_back(scene.effect_layers[effect]);
        out.order.push_back(step);
      }
      ++effect;
    } else {
      out.order.push_back(step);
    }
  }
  return out;
}

}  // namespace

// One frame's drawing: what its steps share, and each step, in the order they are taken.
struct Compositor::FrameDraw {
  Compositor& c;
  const draw_list::Scene& scene;
  const draw_list::Camera* camera;
  Device& dev;
  const float w, h;
  const bool overlay_on;
  // Colour layers past the sixteenth are left undrawn.
  const std::size_t color_count;
  std::vector<BindGroup> color_luts;
  std::size_t overlay_count = 0;
  std::vector<DrawStep> steps;
  std::vector<SpriteDraw> sprite_draws;
  std::vector<std::uint8_t> laid;  // the sprite layers laid over the read-back
  const Slot* backdrop = nullptr;
  std::optional<draw_list::Camera> small_backdrop;
  // Pictures an effect takes are drawn by the effect, not by their own steps.
  std::vector<std::uint8_t> video_taken;
  bool camera_taken = false;
  std::uint32_t effect_slot = 0;

  CommandList list;
  // Drawing goes into the ramp layer while a ramp capture is open, else into the track matte
  // while a matte capture is open, else into the output.
  enum class Target { Output, Ramp, Matte } target = Target::Output;
  bool ramp_open = false, matte_open = false;
  bool backdrop_paint = false, blurred_backdrop = false;

  FrameDraw(Compositor& comp, const draw_list::Scene& s, const draw_list::Camera* cam)
      : c(comp),
        scene(s),
        camera(cam),
        dev(comp.device()),
        w(float(comp.width_)),
        h(float(comp.height_)),
        overlay_on(cam != nullptr && !s.no_camera_overlay),
        color_count(std::min<std::size_t>(s.color_layers.size(), ColorLayerPass::kSlots)),
        video_taken(s.videos.size(), 0) {}

  // The points of the table named, uploaded once and kept while frames keep naming it; 0 for a
  // name that cannot be had (its layer is drawn without a table).
  std::uint32_t table(const std::optional<std::string>& name) {
    return name && c.luts_->ensure(*name) ? c.luts_->points(*name) : 0;
  }

  draw_list::Camera layer_record(draw_list::Camera r, Slot& s) {
    r.out.x = w;
    r.out.y = h;
    r.focus.w = scene.focal;
    r.tone.w = scene.scene_camera;
    r.cut_offset.w = float(c.motion_taps);
    const std::uint32_t points = table(s.lut);
    s.lut_group = points ? c.luts_->group(*s.lut) : BindGroup{};
    r.tone.y = points ? r.tone.y : 0;
    r.tone.z = points ? float(points) : r.tone.z;
    return r;
  }

  void write_globals() {
    Globals globals;
    const std::size_t lights = std::min<std::size_t>(scene.lights.size(), 8);
    globals.size = {w, h, scene.focal, scene.scene_camera};
    globals.info = {float(lights), scene.ambient, float(c.motion_taps), 0};
    std::copy_n(scene.lights.begin(), lights, globals.lights.begin());
    dev.write_buffer(c.globals_.get(), 0, bytes_of(globals));
  }

  // The camera's, the videos' and the colour layers' records, and the quads.
  void write_records() {
    c.luts_->advance();
    if (camera) {
      draw_list::Camera r = *camera;
      r.out.x = w;
      r.out.y = h;
      const std::uint32_t points = table(c.camera_slot_.lut);
      c.camera_slot_.lut_group = points ? c.luts_->group(*c.camera_slot_.lut) : BindGroup{};
      r.tone.y = points ? r.tone.y : 0;
      r.tone.z = points ? float(points) : r.tone.z;
      dev.write_buffer(c.camera_slot_.camera.get(), 0, bytes_of(r));
      c.camera_record_ = r;
      c.camera_record_.cut_offset.z = 0;  // the camera picture draws normally
    }
    for (std::size_t i = 0; i < scene.videos.size(); ++i) {
      Slot& s = c.slot(PlaneTarget::video(std::uint32_t(i)));
      dev.write_buffer(s.camera.get(), 0, bytes_of(layer_record(scene.videos[i], s)));
    }
    color_luts.resize(color_count);
    for (std::size_t i = 0; i < color_count; ++i) {
      const draw_list::ColorLayer& item = scene.color_layers[i];
      const std::uint32_t points = table(item.lut);
      color_luts[i] = points ? c.luts_->group(*item.lut) : c.luts_->placeholder();
      c.color_layers_->prepare(std::uint32_t(i), item, points ? item.lut_amount : 0.0f, points);
    }
    const std::size_t quad_count = std::min<std::size_t>(scene.quads.size(), kMaxQuads);
    if (quad_count > 0)
      dev.write_buffer(c.quads_.get(), 0, std::as_bytes(std::span(scene.quads).first(quad_count)));
    overlay_count = std::min<std::size_t>(scene.overlay_quads.size(), kMaxOverlayQuads);
    if (overlay_count > 0)
      dev.write_buffer(c.quads_.get(), std::uint64_t(kMaxQuads) * sizeof(draw_list::Shape),
                       std::as_bytes(std::span(scene.overlay_quads).first(overlay_count)));
  }

  // A backdrop video is drawn first from slot 255: at full size straight into the frame, or,
  // blurred, small into the backdrop blur picture that the backdrop pass stretches over it.
  void prepare_backdrop_video() {
    if (scene.backdrop_video != 1 || c.transparent || c.slots_.size() <= kBackdropSlot ||
        !c.slots_[kBackdropSlot].planes)
      return;
    draw_list::Camera record = layer_record(scene.backdrop_camera, c.slots_[kBackdropSlot]);
    const std::uint32_t k = backdrop_video_reduction(scene.backdrop_camera.fx.y);
    if (k >= 2) {
      const auto [rw, rh] = backdrop_reduced_size(c.width_, c.height_, k);
      record.out.x = float(rw);
      record.out.y = float(rh);
      record.fx.y = std::max(scene.backdrop_camera.fx.y, 0.0f) / float(k);
      record.tone.y = 0;
      record.cut_offset.z = 0;
      small_backdrop = record;
    }
    dev.write_buffer(c.slots_[kBackdropSlot].camera.get(), 0, bytes_of(record));
    backdrop = &c.slots_[kBackdropSlot];
  }

  // The effect pass, made on the first frame with an effect, and the pictures effects take.
  void find_taken_pictures() {
    if (!scene.effect_layers.empty() && !c.effects_ && !c.effects_failed_) {
      auto pass =
          effects::EffectPass::create(dev, c.format_, c.luts_->layout(), c.luts_->placeholder());
      if (pass) {
        c.effects_ = std::move(*pass);
      } else {
        c.effects_failed_ = true;
        log_line("effects are not drawn: " + pass.error());
      }
    }
    if (c.effects_)
      for (const draw_list::EffectLayer& e : scene.effect_layers)
        for (const draw_list::EffectInput& in : {e.a, e.b}) {
          if (in.tag == draw_list::EffectInput::Tag::Camera) camera_taken = true;
          if (in.tag == draw_list::EffectInput::Tag::Video && in.index < video_taken.size())
            video_taken[in.index] = 1;
        }
  }

  // Every other slot's planes are written. In a frame with effects, footage an effect takes
  // may be resampled on the processor as a plain layer is (the effect lays it, so its own blend
  // is not used); all other footage is drawn filtered: an effect reads the pictures of layers of
  // its own besides the ones it takes.
  void choose_footage_roads() {
    const std::vector<int> halvings = c.effects_ && c.shrink_footage_for_blur
                                          ? halvings_for_blurs(scene, c.width_, c.height_)
                                          : std::vector<int>{};
    for (std::size_t i = 0; i < c.slots_.size(); ++i) {
      Slot& s = c.slots_[i];
      if (!s.copy) continue;
      s.copy->road = FootageCopy::Road::Filtered;
      s.copy->halvings = 0;
      s.copy->on_grid = false;
      if (i < scene.videos.size() && (scene.effect_layers.empty() || video_taken[i])) {
        draw_list::Camera record = layer_record(scene.videos[i], s);
        if (video_taken[i]) record.cut_offset.z = 0;
        c.prepare_copy(s, record, i < halvings.size() ? halvings[i] : 0);
      }
      if (s.copy->road == FootageCopy::Road::Filtered) c.write_planes(s);
    }
    // The framed video takes the same roads: drawn over its overlay, or taken by an effect.
    Slot& framed = c.camera_slot_;
    if (!framed.copy) return;
    framed.copy->road = FootageCopy::Road::Filtered;
    framed.copy->halvings = 0;
    framed.copy->on_grid = false;
    if (camera && (scene.effect_layers.empty() ? overlay_on : camera_taken))
      c.prepare_copy(framed, c.camera_record_);
    if (framed.copy->road == FootageCopy::Road::Filtered) c.write_planes(framed);
  }

  // Footage laid over the read-back is not drawn; a frame whose layers are the ones drawn last
  // is not drawn at all, its read-back made from their kept copy: then true.
  bool made_over_kept_layers() {
    LaidFrames& l = *c.laid_;
    // A backdrop blurred from the framed video changes with its picture: nothing is laid.
    const bool framed_backdrop =
        camera && overlay_on && scene.backdrop &&
        std::holds_alternative<draw_list::paint::Blur>(scene.backdrop->paint);
    l.camera = false;
    l.under = false;
    l.footage = framed_backdrop ? std::vector<std::uint8_t>(scene.videos.size(), 0)
                                : c.lay_footage(scene, steps, sprite_draws, laid,
                                                camera && overlay_on && !camera_taken);
    const auto write_rgba = [&](Slot& s) {
      if (!s.copy || !s.copy->rgba_pending) return;
      s.copy->rgba_pending = false;
      s.copy->make_drawn_planes();
      if (std::exchange(s.copy->rgba_unmade, false))
        colour_planes(s.copy->drawn_luma, s.copy->drawn_chroma, s.copy->copy_at.width,
                      s.copy->copy_at.height, s.copy->drawn_rgba);
      dev.write_texture(s.copy->rgba.get(), std::as_bytes(std::span(s.copy->drawn_rgba)),
                        s.copy->copy_at.width * 4, s.copy->copy_at.width, s.copy->copy_at.height);
    };
    for (Slot& s : c.slots_) write_rgba(s);
    write_rgba(c.camera_slot_);
    if (l.wash_step && *l.wash_step < steps.size())
      steps.erase(steps.begin() + std::ptrdiff_t(*l.wash_step));
    // A wash left among the layers changes them from frame to frame.
    const bool same_layers = std::exchange(c.same_layers_as_last, false) && !l.wash_drawn;
    std::vector<CopyBox> boxes;
    if (l.camera) boxes.push_back(c.camera_slot_.copy->copy_at);
    for (std::size_t i = 0; i < l.footage.size(); ++i)
      if (l.footage[i]) boxes.push_back(c.slots_[i].copy->copy_at);
    l.over_base = false;
    if (const auto texel = cleared_layers()) {
      // Nothing is left to draw: the layers are the clear colour, made on the processor (when
      // first read) once for as long as frames keep it.
      auto base = std::ranges::find(l.cleared, *texel, &LaidFrames::ClearedBase::texel);
      if (base != l.cleared.end()) {
        ++l.made_over;
      } else {
        if (l.cleared.size() > kReadbacksInFlight) l.cleared.erase(l.cleared.begin());
        l.cleared.push_back({++l.made, *texel, {}});
        base = std::prev(l.cleared.end());
      }
      l.drawn = base->base;
      l.drawn_boxes = std::move(boxes);
      l.drawn_under = l.under;
      l.over_base = true;
      return true;
    }
    if (boxes.empty()) {
      l.drawn = 0;
    } else if (same_layers && l.drawn != 0 && boxes == l.drawn_boxes && l.under == l.drawn_under) {
      l.over_base = true;
      ++l.made_over;
      return true;
    } else {
      l.drawn = ++l.made;
      l.drawn_boxes = std::move(boxes);
      l.drawn_under = l.under;
    }
    return false;
  }

  // While the device waits to start (`Compositor::open_on_first_draw`): the texel of the
  // frame's clear colour when nothing but that colour is left to draw (every picture laid over
  // the read-back, no backdrop, no quads of the framed video's overlay), and the colour rounds
  // to one texel only; none otherwise. Only where the frame is read on the processor, through
  // the compositor's reads.
  std::optional<std::uint32_t> cleared_layers() const {
    if (c.device_started()) return std::nullopt;
    const bool camera_drawn = overlay_on && c.camera_slot_.planes &&
                              !(c.laid_->under && c.laid_->camera) &&
                              (overlay_count > 0 || !c.laid_->camera);
    if (!c.lay_pictures_on_readback || c.pack_on_gpu || c.format_ != TextureFormat::Rgba8Unorm ||
        camera_drawn || backdrop || small_backdrop || scene.backdrop || !scene.ramps.empty() ||
        (c.preview && scene.opacity_set && scene.opacity < 1))
      return std::nullopt;
    for (const DrawStep& s : steps) {
      if (s.kind == draw_list::SceneKind::CameraOverlay) continue;
      if (s.kind == draw_list::SceneKind::Sprite) {
        if ((s.index < laid.size() && laid[s.index]) ||
            (s.index < sprite_draws.size() &&
             (sprite_draws[s.index].skip || sprite_draws[s.index].count == 0)))
          continue;
      } else if (s.kind == draw_list::SceneKind::Video) {
        if ((s.index < c.laid_->footage.size() && c.laid_->footage[s.index]) ||
            s.index >= c.slots_.size() || !c.slots_[s.index].planes)
          continue;
      }
      return std::nullopt;
    }
    // The device takes the colour as 32-bit floats and rounds each to the nearest of its 8-bit
    // values; only a value halfway between two may go either way.
    const gpu::Color clear = c.laid_->under ? gpu::Color{} : clear_color(scene, c.transparent);
    const float channels[4] = {float(clear.r), float(clear.g), float(clear.b), float(clear.a)};
    for (const float channel : channels) {
      const double v = double(channel) * 255.0;
      if (!(v >= 0.0 && v <= 255.0) || std::fabs(v - std::floor(v) - 0.5) < 1e-3)
        return std::nullopt;
    }
    return pack_rgba8(channels[0], channels[1], channels[2], channels[3]);
  }

  Texture target_texture() const {
    return target == Target::Ramp    ? c.ramps_->layer()
           : target == Target::Matte ? c.ramps_->matte()
                                     : c.output_.get();
  }
  TextureView target_view() const {
    return target == Target::Ramp    ? c.ramps_->layer_target()
           : target == Target::Matte ? c.ramps_->matte_target()
                                     : c.output_view_.get();
  }
  void resume(const char* label) {
    list.push(cmd::BeginRenderPass{label, target_view(), LoadOp::Load, {}});
  }
  // Ends the pass and copies what the current target holds for a layer that reads it.
  void copy_frame() {
    if (!c.frame_copy_)
      c.frame_copy_ = c.own(
          dev.create_texture({.label = "privacy scratch",
                              .width = c.width_,
                              .height = c.height_,
                              .format = c.format_,
                              .usage = texture_usage::CopyDst | texture_usage::TextureBinding}));
    list.push(cmd::EndRenderPass{});
    list.push(
        cmd::CopyTextureToTexture{target_texture(), c.frame_copy_.get(), c.width_, c.height_});
  }
  void put_back(std::uint32_t ramp) {
    list.push(cmd::EndRenderPass{});
    c.ramps_->record_mips(list, ramp);
    target = matte_open ? Target::Matte : Target::Output;
    resume("blur ramp");
    c.ramps_->draw(list, ramp);
  }

  // The backdrop's paint, or the camera-blur backdrop: the recording itself, small, darkened
  // and soft. A see-through output keeps no backdrop behind its layers.
  void record_backdrop() {
    std::optional<draw_list::BackdropPaint> paint;
    if (scene.backdrop)
      paint = scene.backdrop->paint;
    else if (c.preview && scene.opacity_set && scene.opacity < 1)
      paint = draw_list::paint::Checker{scene.canvas_color(), scene.opacity};
    backdrop_paint = !c.transparent && c.backdrop_->prepare(paint, c.width_, c.height_);
    if (backdrop_paint) c.backdrop_->encode_pattern(list);
    const auto* camera_blur =
        scene.backdrop ? std::get_if<draw_list::paint::Blur>(&scene.backdrop->paint) : nullptr;
    if (backdrop_paint || c.transparent ||
        !(small_backdrop || (camera_blur && overlay_on && c.camera_slot_.planes)))
      return;
    if (!c.backdrop_blur_) c.backdrop_blur_ = std::make_unique<BackdropBlur>(dev);
    BackdropBlur::VideoDraw d{
        {}, {}, c.white_.bind_group.get(), c.luts_->placeholder(), c.white_.bind_group.get()};
    if (small_backdrop) {
      const auto [rw, rh] = backdrop_reduced_size(
          c.width_, c.height_, backdrop_video_reduction(scene.backdrop_camera.fx.y));
      c.backdrop_blur_->ensure(*c.backdrop_, c.format_, rw, rh);
      d.pipeline =
          needs_full_video_shader(*small_backdrop) ? c.video_normal_ : c.video_plain_normal_;
      d.video = c.slots_[kBackdropSlot].planes->bind_group.get();
    } else {
      const auto [rw, rh] = backdrop_reduced_size(c.width_, c.height_, 8);
      c.backdrop_blur_->ensure(*c.backdrop_, c.format_, rw, rh);
      // The blur reads the framed video's own planes, whichever road draws it.
      c.write_planes(c.camera_slot_);
      const auto& planes = c.camera_slot_.planes;
      const draw_list::Camera record =
          camera_blur_record(planes->width, planes->height,
                             std::uint32_t(std::lround(std::max(c.camera_record_.out.w, 0.0f))), rw,
                             rh, camera_blur->amount);
      d.pipeline = needs_full_video_shader(record) ? c.video_normal_ : c.video_plain_normal_;
      d.video =
          c.backdrop_blur_->own_record(c.video_layout_.get(), c.sampler_.get(), planes, record);
    }
    c.backdrop_blur_->record(list, d);
    c.backdrop_->show(c.backdrop_blur_->view_group(), c.width_, c.height_);
    blurred_backdrop = true;
  }

  // What lies under every layer: drawn first, and again under a text matte.
  void draw_base() {
    if (backdrop_paint || blurred_backdrop) c.backdrop_->draw(list);
    if (backdrop && !small_backdrop) {
      draw_list::Camera normal = scene.backdrop_camera;
      normal.cut_offset.z = 0;
      c.draw_video(list, *backdrop, normal);
    }
  }

  void draw_quads(const DrawStep& step) {
    const std::uint32_t end = std::min(step.end, kMaxQuads);
    if (step.index >= end) return;
    const int mode = blend_index(scene.blend_of(step.index));
    const bool full = std::any_of(scene.quads.begin() + step.index, scene.quads.begin() + end,
                                  needs_full_quad_shader);
    const bool bodies =
        std::any_of(scene.quads.begin() + step.index, scene.quads.begin() + end, is_device_body);
    const auto& blend = full ? c.quad_blend_ : c.quad_plain_blend_;
    list.push(cmd::SetPipeline{mode     ? blend[mode - 1]
                               : full   ? c.quad_normal_
                               : bodies ? c.quad_plain_normal_
                                        : c.quad_flat_normal_});
    list.push(cmd::SetBindGroup{0, c.globals_group_.get(), {}});
    list.push(cmd::SetVertexBuffer{0, c.quads_.get(), 0});
    list.push(cmd::Draw{6, end - step.index, 0, step.index});
  }

  // A picture by its slot's road this frame.
  void draw_picture(Slot& s, const draw_list::Camera& record) {
    const FootageCopy* copy = s.copy.get();
    if (copy && copy->road == FootageCopy::Road::Copy && target == Target::Output) {
      // The layer's own pixels, opaque: copied in place of drawing them over.
      list.push(cmd::EndRenderPass{});
      list.push(cmd::CopyTextureToTexture{copy->rgba.get(), c.output_.get(), copy->copy_at.width,
                                          copy->copy_at.height, copy->copy_at.x, copy->copy_at.y});
      resume("after footage");
    } else if (copy && copy->road == FootageCopy::Road::Fetch) {
      c.draw_copy(list, *copy);
    } else {
      c.write_planes(s);
      c.draw_video(list, s, record);
    }
  }

  void draw_footage(std::uint32_t index) {
    if (index < video_taken.size() && video_taken[index]) return;
    if (index >= c.slots_.size() || !c.slots_[index].planes) return;
    if (index < c.laid_->footage.size() && c.laid_->footage[index]) return;
    draw_picture(c.slots_[index], scene.videos[index]);
  }

  // The framed video's overlay and, unless an effect takes it or it is laid over the
  // read-back, its picture.
  void draw_camera(bool with_picture) {
    // Laid under the layers, it hides its overlay: neither is drawn.
    if (!c.camera_slot_.planes || (c.laid_->under && c.laid_->camera)) return;
    c.draw_camera_overlay(list, overlay_count);
    if (with_picture && !c.laid_->camera) draw_picture(c.camera_slot_, c.camera_record_);
  }

  // A text matte: the frame so far shows only through the text, over the base.
  void draw_text_matte(std::uint32_t index) {
    if (index >= sprite_draws.size() || sprite_draws[index].skip) return;
    copy_frame();
    c.sprites_->bind_behind(c.frame_copy_.get(), c.globals_.get());
    const bool output = target == Target::Output;
    list.push(cmd::BeginRenderPass{"text matte", target_view(), LoadOp::Clear,
                                   output ? clear_color(scene, c.transparent) : gpu::Color{}});
    if (output) draw_base();
    c.sprites_->draw_layer(list, sprite_draws, index, true);
  }

  // Ramp and matte captures open and close.
  void capture_step(const DrawStep& step) {
    switch (step.kind) {
      case draw_list::SceneKind::RampBegin:
        if (ramp_open || step.index >= draw_list::kMaxRamps || !c.ramps_->layer()) break;
        list.push(cmd::EndRenderPass{});
        ramp_open = true;
        target = Target::Ramp;
        list.push(cmd::BeginRenderPass{"blur ramp layer", target_view(), LoadOp::Clear, {}});
        break;
      case draw_list::SceneKind::RampEnd:
        if (!ramp_open) break;
        ramp_open = false;
        put_back(step.index);
        break;
      case draw_list::SceneKind::BackdropRamp:
        if (ramp_open || matte_open || step.index >= draw_list::kMaxRamps || !c.ramps_->layer())
          break;
        list.push(cmd::EndRenderPass{});
        list.push(
            cmd::CopyTextureToTexture{c.output_.get(), c.ramps_->layer(), c.width_, c.height_});
        resume("composite");  // put_back ends it again
        put_back(step.index);
        break;
      case draw_list::SceneKind::MatteBegin:
        if (ramp_open || !c.ramps_->matte()) break;
        list.push(cmd::EndRenderPass{});
        target = Target::Matte;
        // Each capture starts from an empty matte.
        list.push(cmd::BeginRenderPass{"track matte", target_view(), LoadOp::Clear, {}});
        matte_open = true;
        break;
      case draw_list::SceneKind::MatteEnd:
        if (!matte_open || ramp_open) break;
        matte_open = false;
        list.push(cmd::EndRenderPass{});
        target = Target::Output;
        resume("composite");
        break;
      default:
        break;
    }
  }

  void draw_step(const DrawStep& step) {
    switch (step.kind) {
      case draw_list::SceneKind::Quad:
        draw_quads(step);
        break;
      case draw_list::SceneKind::Video:
        draw_footage(step.index);
        break;
      case draw_list::SceneKind::CameraOverlay:
        if (overlay_on) draw_camera(!camera_taken);
        break;
      case draw_list::SceneKind::EffectLayer:
        if (!c.effects_ || step.index >= scene.effect_layers.size()) break;
        list.push(cmd::EndRenderPass{});
        c.draw_effect(list, scene, step.index, target_view(), target_texture(), effect_slot);
        resume("composite");
        break;
      case draw_list::SceneKind::Sprite:
        if (step.index >= laid.size() || !laid[step.index])
          c.sprites_->draw_layer(list, sprite_draws, step.index);
        break;
      case draw_list::SceneKind::SpriteOverFrame:
        draw_text_matte(step.index);
        break;
      case draw_list::SceneKind::Privacy:
        if (step.index >= PrivacyPass::kMaxShapes) break;
        copy_frame();
        c.privacy_->bind_frame(c.frame_copy_.get(), c.globals_.get(), c.sampler_.get());
        resume("privacy");
        c.privacy_->draw_shape(list, step.index);
        break;
      case draw_list::SceneKind::ColorLayer:
        if (step.index >= color_count) break;
        copy_frame();
        c.color_layers_->bind_frame(c.frame_copy_.get(), c.width_, c.height_, c.sampler_.get());
        resume("color layer");
        c.color_layers_->draw(list, step.index, color_luts[step.index]);
        break;
      default:
        // Ramps and mattes capture what is drawn between their ends; any other kind has a pass
        // of its own that is not part of this compositor: it stays in the scene, undrawn.
        capture_step(step);
        break;
    }
  }
};

std::optional<draw_list::Scene> Compositor::glows_on_footage(const draw_list::Scene& scene,
                                                             const draw_list::Camera* camera) {
  for (Slot& s : slots_)
    if (s.copy) s.copy->glow.reset();
  if (camera_slot_.copy) camera_slot_.copy->glow.reset();
  if (!glow_footage_on_processor || !copy_footage || transparent || preview ||
      format_ != TextureFormat::Rgba8Unorm || scene.effect_layers.size() != 1 ||
      !scene.effect_sources.empty())
    return std::nullopt;
  const draw_list::EffectLayer& e = scene.effect_layers[0];
  using Tag = draw_list::EffectInput::Tag;
  const bool framed = e.a.tag == Tag::Camera;
  const std::uint32_t i = e.a.index;
  // The framed video is drawn, over its overlay, only where the overlay is.
  if (framed ? !camera || scene.no_camera_overlay
             : e.a.tag != Tag::Video || i >= scene.videos.size() || i >= slots_.size())
    return std::nullopt;
  Slot& s = framed ? camera_slot_ : slots_[i];
  // The footage as `prepare_copy` takes it plain over the whole frame: its slot still shows
  // the planes last uploaded, no matte, mask or table, laid normally.
  if (!s.copy || !s.planes || s.copy->planes != s.planes.get() || s.matte || s.mask || s.lut)
    return std::nullopt;
  draw_list::Camera record = framed ? *camera : scene.videos[i];
  record.out.x = float(width_);
  record.out.y = float(height_);
  record.tone.y = 0;
  if (!framed) {
    record.focus.w = scene.focal;
    record.tone.w = scene.scene_camera;
    record.cut_offset.w = float(motion_taps);
  } else {
    record.cut_offset.z = 0;
  }
  const CopyBox whole{0, 0, width_, height_};
  if (record.mask.x > 0 || blend_index(record.cut_offset.z) != 0 ||
      needs_full_video_shader(record) || !plain_colour(record) ||
      !copy_box(record, width_, height_, s.copy->width, s.copy->height) ||
      covered_pixels(record, width_, height_) != whole)
    return std::nullopt;
  // The effect's step right after the footage's (the framed video's overlay, or before every
  // step where it has none), so the footage drawn there is in its place.
  std::optional<std::size_t> picture_step;
  std::size_t effect_step = scene.order.size();
  std::uint32_t videos = 0;
  for (std::size_t k = 0; k < scene.order.size(); ++k) {
    const auto kind = draw_list::SceneKind(scene.order[k]);
    if (framed ? kind == draw_list::SceneKind::CameraOverlay
               : kind == draw_list::SceneKind::Video && videos++ == i)
      picture_step = k;
    if (kind == draw_list::SceneKind::EffectLayer) effect_step = k;
  }
  if (picture_step ? effect_step != *picture_step + 1 : !framed || effect_step != 0)
    return std::nullopt;
  const auto glow = effects::EffectPass::picture_glow(e, width_, height_);
  if (!glow) return std::nullopt;
  draw_list::Scene out = scene;
  out.effect_layers.clear();
  out.order.erase(out.order.begin() + std::ptrdiff_t(effect_step));
  s.copy->glow = glow;
  return out;
}

void Compositor::composite(const draw_list::Scene& given, const draw_list::Camera* camera) {
  laid_->washes.clear();
  laid_->wash_step.reset();
  laid_->wash_drawn = false;
  const std::optional<draw_list::Scene> washed =
      draw_washes_as_quads ? washes_as_quads(given, width_, height_, laid_->washes) : std::nullopt;
  const std::optional<draw_list::Scene> glowed = glows_on_footage(washed ? *washed : given, camera);
  const draw_list::Scene& scene = glowed ? *glowed : washed ? *washed : given;
  FrameDraw f(*this, scene, camera);
  f.write_globals();
  f.write_records();
  f.steps = draw_steps(scene);
  f.sprite_draws = sprites_->prepare(scene.sprites, luts_.get());
  f.laid = lay_top_pictures(scene, f.steps, f.sprite_draws);
  f.prepare_backdrop_video();
  f.find_taken_pictures();
  f.choose_footage_roads();
  if (f.made_over_kept_layers()) return;
  if (!scene.ramps.empty()) ramps_->prepare(scene, f.sprite_draws, width_, height_);
  privacy_->write_shapes(scene.privacy_shapes);

  f.record_backdrop();
  // Layers laid over footage are drawn over a clear frame, the footage's place.
  f.list.push(cmd::BeginRenderPass{"composite", output_view_.get(), LoadOp::Clear,
                                   laid_->under ? gpu::Color{} : clear_color(scene, transparent)});
  if (!laid_->under) f.draw_base();
  const bool has_overlay_step =
      std::ranges::find(scene.order, std::uint8_t(draw_list::SceneKind::CameraOverlay)) !=
      scene.order.end();
  if (f.overlay_on && !has_overlay_step) f.draw_camera(!f.camera_taken);
  for (const DrawStep& step : f.steps) f.draw_step(step);
  f.list.push(cmd::EndRenderPass{});
  if (effects_) effects_->upload();
  last_submission_ = device().submit(f.list);
  if (effects_) effects_->end_frame();
}

}  // namespace qm_engine::compositor
