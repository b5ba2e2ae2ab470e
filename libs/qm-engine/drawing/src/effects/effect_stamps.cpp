// Paint and particle layers drawn as stamps, and the brush atlas their tips come from.

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <set>
#include <span>
#include <tuple>

#include "effects/effect_parts.hpp"
#include "qm/engine/effects/brush_tips.hpp"
#include "qm/engine/effects/particle_model.hpp"
#include "qm/engine/picture/picture.hpp"

namespace qm_engine::effects {

using namespace qm_engine::gpu;

// Turns paint strokes and live particles into one stamp format and draws them as instances through
// a shared render pass. Paint stamps are kept in paints_ and rebuilt when their fingerprint
// changes, while particle stamps are written again on each draw. Both paths bring the brush atlas
// up to date before draw_stamps, which binds the atlas views and takes one of the kPaintSlots
// records for its parameters. Stamp buffers and atlas textures replaced while a frame is being
// recorded are parked in the frame and retired lists, so that passes already in the command list
// still have them.
void EffectPass::paint(CommandList& list, const Stack& c, std::uint32_t target,
                       const std::string& layer_id, const eg::LayerKind::Paint& layer, Vec4 m0,
                       Vec4 m1) {
  const float reveal = c.value(layer.reveal, -1, 2, 1);
  // The negated comparison stops a NaN reveal as well as zero and below.
  if (layer.strokes.empty() || !(reveal > 0)) return;
  const float aspect = float(c.width) / float(std::max(c.height, 1u));
  // Stamps are kept while the strokes look the same: a fingerprint of the definition, the
  // point counts, the first and last numbers of the first and last strokes and the aspect.
  std::uint64_t h = 0xcbf29ce484222325ull;
  // The FNV-1a step, xor and then multiply, so both the bytes and the order of the feeds count.
  auto feed = [&](const void* data, std::size_t size) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
  };
  // The pointer's own bytes are hashed, so the address stands for the definition and its contents
  // are not read here.
  const void* definition = c.scope.effect;
  feed(&definition, sizeof definition);
  const std::uint64_t strokes = layer.strokes.size();
  std::uint64_t numbers = 0;
  // This adds up floats, not points: a stroke of three points counts 15.
  for (const auto& st : layer.strokes) numbers += st.points.size();
  feed(&strokes, sizeof strokes);
  feed(&numbers, sizeof numbers);
  for (const auto* st : {&layer.strokes.front(), &layer.strokes.back()}) {
    const float ends[2] = {st->points.empty() ? 0.0f : st->points.front(),
                           st->points.empty() ? 0.0f : st->points.back()};
    feed(ends, sizeof ends);
  }
  feed(&aspect, sizeof aspect);
  const auto tips = picture_tips(c.scope.effect);
  // Must come before atlas_tip_layers_ is read below, because a rebuild changes how many layers
  // there are.
  ensure_brush_atlas(tips.paths);
  const std::uint64_t tip_count = tips.paths.size();
  feed(&tip_count, sizeof tip_count);
  // The extra byte is the string's terminating zero. It keeps the lists "ab", "c" and "a", "bc"
  // from feeding the same bytes.
  for (const auto& path : tips.paths) feed(path.data(), path.size() + 1);
  const std::pair key{c.scope.effect ? std::hash<std::string>{}(c.scope.effect->id.to_string()) : 0,
                      layer_id};
  auto it = paints_.find(key);
  if (it == paints_.end() || it->second.content != h) {
    const std::uint32_t room = atlas_tip_layers_;
    // The lookup turns a picture tip's name into its atlas layer. Pictures follow the built-in
    // tips, so the third name gets kTipCount + 2. An unknown name, or a layer past the end of the
    // atlas, gives nullopt, which the builder stores as layer -1.
    auto set = paint_stamps::build(
        layer.strokes, aspect, [&](const std::string& name) -> std::optional<int> {
          const auto at = std::ranges::find(tips.names, name);
          if (at == tips.names.end()) return std::nullopt;
          const auto layer_index = std::uint32_t(brush_tips::kTipCount + (at - tips.names.begin()));
          if (layer_index >= room) return std::nullopt;
          return int(layer_index);
        });
    ++paint_builds_;
    // Strokes that give no stamps leave no entry behind, so no buffer of zero bytes is created,
    // and the next call builds again.
    if (set.stamps.empty()) {
      if (it != paints_.end()) paints_.erase(it);
      return;
    }
    PaintEntry e;
    e.content = h;
    const auto bytes = std::as_bytes(std::span(set.stamps));
    e.stamps = {device_, device_->create_buffer({"paint stamps", bytes.size(),
                                                 buffer_usage::Storage | buffer_usage::CopyDst})};
    device_->write_buffer(e.stamps.get(), 0, bytes);
    e.runs = std::move(set.runs);
    // A pass recorded earlier this frame may still read the old stamps.
    if (it != paints_.end() && it->second.stamps)
      frame_buffers_.push_back(std::move(it->second.stamps));
    // The iterator is taken afresh because the entry may have just been inserted. The old buffer
    // has to be moved out before this line, as the assignment replaces the whole entry.
    it = paints_.insert_or_assign(key, std::move(e)).first;
  }
  // Checked after the build, so the stamps are kept for a later frame even when this one has no
  // slot left.
  if (paint_records_.size() >= kPaintSlots) return;
  PaintEntry& e = it->second;
  e.used = true;
  // Reveal goes in the last number of size, capped at 1. The options carry the timing mode as a
  // number and a size factor that is not below 0.
  draw_stamps(
      list, target, e.stamps.get(), e.runs,
      {float(c.width), float(c.height), c.k(), std::min(reveal, 1.0f)}, m0, m1,
      {float(std::size_t(layer.timing)), std::max(c.value(layer.size, 0, 1000, 1), 0.0f), 0, 0});
}

