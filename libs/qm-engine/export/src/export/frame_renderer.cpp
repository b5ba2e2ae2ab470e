#include "qm/engine/export/frame_renderer.hpp"

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>

#include "qm/engine/caches/caches.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/decode/pool.hpp"
#include "qm/engine/effects/effect_pass.hpp"
#include "qm/engine/layers/text_layer.hpp"
#include "qm/engine/picture/png_write.hpp"
#include "qm/engine/scene/frame_media.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "qm/engine/scene/transition_scene.hpp"

namespace qm_engine::export_ {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<std::uint64_t> g_frames_begun{0};

double seconds_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Whether two frames are the same but for the moment of the footage their video layers and
// their framed video show: the same layers, the same pictures asked for at other source times,
// nothing else read from files (no second or backdrop video, cut-out, mask or mixed frames).
// A span of frames to average may differ too: a layer that is a blend of frames is drawn, not
// laid, so the frame is drawn whole.
bool only_footage_moved(const scene::FrameScene& last, const scene::FrameScene& now,
                        std::uint32_t width, std::uint32_t height) {
  if (last.second_request || now.second_request || last.backdrop_request || now.backdrop_request ||
      last.focus_request.has_value() != now.focus_request.has_value() ||
      last.media_requests.size() != now.media_requests.size() ||
      last.clip_boxes.size() != now.clip_boxes.size())
    return false;
  const auto plain = [](const scene::MediaFrameRequest& r) {
    return r.masks.empty() && !r.exact_source_us && !r.flow_media && !r.matte_path;
  };
  scene::FrameScene moved = last;
  const auto move = [&](scene::MediaFrameRequest& r, const scene::MediaFrameRequest& n) {
    if (!plain(r) || !plain(n)) return false;
    r.source_time = n.source_time;
    r.source_start = n.source_start;
    r.source_end = n.source_end;
    r.frame_span = n.frame_span;
    r.local_time = n.local_time;
    return true;
  };
  if (now.focus_request && !move(*moved.focus_request, *now.focus_request)) return false;
  for (std::size_t i = 0; i < now.media_requests.size(); ++i)
    if (!move(moved.media_requests[i], now.media_requests[i])) return false;
  for (std::size_t i = 0; i < now.clip_boxes.size(); ++i)
    moved.clip_boxes[i].source_time = now.clip_boxes[i].source_time;
  // A video layer's clock is read only by its grain.
  const auto clock = [](draw_list::Camera& v, const draw_list::Camera& n) {
    if (!(v.grain.x > 0) && !(n.grain.x > 0)) v.grain.z = n.grain.z;
  };
  clock(moved.framed_camera, now.framed_camera);
  // A colour washed over a clip's footage goes with it (`Compositor::draw_washes_as_quads`),
  // and so does a glow over it (`Compositor::glow_footage_on_processor`).
  if (moved.scene.effect_layers.size() == now.scene.effect_layers.size())
    for (std::size_t i = 0; i < now.scene.effect_layers.size(); ++i)
      if ((effects::colour_wash(moved.scene.effect_layers[i], width, height) &&
           effects::colour_wash(now.scene.effect_layers[i], width, height)) ||
          (effects::EffectPass::picture_glow(moved.scene.effect_layers[i], width, height) &&
           effects::EffectPass::picture_glow(now.scene.effect_layers[i], width, height)))
        moved.scene.effect_layers[i] = now.scene.effect_layers[i];
  if (moved.scene.videos.size() == now.scene.videos.size())
    for (std::size_t i = 0; i < now.scene.videos.size(); ++i)
      clock(moved.scene.videos[i], now.scene.videos[i]);
  return moved == now;
}

GpuFailure device_failure(const gpu::GpuError& error) {
  return GpuFailure{error.kind == gpu::GpuError::Kind::NoAdapter
                        ? GpuFailure::Kind::no_adapter
                        : GpuFailure::Kind::device_unavailable,
                    error.text};
}

}  // namespace

