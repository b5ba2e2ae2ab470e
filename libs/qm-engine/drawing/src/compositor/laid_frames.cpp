// The pictures laid over the read-back instead of drawn, and the read-back itself: read as
// RGBA, or packed as NV12 or see-through planes on the processor.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "compositor/compositor_parts.hpp"
#include "compositor/sprite_pass.hpp"
#include "encode/webm_alpha_pixels.hpp"
#include "qm/engine/compositor/planes.hpp"

namespace qm_engine::compositor {

using namespace qm_engine::gpu;

std::vector<std::uint8_t> Compositor::lay_top_pictures(const draw_list::Scene& scene,
                                                       std::span<const DrawStep> steps,
                                                       std::span<const SpriteDraw> draws) {
  std::vector<std::uint8_t> laid(draws.size(), 0);
  laid_->drawn_last.clear();
  // Only where the topmost steps draw into the output itself, in the frame's own projection.
  const bool captures = std::ranges::any_of(scene.order, [](std::uint8_t b) {
    const auto k = draw_list::SceneKind(b);
    return k == draw_list::SceneKind::RampBegin || k == draw_list::SceneKind::MatteBegin ||
           k == draw_list::SceneKind::BackdropRamp;
  });
  if (!lay_pictures_on_readback || pack_on_gpu || format_ != TextureFormat::Rgba8Unorm ||
      captures || !scene.ramps.empty() || scene.scene_camera > 0.5f)
    return laid;
  std::size_t first = steps.size();
  for (; first > 0; --first) {
    const DrawStep& s = steps[first - 1];
    if (s.kind != draw_list::SceneKind::Sprite || s.index >= draws.size()) break;
    const SpriteDraw& d = draws[s.index];
    if (!d.skip && d.count > 0 && !d.texels.picture) break;
  }
  for (std::size_t i = first; i < steps.size(); ++i) {
    const SpriteDraw& d = draws[steps[i].index];
    if (d.skip || !d.texels.picture) continue;
    laid[steps[i].index] = 1;
    laid_->drawn_last.push_back(d.texels);
  }
  return laid;
}

namespace {

// The pixels a quad may touch (left, top, right, bottom), the whole plane when that can't be
// told (a tilt, motion blur, a number that isn't finite).
std::array<float, 4> quad_reach(const draw_list::Shape& q) {
  constexpr std::array<float, 4> everywhere{-3.4e38f, -3.4e38f, 3.4e38f, 3.4e38f};
  if (q.fx.z != 0 || q.fx.w != 0 || q.motion.x != 0 || q.motion.y != 0 || q.motion.z != 0 ||
      q.motion.w != 0)
    return everywhere;
  const float cx = q.rect.x + q.rect.z / 2, cy = q.rect.y + q.rect.w / 2;
  float hx = std::fabs(q.rect.z) / 2, hy = std::fabs(q.rect.w) / 2;
  if (q.shape.w != 0) hx = hy = std::hypot(hx, hy);
  // Strokes, soft edges and the sampler's reach around the box.
  const float grow = 4 + 2 * std::fabs(q.shape.z) + 3 * std::fabs(q.fx.y);
  const std::array<float, 4> out{cx - hx - grow, cy - hy - grow, cx + hx + grow, cy + hy + grow};
  for (const float v : out)
    if (!std::isfinite(v)) return everywhere;
  return out;
}

// The pixels of the frame a laid picture covers; none when it covers none.
std::optional<CopyBox> laid_box(const LaidPicture& p, std::uint32_t width, std::uint32_t height) {
  if (!p.picture) return std::nullopt;
  const std::int64_t x0 = std::max<std::int64_t>(p.x, 0), y0 = std::max<std::int64_t>(p.y, 0);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(p.x) + p.picture->width, width);
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t(p.y) + p.picture->height, height);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return CopyBox{std::uint32_t(x0), std::uint32_t(y0), std::uint32_t(x1 - x0),
                 std::uint32_t(y1 - y0)};
}

bool meets(const std::array<float, 4>& reach, const CopyBox& box) {
  return reach[0] < float(box.x + box.width) && reach[2] > float(box.x) &&
         reach[1] < float(box.y + box.height) && reach[3] > float(box.y);
}

}  // namespace

namespace {

// A straight colour laid with its alpha over opaque footage's planes (luma, and Cb Cr pairs
// at any size), in place: the conversion to the planes is linear up to its clamp, so each
// value moves toward the colour's own by the alpha, as it does drawn in colour.
void wash_planes(const draw_list::Vec4& fill, std::span<std::uint8_t> luma,
                 std::span<std::uint8_t> chroma) {
  const float a = std::clamp(fill.w, 0.0f, 1.0f);
  const float r = std::clamp(fill.x, 0.0f, 1.0f), g = std::clamp(fill.y, 0.0f, 1.0f),
              b = std::clamp(fill.z, 0.0f, 1.0f);
  const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
  const float wash[3] = {16 + 219 * y, 128 + 224 * (b - y) / 1.8556f,
                         128 + 224 * (r - y) / 1.5748f};
  // Each plane's 256 values moved once, then looked up.
  std::uint8_t moved[3][256];
  for (int k = 0; k < 3; ++k)
    for (int v = 0; v < 256; ++v)
      moved[k][v] =
          std::uint8_t(std::clamp(float(v) + (wash[k] - float(v)) * a + 0.5f, 0.0f, 255.0f));
  for (std::uint8_t& v : luma) v = moved[0][v];
  for (std::size_t i = 0; i + 1 < chroma.size(); i += 2) {
    chroma[i] = moved[1][chroma[i]];
    chroma[i + 1] = moved[2][chroma[i + 1]];
  }
}

}  // namespace