// Records one render pass for a set of stamps. The index of the new record, times the record size,
// is the dynamic offset into paint_params_, so each draw of the frame reads its own parameters
// from one shared buffer. The caller must have built the atlas, since its views are bound here.
void EffectPass::draw_stamps(CommandList& list, std::uint32_t target, Buffer stamps,
                             const std::vector<paint_stamps::Run>& runs, Vec4 size, Vec4 m0,
                             Vec4 m1, Vec4 opts) {
  if (paint_records_.size() >= kPaintSlots) return;
  const auto slot = std::uint32_t(paint_records_.size());
  PaintRecord r{};
  r.size = finite(size);
  r.m0 = finite(m0);
  r.m1 = finite(m1);
  r.opts = finite(opts);
  paint_records_.push_back(r);
  // The group is stored in groups_, not in a local, because the command list holds only its handle
  // after this call returns.
  groups_.emplace_back(device_,
                       device_->create_bind_group({"paint",
                                                   paint_layout_.get(),
                                                   {{0, BufferBinding{paint_params_.get(), 0, 64}},
                                                    {1, BufferBinding{stamps, 0, 0}},
                                                    {2, atlas_tips_view_.get()},
                                                    {3, atlas_grains_view_.get()},
                                                    {4, sampler_.get()},
                                                    {5, grain_sampler_.get()}}}));
  // Load keeps what the target already holds, so the stamps land on top of the layers drawn
  // before.
  list.push(cmd::BeginRenderPass{"effect", view(target), LoadOp::Load, {}});
  // Runs are drawn in stroke order, which matters: an erasing run takes away only what was painted
  // before it, and later strokes cover the gap again.
  for (const auto& run : runs) {
    if (run.end <= run.first) continue;
    list.push(cmd::SetPipeline{run.erase ? paint_erase_ : paint_normal_});
    list.push(
        cmd::SetBindGroup{0, groups_.back().get(), {slot * std::uint32_t(sizeof(PaintRecord))}});
    // One instance of six vertices for each stamp. A run from 10 to 25 draws 15 instances starting
    // at instance 10, which selects its part of the shared stamp buffer.
    list.push(cmd::Draw{6, run.end - run.first, 0, run.first});
  }
  list.push(cmd::EndRenderPass{});
}

