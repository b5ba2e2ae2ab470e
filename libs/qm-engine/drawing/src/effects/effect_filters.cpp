// A layer's filters: the per-pixel ones run together in one pass, the blurs and glows, the
// one-pass filters, and the film looks drawn by the colour-layer drawing.

#include <algorithm>
#include <cmath>
#include <map>

#include "effects/effect_parts.hpp"
#include "qm/engine/compositor/color_layer.hpp"

namespace qm_engine::effects {

using namespace qm_engine::gpu;

namespace {

constexpr std::uint32_t kFilmSlots = compositor::ColorLayerPass::kSlots;

// The most a glow added before a grain keeps its sum over full scale for it: an 8-bit texel
// then spans a quarter more (a grain of up to 0.5; a stronger one is laid before the glow).
constexpr float kGrainHeadroom = 1.25f;

}  // namespace

std::optional<PointFilter> EffectPass::point_filter(const Stack& c, const eg::Filter& filter) {
  namespace f = eg::filter;
  PointFilter p;
  if (const auto* lv = std::get_if<f::Levels>(&filter)) {
    p.kind = 11;
    p.v[0] = {c.value(lv->black, -10, 10, 0), c.value(lv->white, -10, 10, 1),
              c.value(lv->gamma, 0.01f, 100, 1), lv->alpha ? 1.0f : 0.0f};
    p.identity = p.v[0].x == 0 && p.v[0].y == 1 && p.v[0].z == 1;
  } else if (const auto* co = std::get_if<f::Color>(&filter)) {
    const auto tint = color_at(co->tint, c.scope.progress);
    p.kind = 12;
    p.v[0] = {c.value(co->brightness, -10, 10, 0), c.value(co->contrast, -100, 100, 1),
              c.value(co->saturation, -100, 100, 1), c.value(co->hue, -1e6f, 1e6f, 0) * kDegrees};
    p.v[1] = {tint[0], tint[1], tint[2], c.value(co->tint_amount, 0, 1, 0)};
    // The hue turn's cosine and sine, worked out once for the pass.
    p.v[2] = {co->invert ? 1.0f : 0.0f, std::cos(p.v[0].w), std::sin(p.v[0].w), 0};
    p.identity = p.v[0].x == 0 && p.v[0].y == 1 && p.v[0].z == 1 && p.v[0].w == 0 &&
                 p.v[1].w == 0 && !co->invert;
  } else if (const auto* gr = std::get_if<f::Grain>(&filter)) {
    const float seconds = checked(c.seconds, -1e7f, 1e7f, 0);
    p.kind = 14;
    p.v[0] = {c.value(gr->amount, 0, 10, 0.2f), c.value(gr->size, 0, 2000, 1.5f) * c.k(),
              std::floor(seconds * 24), 0};
    p.identity = p.v[0].x == 0;
  } else {
    return std::nullopt;
  }
  return p;
}

std::uint32_t EffectPass::apply_filters(CommandList& list, const Stack& c, std::uint32_t n,
                                        bool& owned, const std::vector<eg::LayerFilter>& filters,
                                        const std::vector<eg::EffectGraphLayer>* siblings,
                                        std::uint32_t below) {
  // Picture A made smaller for the first blur stands for the whole frame.
  const bool stand_in = halved_a_ && n == *halved_a_;
  const std::uint32_t tw = !stand_in && n < pool_.size() ? pool_[n].width : c.width;
  const std::uint32_t th = !stand_in && n < pool_.size() ? pool_[n].height : c.height;
  std::uint32_t picture = n;
  // Per-pixel filters waiting to be run together, and whether `picture` is a blur left small
  // for them: their one pass reads it stretched back to the layer's size.
  std::vector<PointFilter> run;
  bool small = false;
  // Set when `picture` is a glow added at its small size for the grain that starts `run`: its
  // colours kept up to this many times full scale, stored divided by it.
  float headroom = 0;
  auto flush = [&] {
    if (run.empty() && !small) return;
    Fx r{};
    if (run.size() == 1 && !small) {
      r.op.x = float(run[0].kind);
      std::copy(run[0].v.begin(), run[0].v.end(), r.v.begin());
    } else {
      r = run_record(18, run);
      r.v[26].x = headroom;
    }
    headroom = 0;
    const std::uint32_t out = acquire_texture(tw, th);
    run_pass(list, PassKind::Point, Variant::Normal, r, out, picture);
    if (owned) release(picture);
    picture = out;
    owned = true;
    run.clear();
    small = false;
  };
  for (const auto& lf : filters) {
    if (lf.off) continue;
    if (const auto p = point_filter(c, lf.filter)) {
      if (p->identity) continue;
      if (run.size() == kChainSteps) flush();
      run.push_back(*p);
      continue;
    }
    // A picture kept over full scale is read back by the run it was made for, first.
    if (headroom > 0 && std::holds_alternative<eg::filter::Glow>(lf.filter)) flush();
    // A glow after per-pixel filters (or a blur left small): its bright parts are made from
    // what the run makes, and one pass runs the filters and adds the glow.
    if (const auto* g = std::get_if<eg::filter::Glow>(&lf.filter); g && (!run.empty() || small)) {
      const float intensity = c.value(g->intensity, 0, 100, 1);
      if (!(intensity > 0)) continue;
      const std::uint32_t blurred = blur_bright_run(
          list, picture, tw, th, std::max(c.value(g->radius, 0, 4000, 0) * c.k(), 0.5f),
          c.value(g->threshold, -1, 2, 0.6f), run);
      const auto col = color_at(g->color, c.scope.progress);
      // Over a blur left small, with the glow's blur no larger, the run's steps before a last
      // grain and the glow's add are made at the small size: the blurred picture is smooth
      // there, so they come out as they would after the stretch. The full-size pass then reads
      // one picture, stretching it and laying the grain over it. The sum is kept up to what
      // the grain may take off (stored divided by that), so that where the glow takes it past
      // white the grain still stays hidden, as it does when the glow is added over it.
      const auto grain =
          std::ranges::find_if(run, [](const PointFilter& p) { return p.kind == 14; });
      const float lift = grain == run.end() ? 0 : 1 + grain->v[0].x / 2;
      if (small && blurred < pool_.size() && picture < pool_.size() &&
          pool_[blurred].width <= pool_[picture].width &&
          pool_[blurred].height <= pool_[picture].height && run.end() - grain <= 1 &&
          lift <= kGrainHeadroom) {
        Fx r = run_record(lift > 0 ? 22 : 21, std::vector<PointFilter>(run.begin(), grain));
        r.v[25] = {col[0], col[1], col[2], intensity};
        r.v[26].x = lift;
        const std::uint32_t out = acquire_texture(pool_[picture].width, pool_[picture].height);
        run_pass(list, PassKind::Point, Variant::Normal, r, out, picture, blurred);
        release(blurred);
        if (owned) release(picture);
        picture = out;
        owned = true;
        run.erase(run.begin(), grain);
        headroom = lift;
        continue;
      }
      Fx r = run_record(21, run);
      r.v[25] = {col[0], col[1], col[2], intensity};
      const std::uint32_t out = acquire_texture(tw, th);
      run_pass(list, PassKind::Point, Variant::Normal, r, out, picture, blurred);
      release(blurred);
      if (owned) release(picture);
      picture = out;
      owned = true;
      run.clear();
      small = false;
      continue;
    }
    flush();
    // A long directional blur reads its picture halved (each texel the mean of the four under
    // it), or quartered (of the sixteen) from 128 px: its 32 samples lie a frame pixel or more
    // apart, four from that length, and along its line it is smooth. It is left small, as a
    // wide blur is.
    if (const auto* db = std::get_if<eg::filter::DirectionalBlur>(&lf.filter)) {
      const float length = std::abs(c.value(db->length, -8000, 8000, 0) * c.k());
      const std::uint32_t by = length >= 4 * kHalvedStreak ? 4 : 2;
      if (length >= kHalvedStreak && tw >= by && th >= by && picture < pool_.size() &&
          pool_[picture].width == tw && pool_[picture].height == th) {
        const std::uint32_t small_picture = acquire_texture(tw / by, th / by);
        if (by == 4) {
          record_pass(list, entry_pipeline("shrink_fs"), false, Fx{}, small_picture, picture,
                      std::nullopt, std::nullopt);
        } else {
          Fx copy{};
          copy.op.x = 2;
          run_pass(list, PassKind::Filter, Variant::Normal, copy, small_picture, picture);
        }
        if (owned) release(picture);
        picture = apply_filter(list, c, small_picture, lf.filter, true, siblings, below);
        owned = true;
        small = true;
        continue;
      }
    }
    if (const auto* b = std::get_if<eg::filter::Blur>(&lf.filter)) {
      const float radius = c.value(b->radius, 0, 4000, 0) * c.k();
      if (radius < kSmallestBlur) continue;
      const std::uint32_t out = blur(list, picture, radius, true);
      if (owned) release(picture);
      picture = out;
      owned = true;
      small = pool_[out].width != tw || pool_[out].height != th;
      continue;
    }
    const std::uint32_t next = apply_filter(list, c, picture, lf.filter, owned, siblings, below);
    if (next != picture) owned = true;
    picture = next;
  }
  flush();
  return picture;
}

std::uint32_t EffectPass::apply_filter(CommandList& list, const Stack& c, std::uint32_t n,
                                       const eg::Filter& filter, bool release_input,
                                       const std::vector<eg::EffectGraphLayer>* siblings,
                                       std::uint32_t below) {
  namespace f = eg::filter;
  const float k = c.k(), W = float(c.width), H = float(c.height);
  const std::uint32_t tw = n < pool_.size() ? pool_[n].width : c.width;
  const std::uint32_t th = n < pool_.size() ? pool_[n].height : c.height;
  auto one_pass = [&](float kind, const Fx& base, std::optional<std::uint32_t> t1 = {}) {
    Fx r = base;
    r.op.x = kind;
    const std::uint32_t out = acquire_texture(tw, th);
    run_pass(list, PassKind::Filter, Variant::Normal, r, out, n, t1);
    return out;
  };
  auto rgb = [&](const eg::ColorValue& col) { return color_at(col, c.scope.progress); };
  Fx r{};
  // A filter whose numbers leave every pixel as it is (no length, amount or shift) draws
  // nothing: the picture is its result.
  std::uint32_t out = n;
  if (const auto* db = std::get_if<f::DirectionalBlur>(&filter)) {
    const float len = c.value(db->length, -8000, 8000, 0) * k;
    const float th_ = c.value(db->angle, -1e6f, 1e6f, 0) * kDegrees;
    r.v[0] = {len * std::cos(th_), len * std::sin(th_), 0, 0};
    if (len != 0) out = one_pass(3, r);
  } else if (const auto* rb = std::get_if<f::RadialBlur>(&filter)) {
    r.v[0] = {c.value(rb->x, -100, 100, 0.5f) * W, c.value(rb->y, -100, 100, 0.5f) * H,
              c.value(rb->amount, -100, 100, 0), rb->spin ? 1.0f : 0.0f};
    if (r.v[0].z != 0) out = one_pass(4, r);
  } else if (const auto* g = std::get_if<f::Glow>(&filter)) {
    const float intensity = c.value(g->intensity, 0, 100, 1);
    if (intensity > 0) {
      // The bright parts blurred (made and kept small when the blur is wide) and added back.
      const std::uint32_t blurred =
          blur(list, n, std::max(c.value(g->radius, 0, 4000, 0) * k, 0.5f), true,
               c.value(g->threshold, -1, 2, 0.6f));
      const auto col = rgb(g->color);
      Fx add{};
      add.v[0] = {col[0], col[1], col[2], intensity};
      out = one_pass(6, add, blurred);
      release(blurred);
    }
  } else if (const auto* ch = std::get_if<f::Chroma>(&filter)) {
    const float a = c.value(ch->amount, -8000, 8000, 0) * k;
    const float th_ = c.value(ch->angle, -1e6f, 1e6f, 0) * kDegrees;
    r.v[0] = {a * std::cos(th_), a * std::sin(th_), 0, 0};
    if (a != 0) out = one_pass(13, r);
  } else if (const auto* sh = std::get_if<f::Sharpen>(&filter)) {
    r.v[0] = {c.value(sh->amount, -100, 100, 1),
              std::max(c.value(sh->radius, 0, 2000, 2) * k, 0.2f), 0, 0};
    out = one_pass(16, r);
  } else if (const auto* px = std::get_if<f::Pixelate>(&filter)) {
    r.v[0] = {std::max(c.value(px->size, 0, 8192, 24) * k, 1.0f), c.value(px->mix, 0, 1, 1), 0, 0};
    out = one_pass(17, r);
  } else if (const auto* eg_ = std::get_if<f::EdgeGlow>(&filter)) {
    // The blur is read where it was made, small when it is wide: the pass stretches it.
    const std::uint32_t blurred =
        blur(list, n, std::max(c.value(eg_->width, 0, 4000, 8) * k, 0.5f), true);
    const auto col = rgb(eg_->color);
    r.v[0] = {col[0], col[1], col[2], c.value(eg_->intensity, 0, 100, 1)};
    r.v[1].x = eg_->inside ? 1.0f : 0.0f;
    out = one_pass(7, r, blurred);
    release(blurred);
  } else if (const auto* ch_ = std::get_if<f::Choke>(&filter)) {
    const float g = c.value(ch_->amount, -4000, 4000, 0) * k;
    const float soft = c.value(ch_->softness, 0, 4000, 1) * k;
    const float radius = std::max(std::abs(g) + soft, 0.5f);
    const std::uint32_t blurred = blur(list, n, radius, true);
    const float threshold = std::abs(g) < 0.3f ? 0.5f : g >= 0 ? 0.023f : 0.977f;
    r.v[0] = {threshold, std::clamp(soft / radius * 0.25f, 0.002f, 0.25f), 0, 0};
    out = one_pass(8, r, blurred);
    release(blurred);
  } else if (const auto* dp = std::get_if<f::Displace>(&filter)) {
    std::optional<std::uint32_t> map;
    if (dp->map != "noise" && mattes_ && siblings) {
      if (const auto cached = mattes_->find(dp->map); cached != mattes_->end()) {
        map = cached->second;
      } else if (const auto it = std::ranges::find_if(
                     *siblings, [&](const eg::EffectGraphLayer& s) { return s.id == dp->map; });
                 it != siblings->end() && !it->hidden && in_range(*it, c.scope.progress)) {
        if (auto drawn = render_layer(list, c, *it, *siblings, below)) {
          map = resolve_layer(list, *drawn);
          mattes_->emplace(it->id, *map);
        }
      }
    }
    r.v[0] = {map ? 1.0f : 0.0f, c.value(dp->amount, -8000, 8000, 24) * k,
              std::max(c.value(dp->scale, 0, 1e6f, 160) * k, 1.0f),
              c.value(dp->evolution, -1e6f, 1e6f, 0)};
    r.v[1].x = 7;
    if (r.v[0].y != 0) out = one_pass(9, r, map);
  } else if (const auto* wp = std::get_if<f::Warp>(&filter)) {
    r.v[0] = {float(std::size_t(wp->warp)), c.value(wp->amount, -100, 100, 0.2f),
              c.value(wp->x, -100, 100, 0.5f) * W, c.value(wp->y, -100, 100, 0.5f) * H};
    r.v[1] = {c.value(wp->radius, 0, 100, 0.5f) * H, c.value(wp->frequency, -1e4f, 1e4f, 6),
              c.value(wp->phase, -1e6f, 1e6f, 0), 0};
    if (r.v[0].y != 0) out = one_pass(10, r);
  }
  if (release_input && out != n) release(n);
  return out;
}

std::uint32_t EffectPass::film(CommandList& list, const Stack& c, std::uint32_t below,
                               const eg::LayerKind::Film& layer) {
  const std::uint32_t W = std::max(c.width, 1u), H = std::max(c.height, 1u);
  if (!film_source_ || film_width_ != W || film_height_ != H) {
    film_source_ = {device_, device_->create_texture({.label = "effect film source",
                                                      .width = W,
                                                      .height = H,
                                                      .format = format_,
                                                      .usage = texture_usage::CopyDst |
                                                               texture_usage::TextureBinding})};
    film_width_ = W;
    film_height_ = H;
  }
  const std::uint32_t target = acquire_texture(W, H);
  // The film slots are shared by every effect of a frame: two effects must not write the
  // same slot, so they are counted across the frame.
  if (film_count_ >= kFilmSlots) {
    Fx copy{};
    copy.op.x = 2;
    run_pass(list, PassKind::Filter, Variant::Normal, copy, target, below);
    return target;
  }
  const std::uint32_t slot = film_count_++;
  list.push(cmd::CopyTextureToTexture{texture(below), film_source_.get(), W, H});
  film_pass_->bind_frame(film_source_.get(), W, H, sampler_.get());
  draw_list::ColorLayer item;
  item.film = draw_list::FilmLook{
      float(std::size_t(layer.look)), float(layer.variant), c.value(layer.progress, 0, 1, 0),
      checked(c.seconds, -1e7f, 1e7f, 0), c.value(layer.amount, 0, 1, 0)};
  film_pass_->prepare(slot, item, 0, 0);
  list.push(cmd::BeginRenderPass{"effect", view(target), LoadOp::Clear, {}});
  film_pass_->draw(list, slot, lut_placeholder_);
  list.push(cmd::EndRenderPass{});
  return target;
}

}  // namespace qm_engine::effects
