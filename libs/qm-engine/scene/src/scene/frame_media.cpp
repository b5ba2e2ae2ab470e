#include "qm/engine/scene/frame_media.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "qm/engine/mask_raster/mask_raster.hpp"
#include "qm/engine/lut/lut_tables.hpp"
#include "qm/engine/flow/state.hpp"
#include "qm/engine/scene/frame_span.hpp"

namespace qm_engine::scene {

namespace {

using compositor::PlaneTarget;
using decode::DecodedFrame;

constexpr std::int64_t kShareWindowUs = 1000;
constexpr std::int64_t kLandUs = 2000;  // a frame this near a time is the frame at that time
// Matte files are read by readers of their own, clear of the pictures' (and their mixes' + 64).
constexpr std::uint64_t kMatteReaders = 1024;

struct Loaded {
  std::string path;
  std::int64_t time = 0;
  DecodedFrame frame;
};

void upload(compositor::Compositor& comp, PlaneTarget target, const DecodedFrame& f) {
  comp.upload_video(target, f);
  const auto alpha = f.alpha();
  if (!alpha.empty() && alpha.size() >= std::size_t{f.width()} * f.height())
    comp.upload_matte(target, alpha, f.width(), f.height(), std::uint64_t(f.time_us()));
  else
    comp.clear_matte(target);
}

// The layer's drawn masks at the picture's aspect and its colour table; a layer without
// masks clears what an earlier layer of the slot left.
void layer_looks(compositor::Compositor& comp, PlaneTarget target, const MediaFrameRequest& r) {
  std::optional<compositor::LayerMask> mask;
  std::optional<mask_raster::MaskRaster> raster;
  if (!r.masks.empty()) {
    const float aspect = float(std::max(r.media_width, 1u)) / float(std::max(r.media_height, 1u));
    raster = mask_raster::rasterize(r.masks, r.local_time.us, aspect);
    if (raster)
      mask = compositor::LayerMask{*raster->coverage, raster->key, raster->width, raster->height};
  }
  comp.set_layer_mask(target, mask);
  std::optional<std::string> lut;
  if (r.grade) lut = lut::grade_table_name(*r.grade);
  comp.set_lut(target, lut);
}

// The frame of one neighbour for a mix: a new decode, else the last frame this reader was
// given; none when there is neither.
std::optional<DecodedFrame> neighbour(decode::pool::DecoderPool& pool, const std::string& path,
                                      double t, std::uint64_t reader) {
  const std::int64_t at = std::isfinite(t) ? std::int64_t(std::clamp(t, 0.0, 9.2e18)) : 0;
  auto answer = decode::pool::video_frame_at(pool, path, at, reader);
  if (auto* f = std::get_if<DecodedFrame>(&answer); f && !f->empty()) {
    pool.hold_frame(path, reader, *f);
    return std::move(*f);
  }
  if (std::holds_alternative<decode::pool::Unchanged>(answer)) return pool.held_frame(path, reader);
  return std::nullopt;
}

// A clip between two source frames shows both mixed by where the time falls between them
// (frame A in the layer's reader, frame B in that reader + 64); in smooth slow motion, once the
// pair's flow is at hand, the moment between them moved along the flow instead (an export
// waits for the flow; a preview asks for it and mixes until it comes). None when no mix
// applies: no fractional time, one sample per frame asked for, or within 4 % of a frame.
std::optional<bool> mix_neighbours(compositor::Compositor& comp, decode::pool::DecoderPool& pool,
                                   const MediaFrameRequest& r, PlaneTarget target,
                                   std::uint64_t reader) {
  if (!r.exact_source_us || pool.blend_budget() == 1) return std::nullopt;
  std::int64_t w = pool.frame_interval(r.path, reader).value_or(33333);
  if (w < 2) w = 1;
  const double t = *r.exact_source_us;
  const double n = std::floor(t / double(w));
  const double frac = (t - n * double(w)) / double(w);
  if (!(frac >= 0.04 && frac <= 0.96)) return std::nullopt;
  comp.blend_end(target);
  std::shared_ptr<const flow::FlowField> field;
  if (r.flow_media && n >= 0)
    field = flow::flow_at(*r.flow_media, r.path, pool.for_export(), (n + 0.5) * double(w));
  bool placed_a = false, placed_b = false;
  if (auto a = neighbour(pool, r.path, std::max(n * double(w), 0.0), reader)) {
    upload(comp, target, *a);
    if (field) comp.keep_frame(target);
    comp.blend_add(target, 1.0 - frac, true);
    placed_a = true;
  }
  // Frame B goes up as the slot's own picture.
  if (auto b = neighbour(pool, r.path, std::max(n * double(w) + double(w), 0.0), reader + 64)) {
    upload(comp, target, *b);
    if (placed_a && !(field && comp.smooth_add(target, field, float(frac))))
      comp.blend_add(target, frac, false);
    placed_b = true;
  }
  comp.slot(target).kept.reset();
  if (placed_a && placed_b) {
    comp.blend_finish(target);
    return true;
  }
  comp.blend_end(target);
  return placed_b ? true : placed_a;
}

// The number of frames averaged over a layer's span: the pool's budget, 4 when unset.
std::uint32_t span_samples(const decode::pool::DecoderPool& pool) {
  const std::uint64_t budget = pool.blend_budget();
  return budget == 0 ? 4u : std::uint32_t(std::min<std::uint64_t>(budget, 16));
}

// Footage at the project's own rate, or a span no longer than one source frame whose time
// lands on a source frame (within the decoder's 2 ms), shows that frame alone: averaging two
// neighbours there ghosts the picture instead of blurring motion. True when shown; none when
// the span is to be averaged (or no frame could be had and the caller tries the plain road).
std::optional<bool> single_source_frame(compositor::Compositor& comp,
                                        decode::pool::DecoderPool& pool, const MediaFrameRequest& r,
                                        PlaneTarget target, std::uint64_t reader) {
  std::optional<DecodedFrame> shown;
  auto fetch = [&] {
    auto answer = decode::pool::video_frame_at(pool, r.path, r.source_time.us, reader);
    if (auto* f = std::get_if<DecodedFrame>(&answer); f && !f->empty()) {
      pool.hold_frame(r.path, reader, *f);
      shown = std::move(*f);
    } else if (std::holds_alternative<decode::pool::Unchanged>(answer)) {
      shown = pool.held_frame(r.path, reader);
    }
  };
  auto interval = pool.frame_interval(r.path, reader);
  if (!interval) {
    // The decoder opens on its first fetch; only then is the source rate known.
    fetch();
    interval = pool.frame_interval(r.path, reader);
  }
  if (!interval || *interval <= 0) return std::nullopt;
  const double w = double(*interval);
  const double step = double(r.source_end.us - r.source_start.us);
  const bool same_rate = std::abs(step - w) <= w / 200.0;
  const double off = std::fmod(double(r.source_time.us), w);
  const bool on_frame = std::min(off, w - off) <= double(kLandUs);
  const double length = r.frame_span->second - r.frame_span->first;
  if (!same_rate && !(on_frame && length <= w + double(kLandUs))) return std::nullopt;
  if (!shown) fetch();
  if (!shown || shown->empty()) return std::nullopt;
  comp.blend_end(target);
  upload(comp, target, *shown);
  return true;
}

// A layer with a span shows n frames taken across it, averaged. True when every sample was
// added; none (the slot reset to no blend) when a sample could not be had, and the caller
// shows the layer's single frame.
std::optional<bool> blend_frames(compositor::Compositor& comp, decode::pool::DecoderPool& pool,
                                 const MediaFrameRequest& r, PlaneTarget target,
                                 std::uint64_t reader, std::uint32_t n) {
  if (!r.frame_span || n < 2) return std::nullopt;
  if (auto single = single_source_frame(comp, pool, r, target, reader)) return single;
  comp.blend_end(target);
  const double weight = 1.0 / double(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::int64_t t = span_sample_time(*r.frame_span, i, n);
    auto answer = decode::pool::video_frame_at(pool, r.path, t, reader);
    if (auto* f = std::get_if<DecodedFrame>(&answer); f && !f->empty()) {
      upload(comp, target, *f);
      pool.hold_frame(r.path, reader, *f);
    } else if (!std::holds_alternative<decode::pool::Unchanged>(answer)) {
      comp.blend_end(target);
      return std::nullopt;
    } else if (i == 0 || comp.slot(target).planes == comp.slot(target).blend) {
      // The same frame as before: the slot may show last frame's sum, so it goes up again.
      auto held = pool.held_frame(r.path, reader);
      if (!held) {
        comp.blend_end(target);
        return std::nullopt;
      }
      upload(comp, target, *held);
    }
    comp.blend_add(target, weight, i == 0);
  }
  return comp.blend_finish(target) ? std::optional(true) : std::nullopt;
}

// True when the target ends with a picture: a new one, or the one it had for an unchanged
// answer.
bool load_one(compositor::Compositor& comp, decode::pool::DecoderPool& pool,
              std::vector<Loaded>& loaded, const MediaFrameRequest& r, PlaneTarget target,
              std::uint64_t reader, FrameMediaResult& result) {
  layer_looks(comp, target, r);
  if (auto blended = blend_frames(comp, pool, r, target, reader, span_samples(pool))) {
    result.decoded += span_samples(pool);
    return *blended;
  }
  if (auto mixed = mix_neighbours(comp, pool, r, target, reader)) {
    result.decoded += 2;
    if (*mixed) return true;
    comp.slot(target).planes.reset();
    return false;
  }
  for (const Loaded& l : loaded)
    if (l.path == r.path && std::llabs(l.time - r.source_time.us) < kShareWindowUs) {
      upload(comp, target, l.frame);
      ++result.shared;
      return true;
    }
  ++result.decoded;
  auto answer = decode::pool::video_frame_at(pool, r.path, r.source_time.us, reader);
  if (auto* f = std::get_if<DecodedFrame>(&answer); f && !f->empty()) {
    upload(comp, target, *f);
    // A slowed layer mixes its next frame from this reader's frame: an unchanged answer then
    // means this one, not the one an earlier mix held.
    if (r.exact_source_us) pool.hold_frame(r.path, reader, *f);
    loaded.push_back({r.path, r.source_time.us, std::move(*f)});
    return true;
  }
  if (std::holds_alternative<decode::pool::Unchanged>(answer)) {
    auto& slot = comp.slot(target);
    // The slot shows a mix of two frames: the reader's own frame goes up again instead.
    if (slot.planes && slot.planes == slot.blend) {
      if (auto held = pool.held_frame(r.path, reader)) {
        upload(comp, target, *held);
        return true;
      }
    } else if (slot.planes) {
      return true;
    }
  }
  comp.slot(target).planes.reset();
  return false;
}

// A cut-out's picture keeps only what its matte frame covers: the matte's own alpha when it
// has one (a cut-out picture), else its brightness (a matte video). Without a matte frame a
// subject layer's picture is not shown at all (nothing but the subject stands for it), a clip's
// is shown whole.
bool cut_out(compositor::Compositor& comp, decode::pool::DecoderPool& pool,
             const MediaFrameRequest& r, PlaneTarget target, std::uint64_t reader) {
  std::optional<DecodedFrame> matte;
  auto answer = decode::pool::video_frame_at(pool, *r.matte_path, r.source_time.us, reader);
  if (auto* f = std::get_if<DecodedFrame>(&answer); f && !f->empty()) {
    pool.hold_frame(*r.matte_path, reader, *f);
    matte = std::move(*f);
  } else if (std::holds_alternative<decode::pool::Unchanged>(answer)) {
    matte = pool.held_frame(*r.matte_path, reader);
  }
  if (!matte || matte->empty()) {
    if (!r.hide_without_matte) return true;
    comp.slot(target).planes.reset();
    return false;
  }
  const auto alpha = matte->alpha();
  comp.upload_matte(target, alpha.empty() ? matte->luma() : alpha, matte->width(), matte->height(),
                    std::uint64_t(matte->time_us()));
  return true;
}

}  // namespace

FrameMediaResult load_frame_media(const FrameScene& frame, decode::pool::DecoderPool& pool,
                                  compositor::Compositor& comp) {
  FrameMediaResult result;
  pool.sweep();
  std::vector<Loaded> loaded;
  if (frame.focus_request) {
    result.camera_drawn =
        load_one(comp, pool, loaded, *frame.focus_request, PlaneTarget::camera_slot(), 0, result);
    if (result.camera_drawn && frame.focus_request->matte_path)
      result.camera_drawn =
          cut_out(comp, pool, *frame.focus_request, PlaneTarget::camera_slot(), kMatteReaders - 1);
  } else
    comp.slot(PlaneTarget::camera_slot()).planes.reset();
  if (frame.backdrop_request)
    result.backdrop_drawn = load_one(comp, pool, loaded, *frame.backdrop_request,
                                     PlaneTarget::video(compositor::kBackdropSlot), 256, result);
  else if (comp.slot_count() > compositor::kBackdropSlot)
    comp.slot(PlaneTarget::video(compositor::kBackdropSlot)).planes.reset();
  result.drawn.resize(frame.media_requests.size(), 0);
  for (std::size_t i = 0; i < frame.media_requests.size(); ++i) {
    const auto& r = frame.media_requests[i];
    const PlaneTarget target = PlaneTarget::video(std::uint32_t(i));
    bool drawn = load_one(comp, pool, loaded, r, target, i + 1, result);
    if (drawn && r.matte_path) drawn = cut_out(comp, pool, r, target, kMatteReaders + i);
    result.drawn[i] = drawn ? 1 : 0;
  }
  return result;
}

}  // namespace qm_engine::scene