// Works out the particles alive at the current second and draws them as a single non-erasing run.
// Nothing is carried over from the previous frame except the buffer, which is reused while it is
// large enough.
void EffectPass::particles(CommandList& list, const Stack& c, std::uint32_t target,
                           const std::string& layer_id,
                           const qm_core::model::particles::Particles& layer, Vec4 m0, Vec4 m1) {
  const float aspect = float(c.width) / float(std::max(c.height, 1u));
  const auto live =
      particle_model::live(layer, c.seconds, aspect, c.value(layer.size, 0, 1e5f, 26));
  // Leaves before the atlas or a buffer is touched when there is nothing to draw or no slot to
  // draw it with.
  if (live.empty() || paint_records_.size() >= kPaintSlots) return;
  // Uses the same path list as paint does for this effect, so an effect that mixes both kinds of
  // layer does not rebuild the atlas between them.
  ensure_brush_atlas(picture_tips(c.scope.effect).paths);
  const bool drawn_tip = layer.tip == eg::BrushTip::round || layer.tip == eg::BrushTip::hard;
  std::vector<paint_stamps::Stamp> stamps;
  stamps.reserve(live.size());
  for (const auto& q : live) {
    paint_stamps::Stamp st;
    st.a = {q.x, q.y, q.size, q.angle};
    st.b = q.color;
    // Layer -1 marks a tip that does not come from the atlas, the same mark the stroke builder
    // uses for round and hard tips.
    st.c = {drawn_tip ? -1.0f : float(std::size_t(layer.tip)), 0.6f, 1, 0};
    stamps.push_back(st);
  }
  const auto n = std::uint32_t(stamps.size());
  const std::pair key{c.scope.effect ? std::hash<std::string>{}(c.scope.effect->id.to_string()) : 0,
                      layer_id};
  // Creates an empty entry the first time this layer is drawn.
  ParticleEntry& e = particles_[key];
  auto make = [&](std::uint32_t capacity) {
    return Owned<Buffer>{
        device_,
        device_->create_buffer({"particles", std::uint64_t(capacity) * sizeof(paint_stamps::Stamp),
                                buffer_usage::Storage | buffer_usage::CopyDst})};
  };
  Buffer target_buffer;
  if (e.used) {
    // The same layer drawn twice in a frame (one effect on two clips): the queue writes land
    // before either pass runs, so the second draw gets a buffer of its own for the frame.
    frame_buffers_.push_back(make(std::max<std::uint32_t>(std::bit_ceil(n), 64)));
    target_buffer = frame_buffers_.back().get();
  } else {
    // The kept buffer only grows. When fewer particles are alive its tail goes unused, since the
    // run ends at n.
    if (!e.stamps || e.capacity < n) {
      e.capacity = std::max<std::uint32_t>(std::bit_ceil(n), 64);
      e.stamps = make(e.capacity);
    }
    e.used = true;
    target_buffer = e.stamps.get();
  }
  device_->write_buffer(target_buffer, 0, std::as_bytes(std::span(stamps)));
  const std::vector<paint_stamps::Run> all{{0, n, false}};
  // Reveal is 1 and the size factor is 1, because layer.size already went into the live particles
  // above.
  draw_stamps(list, target, target_buffer, all, {float(c.width), float(c.height), c.k(), 1}, m0, m1,
              {0, 1, 0, 0});
}

// Looks at the layer half of the key only, so the effect does not matter. Gives 0 for a layer with
// no entry.
std::uint32_t EffectPass::particle_capacity(const std::string& layer_id) const {
  for (const auto& [key, e] : particles_)
    if (key.second == layer_id) return e.capacity;
  return 0;
}