std::vector<std::uint8_t> Compositor::lay_footage(const draw_list::Scene& scene,
                                                  std::span<const DrawStep> steps,
                                                  std::span<const SpriteDraw> draws,
                                                  std::span<const std::uint8_t> laid,
                                                  bool with_camera) {
  std::vector<std::uint8_t> out(scene.videos.size(), 0);
  laid_->camera = false;
  laid_->under = false;
  laid_->wash_step.reset();
  laid_->wash_drawn = !laid_->washes.empty();
  // Only where every step draws into the output in the frame's own projection, nothing reads
  // the frame drawn so far, and the footage is all copied in.
  if (!lay_pictures_on_readback || pack_on_gpu || format_ != TextureFormat::Rgba8Unorm ||
      !scene.ramps.empty() || scene.scene_camera > 0.5f || !scene.effect_layers.empty() ||
      !scene.effect_sources.empty() || scene.backdrop_video == 1)
    return out;
  // The footage in the order it is drawn, each with the first step drawn after it: the framed
  // video over its overlay at the overlay's step, or before every step where there is none.
  struct Drawn {
    FootageCopy* copy = nullptr;
    std::optional<std::uint32_t> video;  // none: the framed video
    std::size_t after = 0;
  };
  std::vector<Drawn> footage_drawn;
  const auto copied = [](const FootageCopy* c) {
    return c && c->road == FootageCopy::Road::Copy && c->halvings == 0;
  };
  FootageCopy* framed = with_camera && camera_slot_.planes ? camera_slot_.copy.get() : nullptr;
  const auto overlay_steps =
      std::ranges::count(steps, draw_list::SceneKind::CameraOverlay, &DrawStep::kind);
  if (with_camera && (!copied(framed) || overlay_steps > 1)) return out;
  if (with_camera && overlay_steps == 0) footage_drawn.push_back({framed, std::nullopt, 0});
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const DrawStep& step = steps[i];
    switch (step.kind) {
      case draw_list::SceneKind::Quad:
      case draw_list::SceneKind::Sprite:
        break;
      case draw_list::SceneKind::Video: {
        FootageCopy* c = step.index < slots_.size() && slots_[step.index].planes
                             ? slots_[step.index].copy.get()
                             : nullptr;
        if (!copied(c)) return out;
        footage_drawn.push_back({c, step.index, i + 1});
        break;
      }
      case draw_list::SceneKind::CameraOverlay:
        if (!with_camera) return out;
        footage_drawn.push_back({framed, std::nullopt, i + 1});
        break;
      default:
        return out;
    }
  }
  if (footage_drawn.empty()) return out;
  // Whether anything drawn after the footage may touch its box.
  const auto touched = [&](const Drawn& d) {
    for (std::size_t j = d.after; j < steps.size(); ++j) {
      const DrawStep& s = steps[j];
      if (s.kind == draw_list::SceneKind::Sprite) {
        if (s.index >= draws.size() || s.index >= laid.size()) return true;
        const SpriteDraw& sd = draws[s.index];
        if (laid[s.index] || sd.skip || sd.count == 0) continue;
        if (sd.skinned || meets(sd.reach, d.copy->copy_at)) return true;
      } else if (s.kind == draw_list::SceneKind::Quad) {
        const std::uint32_t end = std::min<std::uint32_t>(s.end, std::uint32_t(scene.quads.size()));
        for (std::uint32_t k = s.index; k < end; ++k)
          if (meets(quad_reach(scene.quads[k]), d.copy->copy_at)) return true;
      }
    }
    return false;
  };
  // Opaque footage over the whole frame, drawn first (a framed video's overlay hidden under
  // it), under layers that only blend normally (their colour is theirs plus what is under it
  // times one less their alpha): the layers are drawn over a clear frame and laid over the
  // footage's planes, so the footage is never turned to colour, drawn or packed.
  const auto under_layers = [&] {
    if (!lay_layers_over_footage || transparent || preview || scene.backdrop ||
        footage_drawn.size() != 1 || footage_drawn[0].after > 1 ||
        footage_drawn[0].copy->copy_at != CopyBox{0, 0, width_, height_} || width_ % 2 ||
        height_ % 2)
      return false;
    for (std::size_t j = footage_drawn[0].after; j < steps.size(); ++j) {
      const DrawStep& s = steps[j];
      if (s.kind == draw_list::SceneKind::Sprite) {
        if (s.index >= draws.size()) return false;
        const SpriteDraw& sd = draws[s.index];
        if (!sd.skip && sd.count > 0 && blend_index(sd.blend) != 0) return false;
      } else if (s.kind != draw_list::SceneKind::Quad ||
                 blend_index(scene.blend_of(s.index)) != 0) {
        return false;
      }
    }
    return true;
  };
  if (std::ranges::any_of(footage_drawn, touched)) {
    if (!under_layers()) return out;
    laid_->under = true;
    ++laid_->under_frames;
  }
  // The colour washed over the footage right after it, given as planes: washed over them here
  // and left out of the layers.
  std::optional<draw_list::Vec4> wash;
  if (const Drawn& d = footage_drawn[0];
      laid_->under && d.after < steps.size() && d.copy->rgba_unmade && laid_->washes.size() == 1) {
    const DrawStep& s = steps[d.after];
    const auto& [quad, washed] = laid_->washes[0];
    const bool same =
        d.video ? washed == draw_list::EffectInput{draw_list::EffectInput::Tag::Video, *d.video}
                : washed.tag == draw_list::EffectInput::Tag::Camera;
    if (s.kind == draw_list::SceneKind::Quad && s.end == s.index + 1 && quad == s.index && same &&
        s.index < scene.quads.size()) {
      wash = scene.quads[s.index].fill;
      laid_->wash_step = d.after;
      laid_->wash_drawn = false;
    }
  }
  // Opaque footage over the whole frame on its own grid with nothing drawn or laid over it:
  // the frame is its planes as they came.
  const bool alone = lone_footage_as_planes && !laid_->under && !transparent && !preview &&
                     footage_drawn.size() == 1 && laid_->drawn_last.empty() &&
                     footage_drawn[0].copy->on_grid && footage_drawn[0].copy->rgba_unmade;
  std::vector<LaidPicture> footage;
  std::vector<std::shared_ptr<LaidFootage>> chosen;
  for (const Drawn& d : footage_drawn) {
    const FootageCopy& c = *d.copy;
    // A picture nothing else holds any more carries this frame's pixels.
    auto& pool = laid_->footage_pictures;
    auto free = std::ranges::find_if(pool, [](const auto& p) { return p.use_count() == 1; });
    if (free == pool.end()) free = pool.insert(pool.end(), std::make_shared<LaidFootage>());
    // One whose planes were lent (`pack_nv12`) may have been let go on another thread: its
    // reads there come before the writes here.
    std::atomic_thread_fence(std::memory_order_acquire);
    chosen.push_back(*free);
    // Copied in as its pixels, opaque (alpha 255 throughout, as `colour_planes` colours them).
    footage.push_back(LaidPicture{std::shared_ptr<const sprite::Picture>(*free, &(*free)->picture),
                                  std::int32_t(c.copy_at.x), std::int32_t(c.copy_at.y), true, *free,
                                  laid_->under, alone});
  }
  // The pixels move into the pictures only once every layer is known to be laid.
  for (std::size_t n = 0; n < footage_drawn.size(); ++n) {
    const Drawn& d = footage_drawn[n];
    if (d.video)
      out[*d.video] = 1;
    else
      laid_->camera = true;
    FootageCopy& c = *d.copy;
    LaidFootage& laid_footage = *chosen[n];
    laid_footage.picture.width = c.copy_at.width;
    laid_footage.picture.height = c.copy_at.height;
    laid_footage.grid_luma = laid_footage.grid_chroma = {};
    laid_footage.grid_keeper.reset();
    laid_footage.grid_frame = {};
    if (c.on_grid && alone && c.rgba_unmade && !c.frame.empty() && c.luma.empty()) {
      // Alone, as the frame that stands for its decoder's picture: lent on as it is.
      c.on_grid = c.rgba_unmade = false;
      laid_footage.grid_keeper = c.keeper;
      laid_footage.grid_frame = c.frame;
      laid_footage.luma.clear();
      laid_footage.chroma.clear();
      laid_footage.picture.pixels.clear();
    } else if (c.on_grid && (laid_->under || alone) && c.rgba_unmade) {
      // Under the layers on its own grid, or alone in the frame: its planes as they came,
      // blended onto or taken as they are at packing (held as the uploader lent them, else
      // copied: the host copy is the next frame's).
      c.on_grid = c.rgba_unmade = false;
      c.read_planes();
      if (c.keeper) {
        laid_footage.grid_keeper = c.keeper;
        laid_footage.grid_luma = c.luma;
        laid_footage.grid_chroma = c.chroma;
      } else {
        laid_footage.grid_owned.assign(c.luma.begin(), c.luma.end());
        laid_footage.grid_owned.insert(laid_footage.grid_owned.end(), c.chroma.begin(),
                                       c.chroma.end());
        const std::span<const std::uint8_t> owned(laid_footage.grid_owned);
        laid_footage.grid_luma = owned.first(c.luma.size());
        laid_footage.grid_chroma = owned.subspan(c.luma.size());
      }
      laid_footage.luma.clear();
      laid_footage.chroma.clear();
      laid_footage.picture.pixels.clear();
      if (wash) {
        // Washed into planes of its own: the lent ones are the uploader's.
        std::vector<std::uint8_t> washed(laid_footage.grid_luma.begin(),
                                         laid_footage.grid_luma.end());
        washed.insert(washed.end(), laid_footage.grid_chroma.begin(),
                      laid_footage.grid_chroma.end());
        const std::size_t luma = laid_footage.grid_luma.size();
        wash_planes(*wash, std::span(washed).first(luma), std::span(washed).subspan(luma));
        laid_footage.grid_owned = std::move(washed);
        laid_footage.grid_keeper.reset();
        const std::span<const std::uint8_t> owned(laid_footage.grid_owned);
        laid_footage.grid_luma = owned.first(luma);
        laid_footage.grid_chroma = owned.subspan(luma);
      }
    } else if (std::exchange(c.rgba_unmade, false)) {
      c.make_drawn_planes();
      std::swap(laid_footage.luma, c.drawn_luma);
      std::swap(laid_footage.chroma, c.drawn_chroma);
      laid_footage.picture.pixels.clear();
      if (wash) wash_planes(*wash, laid_footage.luma, laid_footage.chroma);
    } else {
      std::swap(laid_footage.picture.pixels, c.drawn_rgba);
      laid_footage.luma.clear();
      laid_footage.chroma.clear();
    }
    c.rgba_pending = false;
  }
  laid_->drawn_last.insert(laid_->drawn_last.begin(), footage.begin(), footage.end());
  return out;
}