std::string to_text(const RenderError& error) {
  if (const auto* g = std::get_if<GpuFailure>(&error)) return fmt_error(Gpu{*g});
  if (const auto* j = std::get_if<JpegFailure>(&error)) return thumbnail::fmt_error(j->error);
  return "png: " + std::get<PngFailure>(error).cause;
}

struct FrameRenderer::State {
  std::unique_ptr<compositor::Compositor> comp;
  decode::pool::DecoderPool pool;
  compositor::Nv12Frame nv12;
  compositor::YuvaFrame yuva;
  std::uint32_t width = 0, height = 0;
  DrawTimes times;
  std::optional<scene::FrameFacts> facts;  // set for a run of frames of one project
  caches::Caches caches;                    // bound while this renderer works

  // In an export the project holds still for the whole run, so a frame whose scene is the one
  // just drawn, with nothing read from media files, is that picture again (a held title).
  bool reuse_same_scene = false;
  std::optional<scene::FrameScene> last_scene;
  // The last frame drawn with footage, in an export: the next may differ only in the footage.
  std::optional<scene::FrameScene> last_footage_scene;
  FrameForm last_form = FrameForm::nv12;
  bool last_transparent = false;
  FramePicture last_picture;

  // Frames begun and not yet handed over, oldest first: a drawn frame's read-back still on
  // its way (or its planes already read), or a frame that is the last picture again.
  struct InFlight {
    bool drawn = false;
    FrameForm form = FrameForm::nv12;
    std::optional<compositor::Compositor::OutputReadback> readback;
    FramePicture ready;
  };
  std::deque<InFlight> in_flight;

  // Whether the frame was drawn; false when it is the last picture again.
  bool draw(const qm_core::model::project::Project& project, std::int64_t time_us, FrameForm form) {
    g_frames_begun.fetch_add(1, std::memory_order_relaxed);
    const caches::Bound bound(caches);
    const auto begun = Clock::now();
    const scene::FrameFacts looked_up = facts ? scene::FrameFacts{} : scene::frame_facts(project);
    scene::FrameScene frame =
        transitions::scene_at(scene::FrameProject(project, facts ? *facts : looked_up),
                              qm_core::Time{time_us}, width, height);
    const auto built = Clock::now();
    times.scene += seconds_between(begun, built);
    const bool from_media = !frame.media_requests.empty() || frame.focus_request ||
                            frame.second_request || frame.backdrop_request;
    // Sprites hold their layers by pointer, made anew for every frame: one equal to the last
    // frame's takes the last frame's, so that equal scenes compare equal.
    const std::optional<scene::FrameScene>& earlier = from_media ? last_footage_scene : last_scene;
    if (reuse_same_scene && earlier) {
      auto& now = frame.scene.sprites;
      const auto& before = earlier->scene.sprites;
      for (std::size_t i = 0; i < now.size() && i < before.size(); ++i)
        if (now[i].layer && before[i].layer && now[i].layer != before[i].layer &&
            *now[i].layer == *before[i].layer)
          now[i].layer = before[i].layer;
    }
    if (reuse_same_scene && !from_media && last_scene && form == last_form &&
        comp->transparent == last_transparent && *last_scene == frame)
      return false;
    last_scene.reset();
    const bool footage_moved = reuse_same_scene && from_media && last_footage_scene &&
                               form == last_form && comp->transparent == last_transparent &&
                               only_footage_moved(*last_footage_scene, frame, width, height);
    last_footage_scene.reset();
    const scene::FrameMediaResult media = scene::load_frame_media(frame, pool, *comp);
    comp->same_layers_as_last = footage_moved;
    if (media.camera_drawn)
      comp->render_with_camera(frame.framed_camera, frame.scene);
    else
      comp->render(frame.scene);
    comp->same_layers_as_last = false;
    times.render += seconds_between(built, Clock::now());
    if (reuse_same_scene) {
      (from_media ? last_footage_scene : last_scene) = std::move(frame);
      last_form = form;
      last_transparent = comp->transparent;
    }
    return true;
  }