namespace {

// A size x size x layers single-byte array texture holding `bytes`, uploaded in one write.
std::pair<Owned<Texture>, Owned<TextureView>> layered_r8_texture(
    Device& dev, const std::string& label, std::uint32_t size, std::uint32_t layers,
    std::span<const std::uint8_t> bytes) {
  TextureDesc d;
  d.label = label;
  d.width = d.height = size;
  d.depth = layers;
  d.format = TextureFormat::R8Unorm;
  d.usage = texture_usage::CopyDst | texture_usage::TextureBinding;
  d.dimension = TextureDimension::D2Array;
  Owned<Texture> tex{&dev, dev.create_texture(d)};
  // A texel is one byte, so a row is `size` bytes long. The span must hold size * size * layers
  // bytes, layer after layer.
  dev.write_texture(tex.get(), std::as_bytes(bytes), size, size, size, layers);
  Owned<TextureView> view{&dev, dev.create_view(tex.get())};
  return {std::move(tex), std::move(view)};
}

// Resampled with a triangle filter as wide as the step between output pixels (at least one
// source pixel), one axis after the other; 8-bit RGBA in and out.
std::vector<float> triangle_axis(const std::vector<float>& in, std::uint32_t w, std::uint32_t h,
                                 std::uint32_t out_n, bool along_x) {
  const std::uint32_t n = along_x ? w : h;
  const std::uint32_t other = along_x ? h : w;
  const double scale = double(out_n) / double(n);
  // Shrinking 400 pixels to 100 gives a scale of 0.25 and a support of 4 source pixels on each
  // side. Enlarging keeps the support at 1, which blends neighbouring pixels.
  const double support = std::max(1.0, 1.0 / scale);
  std::vector<float> out(std::size_t(out_n) * other * 4, 0.0f);
  for (std::uint32_t o = 0; o < out_n; ++o) {
    // The output pixel's centre in source coordinates: at a scale of 0.25, pixel 0 is centred on
    // 2. Its taps would run from -2 to 6, and the loop below cuts them to 0 through 5.
    const double centre = (o + 0.5) / scale;
    const auto lo = std::int64_t(std::floor(centre - support));
    const auto hi = std::int64_t(std::ceil(centre + support));
    std::vector<std::pair<std::uint32_t, double>> taps;
    double total = 0;
    for (std::int64_t i = std::max<std::int64_t>(lo, 0); i < std::min<std::int64_t>(hi, n); ++i) {
      const double wgt = std::max(0.0, 1.0 - std::abs((double(i) + 0.5 - centre) / support));
      if (wgt <= 0) continue;
      taps.emplace_back(std::uint32_t(i), wgt);
      total += wgt;
    }
    if (total <= 0) continue;
    for (std::uint32_t q = 0; q < other; ++q)
      for (const auto& [i, wgt] : taps) {
        const std::size_t src =
            along_x ? (std::size_t(q) * w + i) * 4 : (std::size_t(i) * w + q) * 4;
        const std::size_t dst =
            along_x ? (std::size_t(q) * out_n + o) * 4 : (std::size_t(o) * w + q) * 4;
        // Dividing by the total makes the weights add up to 1, so pixels at the border, where taps
        // were cut off, do not turn darker.
        for (int ch = 0; ch < 4; ++ch) out[dst + ch] += float(wgt / total) * in[src + ch];
      }
  }
  return out;
}

}  // namespace