std::size_t Compositor::footage_laid_on_readback() const {
  return std::size_t(std::ranges::count(laid_->footage, std::uint8_t{1})) + (laid_->camera ? 1 : 0);
}
std::size_t Compositor::pictures_laid_on_readback() const {
  return laid_->drawn_last.size() - footage_laid_on_readback();
}
std::uint64_t Compositor::frames_made_over_layers() const { return laid_->made_over; }
std::uint64_t Compositor::frames_over_footage() const { return laid_->under_frames; }
std::uint64_t Compositor::frames_of_lone_footage() const { return laid_->alone_frames; }

std::expected<void, std::string> Compositor::read_rgba(std::vector<std::uint8_t>& out) {
  return read_rgba(queue_readback(), out);
}

std::expected<void, std::string> Compositor::read_rgba(const OutputReadback& ticket,
                                                       std::vector<std::uint8_t>& out) {
  auto mapped = map_output(ticket);
  if (!mapped) return std::unexpected(mapped.error());
  const std::size_t row = std::size_t(width_) * 4;
  out.resize(row * height_);
  for (std::uint32_t r = 0; r < height_; ++r)
    std::memcpy(out.data() + r * row, mapped->data() + std::size_t(r) * rgba_pitch_, row);
  release_output(ticket);
  auto& laid = laid_->queued[ticket.buffer % kReadbacksInFlight];
  colour_laid(laid);
  if (!laid.empty() && laid.front().under) {
    lay_pictures(std::span(laid).subspan(1), out.data(), row, width_, height_);
    lay_under(laid.front(), out.data(), row, width_, height_);
  } else {
    lay_pictures(laid, out.data(), row, width_, height_);
  }
  laid.clear();
  unpremultiply_rgba(out);
  return {};
}

