/*
 * Fills the compositor's picture slots for one frame of the scene. The camera's request is loaded
 * first, then the backdrop's, then the layers' in order, each through the same steps: set mask and
 * colour table, reuse a picture already decoded for this frame, or ask the decoder pool. Slots
 * left without a picture are emptied so that an old one doesn't show.
 */
#include "qm/engine/scene/frame_media.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "qm/engine/mask_raster/mask_raster.hpp"
#include "qm/engine/lut/lut_tables.hpp"

namespace qm_engine::scene {

namespace {

using compositor::PlaneTarget;
using decode::DecodedFrame;

// Two requests for one file share a picture when less than this apart: 40000 and 40999 do, 40000
// and 41000 don't.
constexpr std::int64_t kShareWindowUs = 1000;

struct Loaded {
  std::string path;
  std::int64_t time = 0;
  DecodedFrame frame;
};

void upload(compositor::Compositor& comp, PlaneTarget target, const DecodedFrame& f) {
  comp.upload_video(target, {f.luma(), f.chroma(), f.width(), f.height()});
  const auto alpha = f.alpha();
  // A matte smaller than the picture isn't uploaded; the slot's old matte is cleared instead of
  // being left on the new picture.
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
    const float aspect =
        float(std::max(r.media_width, 1u)) / float(std::max(r.media_height, 1u));
    // Kept outside the block so that the coverage is still alive when the mask is set below.
    raster = mask_raster::rasterize(r.masks, r.local_time.us, aspect);
    if (raster) mask = compositor::LayerMask{*raster->coverage, raster->key, raster->width,
                                             raster->height};
  }
  comp.set_layer_mask(target, mask);
  std::optional<std::string> lut;
  if (r.grade) lut = lut::grade_table_name(*r.grade);
  comp.set_lut(target, lut);
}

// True when the target ends with a picture: a new one, or the one it had for an unchanged
// answer.
bool load_one(compositor::Compositor& comp, decode::pool::DecoderPool& pool,
              std::vector<Loaded>& loaded, const MediaFrameRequest& r, PlaneTarget target,
              std::uint64_t reader, FrameMediaResult& result) {
  // Done before any return, since masks and grade can change while the picture stays the same.
  layer_looks(comp, target, r);
  for (const Loaded& l : loaded)
    if (l.path == r.path && std::llabs(l.time - r.source_time.us) < kShareWindowUs) {
      upload(comp, target, l.frame);
      ++result.shared;
      return true;
    }
  // Counts requests made to the pool, including those answered with no new picture.
  ++result.decoded;
  auto answer = decode::pool::video_frame_at(pool, r.path, r.source_time.us, reader);
  if (auto* f = std::get_if<DecodedFrame>(&answer); f && !f->empty()) {
    // Uploaded before the frame is moved into the list for later requests to share.
    upload(comp, target, *f);
    loaded.push_back({r.path, r.source_time.us, std::move(*f)});
    return true;
  }
  // Unchanged carries no pixels, so it only counts as drawn if the slot still has its planes.
  if (std::holds_alternative<decode::pool::Unchanged>(answer) && comp.slot(target).planes)
    return true;
  comp.slot(target).planes.reset();
  return false;
}

}  // namespace

FrameMediaResult load_frame_media(const FrameScene& frame, decode::pool::DecoderPool& pool,
                                  compositor::Compositor& comp) {
  FrameMediaResult result;
  pool.sweep();
  std::vector<Loaded> loaded;
  if (frame.focus_request)
    result.camera_drawn = load_one(comp, pool, loaded, *frame.focus_request,
                                   PlaneTarget::camera_slot(), 0, result);
  else
    comp.slot(PlaneTarget::camera_slot()).planes.reset();
  if (frame.backdrop_request)
    result.backdrop_drawn =
        load_one(comp, pool, loaded, *frame.backdrop_request,
                 PlaneTarget::video(compositor::kBackdropSlot), 256, result);
  else if (comp.slot_count() > compositor::kBackdropSlot)
    comp.slot(PlaneTarget::video(compositor::kBackdropSlot)).planes.reset();
  // Entry i belongs to media request i, which is loaded into video slot i.
  result.drawn.resize(frame.media_requests.size(), 0);
  for (std::size_t i = 0; i < frame.media_requests.size(); ++i)
    result.drawn[i] = load_one(comp, pool, loaded, frame.media_requests[i],
                               PlaneTarget::video(std::uint32_t(i)), i + 1, result)
                          ? 1
                          : 0;
  return result;
}

}  // namespace qm_engine::scene