// Turns a picture file into one atlas layer of coverage bytes, scaled to fit and centred. A
// picture that cannot be loaded, or has too few pixels, gives a layer of zeros rather than none,
// so the layers after it keep their indices.
std::vector<std::uint8_t> EffectPass::picture_tip(const std::string& path) {
  constexpr std::uint32_t N = brush_tips::kTipSize;
  std::vector<std::uint8_t> layer(std::size_t(N) * N, 0);
  auto pic = sprite::load_picture(path, kMaxTextureDimension2D);
  if (!pic || pic->width == 0 || pic->height == 0 ||
      pic->pixels.size() < std::size_t(pic->width) * pic->height * 4)
    return layer;
  const std::uint32_t w = pic->width, h = pic->height;
  bool opaque = true;
  // Alpha of 250 and up counts as opaque. A single pixel below that makes the whole picture use
  // its alpha as coverage; otherwise coverage comes from brightness.
  for (std::size_t i = 3; i < pic->pixels.size(); i += 4) opaque = opaque && pic->pixels[i] >= 250;
  // The longer side is fitted to N. A picture of 1000 by 500 becomes N by N / 2 and starts a
  // quarter of the way down. The lower bound of 1 keeps a very thin picture from losing a side.
  const double scale = double(N) / double(std::max(w, h));
  const auto nw = std::uint32_t(std::max(1.0, std::round(w * scale)));
  const auto nh = std::uint32_t(std::max(1.0, std::round(h * scale)));
  std::vector<float> px(pic->pixels.begin(), pic->pixels.end());
  px = triangle_axis(px, w, h, nw, true);
  // The first pass already narrowed the rows, so the width given here is nw.
  px = triangle_axis(px, nw, h, nh, false);
  const std::uint32_t x0 = (N - nw) / 2, y0 = (N - nh) / 2;
  for (std::uint32_t y = 0; y < nh; ++y)
    for (std::uint32_t x = 0; x < nw; ++x) {
      const float* p = &px[(std::size_t(y) * nw + x) * 4];
      auto b = [](float v) { return std::uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
      // The weights 54, 183 and 19 add up to 256, so the shift by 8 gives a weighted mean and
      // white stays 255.
      const std::uint32_t v = opaque ? (54 * b(p[0]) + 183 * b(p[1]) + 19 * b(p[2])) >> 8 : b(p[3]);
      layer[std::size_t(y0 + y) * N + x0 + x] = std::uint8_t(v);
    }
  return layer;
}

// Collects the picture tips an effect's strokes use, as parallel lists of names and files. The
// order follows effect->assets, and paint relies on it: a name's index is its layer offset in the
// atlas. Hidden layers are included, so hiding one leaves the atlas as it is. For a repeated asset
// id the first file counts.
EffectPass::PictureTips EffectPass::picture_tips(const te::TransitionEffect* effect) {
  PictureTips out;
  if (!effect) return out;
  std::set<std::string> used;
  // A std::function, since a lambda held by auto could not call itself by name for nested groups.
  std::function<void(const std::vector<eg::EffectGraphLayer>&)> walk =
      [&](const std::vector<eg::EffectGraphLayer>& layers) {
        for (const auto& l : layers) {
          if (const auto* p = std::get_if<eg::LayerKind::Paint>(&l.kind))
            for (const auto& st : p->strokes)
              if (st.brush.tip_asset) used.insert(*st.brush.tip_asset);
          if (const auto* g = std::get_if<eg::LayerKind::Group>(&l.kind)) walk(g->layers);
        }
      };
  walk(effect->stack);
  for (const auto& a : effect->assets) {
    if (!used.contains(a.id) || std::ranges::find(out.names, a.id) != out.names.end()) continue;
    out.names.push_back(a.id);
    out.paths.push_back(a.file);
  }
  return out;
}

// Keeps one atlas for one ordered list of picture files and does nothing while that list stays the
// same. Paths are compared, not file contents. Drawing an effect with another list replaces the
// atlas, so paint and particles call this before each draw.
void EffectPass::ensure_brush_atlas(const std::vector<std::string>& paths) {
  if (atlas_tips_ && paths == atlas_paths_) return;
  atlas_paths_ = paths;
  ++atlas_builds_;
  auto tips = brush_tips::tip_bytes();
  for (const auto& p : paths) {
    const auto layer = picture_tip(p);
    tips.insert(tips.end(), layer.begin(), layer.end());
  }
  const auto layers = std::uint32_t(brush_tips::kTipCount + paths.size());
  // Passes recorded earlier this frame may still read the atlas being replaced.
  for (auto* t : {&atlas_tips_, &atlas_grains_})
    if (*t) atlas_retired_.push_back(std::move(*t));
  for (auto* v : {&atlas_tips_view_, &atlas_grains_view_})
    if (*v) atlas_retired_views_.push_back(std::move(*v));
  std::tie(atlas_tips_, atlas_tips_view_) = layered_r8_texture(
      *device_, "brush tips", brush_tips::kTipSize, std::min(layers, kMaxTextureArrayLayers), tips);
  // Paint compares its picture layers with this count and gives those beyond it no atlas layer.
  atlas_tip_layers_ = std::min(layers, kMaxTextureArrayLayers);
  const auto grains = brush_tips::grain_bytes();
  std::tie(atlas_grains_, atlas_grains_view_) = layered_r8_texture(
      *device_, "brush grains", brush_tips::kGrainSize, brush_tips::kGrainCount, grains);
  // The sampler does not depend on the atlas contents, so it is made once and outlives rebuilds.
  if (!grain_sampler_)
    grain_sampler_ = {device_, device_->create_sampler({"brush grain", true, true})};
}

}  // namespace qm_engine::effects