Compositor::OutputReadback Compositor::queue_readback() {
  Device& dev = device();
  const std::uint32_t k =
      next_readback_++ % std::clamp<std::uint32_t>(readbacks_in_flight, 1, kReadbacksInFlight);
  rgba_pitch_ = padded_row_bytes(width_, 4);
  laid_->queued[k] = laid_->drawn_last;
  // A frame made over kept layers reads their copy: no buffer of its own.
  if (laid_->over_base) return {k, 0, laid_->drawn, true};
  if (!rgba_readbacks_[k])
    rgba_readbacks_[k] =
        own(dev.create_buffer({"rgba readback", std::uint64_t(rgba_pitch_) * height_,
                               buffer_usage::MapRead | buffer_usage::CopyDst}));
  CommandList list;
  list.push(cmd::CopyTextureToBuffer{output_.get(), 0, rgba_readbacks_[k].get(), 0, rgba_pitch_,
                                     width_, height_});
  last_submission_ = dev.submit(list);
  return {k, last_submission_, laid_->drawn, false};
}

void Compositor::release_output(const OutputReadback& ticket) {
  if (!ticket.from_base) device().unmap(rgba_readbacks_[ticket.buffer % kReadbacksInFlight].get());
}

std::expected<std::span<const std::byte>, std::string> Compositor::map_output(
    const OutputReadback& ticket) {
  const std::size_t whole = std::size_t(rgba_pitch_) * height_;
  if (ticket.from_base) {
    for (LaidFrames::ClearedBase& b : laid_->cleared) {
      if (b.base != ticket.base) continue;
      // Made when first read: the footage alone over them never reads them.
      if (b.rows.size() != whole) {
        b.rows.assign(whole, 0);
        for (std::uint32_t y = 0; y < height_; ++y)
          for (std::uint32_t x = 0; x < width_; ++x)
            std::memcpy(b.rows.data() + std::size_t(y) * rgba_pitch_ + std::size_t(x) * 4, &b.texel,
                        4);
      }
      return std::as_bytes(std::span(b.rows));
    }
    // Frames are read in the order they were made: the base's own read-back came before.
    if (laid_->kept != ticket.base || laid_->kept_rows.size() != whole)
      return std::unexpected(std::string("the layers the frame was made over were not read back"));
    return std::as_bytes(std::span(laid_->kept_rows));
  }
  Device& dev = device();
  const gpu::Buffer buffer = rgba_readbacks_[ticket.buffer % kReadbacksInFlight].get();
  auto mapped = dev.map_read(buffer, ticket.submission, gpu::kReadbackWaitMs);
  if (!mapped) return std::unexpected(mapped.error());
  if (mapped->size() < std::size_t(rgba_pitch_) * (height_ - 1) + std::size_t(width_) * 4) {
    dev.unmap(buffer);
    return std::unexpected(std::string("the picture is larger than its readback buffer"));
  }
  if (ticket.base != 0) {
    // The layers without their footage: kept for the frames made over them.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(mapped->data());
    laid_->kept_rows.assign(bytes, bytes + std::min(mapped->size(), whole));
    laid_->kept_rows.resize(whole);
    laid_->kept = ticket.base;
  }
  return mapped;
}