  // A read that failed: the device's own failure where it could not start when first needed.
  GpuFailure read_failure(std::string text) const {
    if (const auto error = comp->device_start_error()) return device_failure(*error);
    return GpuFailure{GpuFailure::Kind::readback_failed, std::move(text)};
  }

  // The picture just read back, kept when the next frame may be it again.
  void keep(const FramePicture& out, FrameForm form) {
    if (!last_scene) return;
    if (form == FrameForm::rgba) {
      last_picture.rgba = out.rgba;
    } else {
      last_picture.luma = out.luma;
      last_picture.chroma = out.chroma;
      last_picture.lent = out.lent;
      if (form == FrameForm::yuva) last_picture.alpha = out.alpha;
    }
  }

  void again(FramePicture& out, FrameForm form) const {
    if (form == FrameForm::rgba) {
      out.rgba = last_picture.rgba;
    } else {
      out.luma = last_picture.luma;
      out.chroma = last_picture.chroma;
      out.lent = last_picture.lent;
      if (form == FrameForm::yuva) out.alpha = last_picture.alpha;
    }
  }
};

FrameRenderer::FrameRenderer(std::unique_ptr<State> state) : state_(std::move(state)) {}
FrameRenderer::FrameRenderer(FrameRenderer&&) noexcept = default;
FrameRenderer& FrameRenderer::operator=(FrameRenderer&&) noexcept = default;
FrameRenderer::~FrameRenderer() = default;

void FrameRenderer::prepare_for_export(FrameMemory memory) {
  state_->pool.set_read_ahead(true);
  state_->pool.set_for_export(true);
  state_->pool.set_lean(memory == FrameMemory::lean);
  // A lean export draws one frame at a time (`ProjectFrames::frames_in_flight`).
  if (memory == FrameMemory::lean) state_->comp->readbacks_in_flight = 1;
  state_->reuse_same_scene = true;
  // A frame that is only canvas-sized footage goes to the encoder as its decoded planes.
  state_->comp->lone_footage_as_planes = true;
}

void FrameRenderer::set_background_left_out(bool on) { state_->comp->transparent = on; }

void FrameRenderer::set_layers_over_footage(bool on) { state_->comp->lay_layers_over_footage = on; }
void FrameRenderer::set_washes_as_quads(bool on) { state_->comp->draw_washes_as_quads = on; }

bool FrameRenderer::packs_on_gpu() const { return state_->comp->pack_on_gpu; }
void FrameRenderer::set_packs_on_gpu(bool on) { state_->comp->pack_on_gpu = on; }

void FrameRenderer::set_frame_facts(std::optional<scene::FrameFacts> facts) {
  state_->facts = std::move(facts);
}

caches::Caches& FrameRenderer::caches() { return state_->caches; }
decode::pool::DecoderPool& FrameRenderer::decoder_pool() { return state_->pool; }

std::uint64_t FrameRenderer::frames_begun() {
  return g_frames_begun.load(std::memory_order_relaxed);
}

std::uint32_t FrameRenderer::width() const { return state_->width; }
DrawTimes FrameRenderer::draw_times() const {
  DrawTimes times = state_->times;
  times.frames_over_footage = state_->comp->frames_over_footage();
  times.frames_over_kept_layers = state_->comp->frames_made_over_layers();
  times.frames_of_lone_footage = state_->comp->frames_of_lone_footage();
  return times;
}
bool FrameRenderer::device_lost() const { return state_->comp->device().is_lost(); }
bool FrameRenderer::device_started() const { return state_->comp->device_started(); }
std::uint32_t FrameRenderer::height() const { return state_->height; }

std::expected<FrameRenderer, RenderError> FrameRenderer::create(std::uint32_t width,
                                                                std::uint32_t height) {
  return made(compositor::Compositor::open(width, height), width, height);
}

std::expected<FrameRenderer, RenderError> FrameRenderer::create_for_export(std::uint32_t width,
                                                                           std::uint32_t height) {
  return made(compositor::Compositor::open_on_first_draw(width, height), width, height);
}