namespace {

// The laid footage's planes, one texel of each a pixel of its picture.
bool whole_planes(const LaidPicture& p) {
  if (!p.picture || !p.footage) return false;
  const std::size_t pixels = std::size_t(p.picture->width) * p.picture->height;
  const LaidFootage& f = *p.footage;
  if (!f.grid_frame.empty())
    return std::size_t(f.grid_frame.width()) * f.grid_frame.height() >= pixels;
  if (!f.grid_chroma.empty())
    return f.grid_luma.size() >= pixels && f.grid_chroma.size() >= pixels / 2;
  return f.luma.size() >= pixels && f.chroma.size() >= pixels * 2;
}

// The laid footage's planes one of each a pixel, made from its own where it was read on its
// grid.
void full_planes(LaidFootage& f) {
  if (!f.grid_frame.empty()) {
    f.grid_luma = f.grid_frame.luma();
    f.grid_chroma = f.grid_frame.chroma();
    f.grid_frame = {};
  }
  if (f.grid_chroma.empty()) return;
  f.luma.assign(f.grid_luma.begin(), f.grid_luma.end());
  own_grid_chroma(f.grid_chroma, f.picture.width, f.picture.height, f.chroma);
  f.grid_luma = f.grid_chroma = {};
  f.grid_keeper.reset();
}

bool whole_picture(const LaidPicture& p) {
  return p.picture &&
         (p.picture->pixels.size() >= std::size_t(p.picture->width) * p.picture->height * 4 ||
          whole_planes(p));
}

// Whether laying the picture writes every pixel of the box: an opaque picture laid over all of it.
bool lays_over_all_of(const LaidPicture& p, const CopyBox& box, std::uint32_t width,
                      std::uint32_t height) {
  if (!p.opaque || !whole_picture(p)) return false;
  const auto at = laid_box(p, width, height);
  return at && at->x <= box.x && at->y <= box.y && at->x + at->width >= box.x + box.width &&
         at->y + at->height >= box.y + box.height;
}

// The box moved out to the chroma blocks its pixels fall in.
CopyBox blocks_of(const CopyBox& b) {
  const std::uint32_t x = b.x & ~1u, y = b.y & ~1u;
  return {x, y, ((b.x + b.width + 1) & ~1u) - x, ((b.y + b.height + 1) & ~1u) - y};
}

bool overlap(const CopyBox& a, const CopyBox& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Which of a frame's laid pictures its planes can be packed from straight: an opaque one on
// whole chroma blocks whose blocks no other laid picture's meet. Each of its pixels is then
// its texel, and each block it touches is of its texels alone.
std::vector<std::uint8_t> packed_straight(std::span<const LaidPicture> laid, std::uint32_t width,
                                          std::uint32_t height) {
  std::vector<std::uint8_t> straight(laid.size(), 0);
  if (width < 2 || height < 2) return straight;
  std::vector<std::optional<CopyBox>> boxes;
  for (const LaidPicture& p : laid) boxes.push_back(laid_box(p, width, height));
  for (std::size_t i = 0; i < laid.size(); ++i) {
    const auto& b = boxes[i];
    if (!b || !laid[i].opaque || !whole_picture(laid[i]) || b->x % 2 || b->y % 2) continue;
    const std::uint32_t right = b->x + b->width, bottom = b->y + b->height;
    if ((right % 2 && right != width) || (bottom % 2 && bottom != height)) continue;
    bool alone = true;
    for (std::size_t j = 0; j < laid.size() && alone; ++j)
      alone = j == i || !boxes[j] || !overlap(blocks_of(*boxes[j]), *b);
    straight[i] = alone;
  }
  return straight;
}

// The planes of laid footage's box on whole chroma blocks, from the footage's own planes: two
// rows at a time coloured as its picture would be and packed at once, to the same bytes as
// packing its coloured picture, without writing the picture out and reading it back.
void pack_planes(const LaidPicture& p, const CopyBox& box, std::uint32_t width,
                 std::uint32_t height, Nv12Frame& frame) {
  full_planes(*p.footage);
  const LaidFootage& f = *p.footage;
  const std::uint32_t pw = p.picture->width;
  thread_local std::vector<std::uint8_t> rows;
  rows.resize(std::size_t(box.width) * 8);
  for (std::uint32_t y = box.y; y < box.y + box.height; y += 2) {
    const std::size_t at =
        std::size_t(std::int64_t(y) - p.y) * pw + std::size_t(std::int64_t(box.x) - p.x);
    for (std::uint32_t k = 0; k < 2; ++k)
      colour_rows(f.luma.data() + at + std::size_t(k) * pw,
                  f.chroma.data() + 2 * (at + std::size_t(k) * pw), box.width, 1,
                  rows.data() + std::size_t(k) * box.width * 4);
    pack_nv12_area({rows.data(), std::size_t(box.width) * 4, box.x, y}, width, height,
                   {box.x, y, box.width, 2}, frame.luma.data(), frame.chroma.data());
  }
}

// Whether the picture, packed straight, is packed from its footage's own planes (its box on
// whole chroma blocks): every byte of its box in the frame's planes is then written again.
bool packs_from_planes(const LaidPicture& p, const CopyBox& box) {
  return whole_planes(p) && box.width % 2 == 0 && box.height % 2 == 0;
}

// `to` made a copy of `from` (rows of `row` bytes) but for bytes x0 to x1 of rows y0 to y1.
void copy_but(std::span<const std::uint8_t> from, std::vector<std::uint8_t>& to, std::size_t row,
              std::size_t x0, std::size_t x1, std::size_t y0, std::size_t y1) {
  to.resize(from.size());
  const std::size_t rows = row ? from.size() / row : 0;
  y1 = std::min(y1, rows);
  y0 = std::min(y0, y1);
  x1 = std::min(x1, row);
  x0 = std::min(x0, x1);
  std::memcpy(to.data(), from.data(), y0 * row);
  for (std::size_t y = y0; y < y1; ++y) {
    std::memcpy(to.data() + y * row, from.data() + y * row, x0);
    std::memcpy(to.data() + y * row + x1, from.data() + y * row + x1, row - x1);
  }
  std::memcpy(to.data() + y1 * row, from.data() + y1 * row, from.size() - y1 * row);
}

// The planes of the picture's box packed straight from its texels.
void pack_straight(const LaidPicture& p, std::uint32_t width, std::uint32_t height,
                   Nv12Frame& frame) {
  const auto box = laid_box(p, width, height);
  if (packs_from_planes(p, *box)) return pack_planes(p, *box, width, height, frame);
  colour_laid({&p, 1});
  const sprite::Picture& pic = *p.picture;
  const std::size_t row = std::size_t(pic.width) * 4;
  const PlaneRows texels{
      pic.pixels.data() + std::size_t(box->y - p.y) * row + std::size_t(box->x - p.x) * 4, row,
      box->x, box->y};
  pack_nv12_area(texels, width, height, {box->x, box->y, box->width, box->height},
                 frame.luma.data(), frame.chroma.data());
}

}  // namespace

void colour_laid(std::span<const LaidPicture> pictures) {
  for (const LaidPicture& p : pictures) {
    if (!p.footage || !whole_planes(p)) continue;
    sprite::Picture& pic = p.footage->picture;
    if (pic.pixels.size() >= std::size_t(pic.width) * pic.height * 4) continue;
    full_planes(*p.footage);
    colour_planes(p.footage->luma, p.footage->chroma, pic.width, pic.height, pic.pixels);
  }
}

std::expected<void, std::string> Compositor::pack_nv12(const OutputReadback& ticket,
                                                       Nv12Frame& frame) {
  frame.lent.reset();
  auto& laid = laid_->queued[ticket.buffer % kReadbacksInFlight];
  const bool alone =
      laid.size() == 1 && laid.front().alone && whole_planes(laid.front()) &&
      (!laid.front().footage->grid_chroma.empty() || !laid.front().footage->grid_frame.empty());
  // The footage alone over layers kept from before reads nothing of them.
  std::span<const std::byte> mapped;
  if (!alone || !ticket.from_base) {
    auto read = map_output(ticket);
    if (!read) return std::unexpected(read.error());
    mapped = *read;
  }
  const auto* rows = reinterpret_cast<const std::uint8_t*>(mapped.data());
  if (alone) {
    // The footage alone: the read-back is all under it. Its planes are lent as they are, kept
    // by the uploader's keeper, else by the laid footage that holds their copy (no frame lays
    // footage into it while it is held).
    const std::shared_ptr<LaidFootage>& f = laid.front().footage;
    frame.lent.keeper = f->grid_keeper ? f->grid_keeper : std::shared_ptr<const void>(f);
    frame.lent.luma = f->grid_luma;
    frame.lent.chroma = f->grid_chroma;
    frame.lent.frame = f->grid_frame;
    release_output(ticket);
    laid.clear();
    ++laid_->alone_frames;
  } else if (laid.empty()) {
    pack_nv12_rows(rows, rgba_pitch_, width_, height_, frame.luma, frame.chroma);
    release_output(ticket);
  } else if (laid.front().under) {
    pack_over_footage(ticket, rows, mapped.size(), laid, frame);
    release_output(ticket);
    laid.clear();
  } else {
    // Over kept layers, the planes are the layers' own but where pictures are laid: the
    // layers are packed once, and each frame packs only its pictures' boxes, some straight
    // from their texels, the rest laid over a copy of the rows first.
    const bool over_layers = ticket.base != 0;
    const std::vector<std::uint8_t> straight = over_layers
                                                   ? packed_straight(laid, width_, height_)
                                                   : std::vector<std::uint8_t>(laid.size(), 0);
    std::vector<LaidPicture> over_rows;
    for (std::size_t i = 0; i < laid.size(); ++i)
      if (!straight[i]) over_rows.push_back(laid[i]);
    colour_laid(over_rows);
    laid_->copy_rows(ticket, rows, mapped.size(), over_rows, rgba_pitch_, width_, height_);
    if (over_layers && laid_->packed_base != ticket.base) {
      pack_nv12_rows(rows, rgba_pitch_, width_, height_, laid_->base_luma, laid_->base_chroma);
      laid_->packed_base = ticket.base;
    }
    release_output(ticket);
    lay_pictures(over_rows, laid_->rows.data(), rgba_pitch_, width_, height_);
    laid_->rows_laid.clear();
    for (const LaidPicture& p : over_rows)
      if (const auto box = laid_box(p, width_, height_)) laid_->rows_laid.push_back(*box);
    if (over_layers) {
      // The base's planes but for the box of one picture packed straight from its planes over
      // all of it: those bytes are all written again.
      CopyBox skip{};
      for (std::size_t i = 0; i < laid.size() && skip.width == 0; ++i)
        if (const auto box = laid_box(laid[i], width_, height_);
            straight[i] && packs_from_planes(laid[i], *box))
          skip = *box;
      const std::size_t cw = std::max(width_ / 2, 1u);
      copy_but(laid_->base_luma, frame.luma, width_, skip.x, skip.x + skip.width, skip.y,
               skip.y + skip.height);
      copy_but(laid_->base_chroma, frame.chroma, cw * 2, skip.x, skip.x + skip.width, skip.y / 2,
               (skip.y + skip.height) / 2);
      const PlaneRows laid_rows{laid_->rows.data(), rgba_pitch_};
      for (const CopyBox& b : laid_->rows_laid)
        pack_nv12_area(laid_rows, width_, height_, {b.x, b.y, b.width, b.height}, frame.luma.data(),
                       frame.chroma.data());
      for (std::size_t i = 0; i < laid.size(); ++i)
        if (straight[i]) pack_straight(laid[i], width_, height_, frame);
    } else {
      pack_nv12_rows(laid_->rows.data(), rgba_pitch_, width_, height_, frame.luma, frame.chroma);
    }
    laid.clear();
  }
  frame.width = width_;
  frame.height = height_;
  return {};
}

void Compositor::pack_over_footage(const OutputReadback& ticket, const std::uint8_t* rows,
                                   std::size_t size, std::span<const LaidPicture> laid,
                                   Nv12Frame& frame) {
  const LaidPicture& footage = laid.front();
  const std::span<const LaidPicture> above = laid.subspan(1);
  // Where the layers are clear is found once for each base they were drawn as.
  if (ticket.base == 0 || laid_->spans_base != ticket.base) {
    covered_spans({rows, rgba_pitch_}, width_, height_, laid_->base_spans);
    laid_->spans_base = ticket.base;
  }
  std::vector<PlaneSpan> spans = laid_->base_spans;
  const std::uint8_t* layers = rows;
  if (!above.empty()) {
    laid_->copy_rows(ticket, rows, size, above, rgba_pitch_, width_, height_);
    lay_pictures(above, laid_->rows.data(), rgba_pitch_, width_, height_);
    laid_->rows_laid.clear();
    for (const LaidPicture& p : above) {
      const auto box = laid_box(p, width_, height_);
      if (!box) continue;
      laid_->rows_laid.push_back(*box);
      const std::uint32_t x0 = box->x & ~1u, x1 = std::min((box->x + box->width + 1) & ~1u, width_);
      for (std::uint32_t j = box->y / 2; j < (box->y + box->height + 1) / 2 && j < spans.size();
           ++j) {
        PlaneSpan& s = spans[j];
        s = s.x1 > s.x0 ? PlaneSpan{std::min(s.x0, x0), std::max(s.x1, x1)} : PlaneSpan{x0, x1};
      }
    }
    layers = laid_->rows.data();
  }
  frame.luma.resize(std::size_t(width_) * height_);
  frame.chroma.resize(std::size_t(width_ / 2) * (height_ / 2) * 2);
  if (whole_planes(footage) && !footage.footage->grid_chroma.empty()) {
    pack_nv12_over_own_grid({layers, rgba_pitch_}, spans, footage.footage->grid_luma.data(),
                            footage.footage->grid_chroma.data(), width_, height_, frame.luma.data(),
                            frame.chroma.data());
    return;
  }
  if (whole_planes(footage)) {
    pack_nv12_over_footage({layers, rgba_pitch_}, spans, footage.footage->luma.data(),
                           footage.footage->chroma.data(), width_, height_, frame.luma.data(),
                           frame.chroma.data());
    return;
  }
  // Footage given as its colour: laid under a copy of the layers, then packed.
  std::vector<std::uint8_t> whole(layers, layers + std::size_t(rgba_pitch_) * height_);
  lay_under(footage, whole.data(), rgba_pitch_, width_, height_);
  pack_nv12_rows(whole.data(), rgba_pitch_, width_, height_, frame.luma, frame.chroma);
}

void Compositor::LaidFrames::copy_rows(const OutputReadback& ticket, const std::uint8_t* read,
                                       std::size_t size, std::span<const LaidPicture> laying,
                                       std::uint32_t pitch, std::uint32_t width,
                                       std::uint32_t height) {
  // The read-back buffer is only read. A copy of the same kept layers has only the last
  // frame's laid pictures put back, where the pictures laid next don't cover them.
  const std::size_t whole = std::size_t(pitch) * height;
  if (ticket.from_base && rows_base == ticket.base && rows.size() == whole) {
    for (const CopyBox& b : rows_laid) {
      if (std::ranges::any_of(
              laying, [&](const LaidPicture& p) { return lays_over_all_of(p, b, width, height); }))
        continue;
      for (std::uint32_t y = b.y; y < b.y + b.height; ++y) {
        const std::size_t at = std::size_t(y) * pitch + std::size_t(b.x) * 4;
        std::memcpy(rows.data() + at, read + at, std::size_t(b.width) * 4);
      }
    }
  } else {
    rows.assign(read, read + std::min(size, whole));
    rows.resize(whole);
  }
  rows_base = ticket.base;
}

std::expected<void, std::string> Compositor::pack_nv12(Nv12Frame& frame) {
  Device& dev = device();
  if (!pack_on_gpu || !laid_->drawn_last.empty()) return pack_nv12(queue_readback(), frame);
  frame.lent.reset();
  CommandList list;
  pack_y_->record(list);
  pack_uv_->record(list);
  last_submission_ = dev.submit(list);
  if (auto r = read_plane(dev, pack_y_->readable(), frame.luma, last_submission_); !r) return r;
  if (auto r = read_plane(dev, pack_uv_->readable(), frame.chroma, last_submission_); !r) return r;
  frame.width = width_;
  frame.height = height_;
  return {};
}

std::expected<void, std::string> Compositor::pack_yuva(YuvaFrame& frame) {
  Device& dev = device();
  if (!pack_on_gpu || !laid_->drawn_last.empty()) {
    // The straight read-back converted as the see-through writer converts RGBA.
    if (auto read = read_rgba(straight_); !read) return read;
    const std::uint32_t cw = (width_ + 1) / 2, ch = (height_ + 1) / 2;
    frame.luma.resize(std::size_t(width_) * height_);
    frame.alpha.resize(std::size_t(width_) * height_);
    frame.chroma.resize(std::size_t(cw) * ch * 2);
    std::vector<std::uint8_t> u(std::size_t(cw) * ch), v(std::size_t(cw) * ch);
    encode::alpha::rgba_to_yuva(
        straight_.data(), width_, height_,
        encode::alpha::YuvaPlanes{frame.luma.data(), width_, u.data(), cw, v.data(), cw,
                                  frame.alpha.data(), width_});
    for (std::size_t i = 0; i < u.size(); ++i) {
      frame.chroma[2 * i] = u[i];
      frame.chroma[2 * i + 1] = v[i];
    }
    frame.width = width_;
    frame.height = height_;
    return {};
  }
  if (!pack_ya_) {
    auto ya =
        PackPlane::create(dev, pack_module_.get(), pack_layout_.get(), output_view_.get(),
                          sampler_.get(), "pack_ya", width_, height_, TextureFormat::Rg8Unorm, 2);
    if (!ya) return std::unexpected(ya.error());
    pipelines_.push_back(own(ya->pipeline));
    auto uva = PackPlane::create(dev, pack_module_.get(), pack_layout_.get(), output_view_.get(),
                                 sampler_.get(), "pack_uva", std::max(width_ / 2, 1u),
                                 std::max(height_ / 2, 1u), TextureFormat::Rg8Unorm, 2);
    if (!uva) return std::unexpected(uva.error());
    pipelines_.push_back(own(uva->pipeline));
    pack_ya_ = std::move(*ya);
    pack_uva_ = std::move(*uva);
  }
  CommandList list;
  pack_ya_->record(list);
  pack_uva_->record(list);
  last_submission_ = dev.submit(list);
  if (auto r =
          read_plane_pair(dev, pack_ya_->readable(), frame.luma, frame.alpha, last_submission_);
      !r)
    return r;
  if (auto r = read_plane(dev, pack_uva_->readable(), frame.chroma, last_submission_); !r) return r;
  frame.width = width_;
  frame.height = height_;
  return {};
}

}  // namespace qm_engine::compositor