std::expected<FrameRenderer, RenderError> FrameRenderer::create(const gpu::GpuContext& ctx,
                                                                std::uint32_t width,
                                                                std::uint32_t height) {
  return made(compositor::Compositor::create(ctx, width, height, gpu::TextureFormat::Rgba8Unorm),
              width, height);
}

std::expected<FrameRenderer, RenderError> FrameRenderer::made(
    std::expected<std::unique_ptr<compositor::Compositor>, compositor::CompositorError> comp,
    std::uint32_t width, std::uint32_t height) {
  if (!comp) {
    const auto& error = comp.error();
    return std::unexpected<RenderError>(device_failure(
        {error.kind == compositor::CompositorError::Kind::Gpu ? error.gpu.kind
                                                              : gpu::GpuError::Kind::Device,
         error.text}));
  }
  auto st = std::make_unique<State>();
  st->comp = std::move(*comp);
  // Every picture of this renderer is read back through the compositor's reads.
  st->comp->lay_pictures_on_readback = true;
  st->width = width;
  st->height = height;
  return FrameRenderer(std::move(st));
}

std::expected<void, GpuFailure> FrameRenderer::render_into(
    const qm_core::model::project::Project& project, std::int64_t time_us, FrameForm form,
    FramePicture& out) {
  if (!state_->in_flight.empty())
    return std::unexpected(
        GpuFailure{GpuFailure::Kind::readback_failed, "frames are still in flight"});
  if (auto begun = begin_frame(project, time_us, form); !begun) return begun;
  return finish_frame(out);
}

std::expected<void, GpuFailure> FrameRenderer::begin_frame(
    const qm_core::model::project::Project& project, std::int64_t time_us, FrameForm form) {
  State& st = *state_;
  // No more begun than read-backs may be open (one for a lean export).
  if (st.in_flight.size() >= std::min<std::size_t>(frames_in_flight, st.comp->readbacks_in_flight))
    return std::unexpected(
        GpuFailure{GpuFailure::Kind::readback_failed, "too many frames in flight"});
  const caches::Bound bound(st.caches);
  State::InFlight frame;
  frame.form = form;
  frame.drawn = st.draw(project, time_us, form);
  if (!frame.drawn) {
    st.in_flight.push_back(std::move(frame));
    return {};
  }
  // Straight RGBA and planes packed on the processor come from a read-back queued behind the
  // passes; planes packed by GPU passes are read at once.
  if (form == FrameForm::rgba || (form == FrameForm::nv12 && !st.comp->pack_on_gpu)) {
    frame.readback = st.comp->queue_readback();
    st.in_flight.push_back(std::move(frame));
    return {};
  }
  const auto drawn = Clock::now();
  std::expected<void, std::string> read;
  if (form == FrameForm::yuva) {
    read = st.comp->pack_yuva(st.yuva);
    if (read) {
      frame.ready.luma = std::exchange(st.yuva.luma, {});
      frame.ready.chroma = std::exchange(st.yuva.chroma, {});
      frame.ready.alpha = std::exchange(st.yuva.alpha, {});
    }
  } else {
    read = st.comp->pack_nv12(st.nv12);
    if (read && st.nv12.lent) {
      frame.ready.lent = std::exchange(st.nv12.lent, {});
    } else if (read) {
      frame.ready.luma = std::exchange(st.nv12.luma, {});
      frame.ready.chroma = std::exchange(st.nv12.chroma, {});
    }
  }
  st.times.readback += seconds_between(drawn, Clock::now());
  if (!read) {
    st.last_scene.reset();
    st.last_footage_scene.reset();
    return std::unexpected(st.read_failure(read.error()));
  }
  st.in_flight.push_back(std::move(frame));
  return {};
}

std::expected<void, GpuFailure> FrameRenderer::finish_frame(FramePicture& out) {
  State& st = *state_;
  if (st.in_flight.empty())
    return std::unexpected(GpuFailure{GpuFailure::Kind::readback_failed, "no frame in flight"});
  State::InFlight frame = std::move(st.in_flight.front());
  st.in_flight.pop_front();
  if (!frame.drawn) {
    // Every frame begun before this one has been handed over, the picture it repeats included.
    st.again(out, frame.form);
    return {};
  }
  const auto begun = Clock::now();
  struct Count {
    State& st;
    Clock::time_point from;
    ~Count() { st.times.readback += seconds_between(from, Clock::now()); }
  } count{st, begun};
  std::expected<void, std::string> read;
  out.lent.reset();
  if (!frame.readback) {
    out.lent = std::move(frame.ready.lent);
    if (!out.lent) {
      out.luma = std::move(frame.ready.luma);
      out.chroma = std::move(frame.ready.chroma);
    }
    out.alpha = std::move(frame.ready.alpha);
  } else if (frame.form == FrameForm::rgba) {
    read = st.comp->read_rgba(*frame.readback, out.rgba);
  } else {
    read = st.comp->pack_nv12(*frame.readback, st.nv12);
    if (read && st.nv12.lent) {
      // The footage's planes, lent: the caller's buffers stay the caller's.
      out.lent = std::exchange(st.nv12.lent, {});
    } else if (read) {
      // The caller's buffers are the next frame's to be packed into.
      std::swap(out.luma, st.nv12.luma);
      std::swap(out.chroma, st.nv12.chroma);
    }
  }
  if (!read) {
    // The frames behind it may repeat a picture that never came.
    st.last_scene.reset();
    st.last_footage_scene.reset();
    st.in_flight.clear();
    return std::unexpected(st.read_failure(read.error()));
  }
  // While frames go on as their footage's planes, the decoders leave theirs as they decoded
  // them: the encoder reads those rows, and nothing packs them.
  st.pool.keep_decoded_planar(static_cast<bool>(out.lent));
  st.keep(out, frame.form);
  return {};
}

std::expected<std::vector<std::uint8_t>, RenderError> FrameRenderer::render_rgba(
    const qm_core::model::project::Project& project, std::int64_t time_us) {
  FramePicture picture;
  if (auto ok = render_into(project, time_us, FrameForm::rgba, picture); !ok)
    return std::unexpected<RenderError>(ok.error());
  return std::move(picture.rgba);
}

std::expected<decode::DecodedFrame, RenderError> FrameRenderer::render_nv12(
    const qm_core::model::project::Project& project, std::int64_t time_us) {
  FramePicture picture;
  if (auto ok = render_into(project, time_us, FrameForm::nv12, picture); !ok)
    return std::unexpected<RenderError>(ok.error());
  decode::DecodedFrame frame;
  const auto bytes = frame.reshape(state_->width, state_->height, false);
  const auto luma = picture.nv12_luma(), chroma = picture.nv12_chroma();
  if (luma.size() + chroma.size() != bytes.size())
    return std::unexpected<RenderError>(
        GpuFailure{GpuFailure::Kind::readback_failed, "the packed planes have the wrong size"});
  std::memcpy(bytes.data(), luma.data(), luma.size());
  std::memcpy(bytes.data() + luma.size(), chroma.data(), chroma.size());
  frame.set_time_us(time_us);
  return frame;
}

std::expected<std::vector<std::uint8_t>, RenderError> FrameRenderer::render_jpeg(
    const qm_core::model::project::Project& project, std::int64_t time_us) {
  auto frame = render_nv12(project, time_us);
  if (!frame) return std::unexpected(frame.error());
  auto jpeg = thumbnail::frame_to_jpeg(*frame, state_->width);
  if (!jpeg) return std::unexpected<RenderError>(JpegFailure{jpeg.error()});
  return std::move(*jpeg);
}

std::expected<std::vector<std::uint8_t>, RenderError> FrameRenderer::render_png(
    const qm_core::model::project::Project& project, std::int64_t time_us) {
  auto rgba = render_rgba(project, time_us);
  if (!rgba) return std::unexpected(rgba.error());
  auto png = sprite::encode_png({*rgba, state_->width, state_->height, sprite::PngChannels::rgba});
  if (!png) return std::unexpected<RenderError>(PngFailure{png.error()});
  return std::move(*png);
}

}  // namespace qm_engine::export_
