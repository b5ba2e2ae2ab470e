// The stack walk: each layer placed, drawn, laid through its card in 3D, cut by its track matte
// and filtered, then laid on the stack by hardware blending or the composite shader.

#include <algorithm>
#include <cmath>
#include <compare>
#include <map>
#include <set>
#include <string>

#include "effects/effect_parts.hpp"

namespace qm_engine::effects {

using namespace qm_engine::gpu;

// Builds the forward map (skew, then scale, then rotation, all about the anchor, then the offset)
// and returns its inverse, since a pass asks for each target pixel which layer pixel lands there.
// With w 1920, scale 2 and the rest at their defaults, a is 2, tx is 960 - 1920 = -960, and m0
// becomes {0.5, 0, 480}: target pixel 0 reads layer pixel 480.
std::optional<FlatMap> flat_map(const eg::LayerTransform& t, const ValueScope& scope, float w,
                                float h) {
  auto val = [&](const te::Value& v, float lo, float hi, float fallback) {
    return checked(value_at(v, scope), lo, hi, fallback);
  };
  const float s = val(t.scale, -1000, 1000, 1);
  const double sx = double(val(t.scale_x, -1000, 1000, 1)) * s;
  const double sy = double(val(t.scale_y, -1000, 1000, 1)) * s;
  const double th = double(val(t.rotation, -1e6f, 1e6f, 0)) * kDegrees;
  const double k = std::tan(double(val(t.skew, -89, 89, 0)) * kDegrees);
  const double cx = double(val(t.anchor_x, -100, 100, 0.5f)) * w;
  const double cy = double(val(t.anchor_y, -100, 100, 0.5f)) * h;
  const double ox = double(val(t.x, -100, 100, 0)) * w, oy = double(val(t.y, -100, 100, 0)) * h;
  // a, b, c and d are the rows of rotation times scale times skew, so the determinant below comes
  // to sx times sy, whatever the rotation and skew.
  const double a = sx * std::cos(th), b = k * sx * std::cos(th) - sy * std::sin(th);
  const double c = sx * std::sin(th), d = k * sx * std::sin(th) + sy * std::cos(th);
  const double det = a * d - b * c;
  // A scale of 0 on either axis ends here and the callers then skip the layer. The finite test is
  // needed as well, because a NaN determinant would pass the size comparison and spread through
  // the division.
  if (!std::isfinite(det) || std::abs(det) < 1e-8) return std::nullopt;
  const double tx = ox + cx - (a * cx + b * cy), ty = oy + cy - (c * cx + d * cy);
  FlatMap m;
  // Rounding in the sines and sums leaves tiny remainders, so identity is a tolerance and not an
  // equality. tx and ty are in pixels here, a to d are ratios.
  m.identity = std::abs(a - 1) < 1e-5 && std::abs(b) < 1e-5 && std::abs(c) < 1e-5 &&
               std::abs(d - 1) < 1e-5 && std::abs(tx) < 1e-5 && std::abs(ty) < 1e-5;
  const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  m.m0 = {float(ia), float(ib), float(-(ia * tx + ib * ty)), 0};
  m.m1 = {float(ic), float(id), float(-(ic * tx + id * ty)), 0};
  return m;
}

// Both ends count: of two layers that meet at 0.5, both are drawn at exactly 0.5.
bool in_range(const eg::EffectGraphLayer& layer, float p) {
  return p >= layer.from && p <= layer.to;  // a NaN on either side skips the layer
}

namespace {

// Any blend without a hardware state falls to Normal, so callers test hardware_blend first;
// render_stack does so through `hw`.
Variant hardware_variant(eg::LayerBlend b) {
  return b == eg::LayerBlend::add      ? Variant::Add
         : b == eg::LayerBlend::screen ? Variant::Screen
                                       : Variant::Normal;
}

// These three can be worked out by the GPU's blend unit while drawing onto the stack. The other
// blends must read the stack as a texture and go through the composite shader.
bool hardware_blend(eg::LayerBlend b) {
  return b == eg::LayerBlend::normal || b == eg::LayerBlend::add || b == eg::LayerBlend::screen;
}

// Whether drawing the layer reads nothing of the stack under it: not a film look, adjustment
// or shader layer, and not one that draws a sibling (a matte, a displacement map; a
// displacement by noise draws none).
bool drawn_alone(const eg::EffectGraphLayer& layer) {
  // The matte's sibling is rendered with the stack as its `below` texture and may read it, so the
  // stack has to be cleared by then even if this layer itself would not look at it.
  if (layer.matte) return false;
  if (std::ranges::any_of(layer.filters, [](const eg::LayerFilter& f) {
        const auto* d = std::get_if<eg::filter::Displace>(&f.filter);
        return !f.off && d && d->map != "noise";
      }))
    return false;
  return !std::holds_alternative<eg::LayerKind::Film>(layer.kind) &&
         !std::holds_alternative<eg::LayerKind::Adjust>(layer.kind) &&
         !std::holds_alternative<eg::LayerKind::Shader>(layer.kind);
}

}  // namespace

// Takes one layer from its transform to a texture the stack can lay: placement, content, card,
// matte, filters, in that order. None means there is nothing to lay. When the result is marked
// owned, the caller has to release its texture or adopt it; when not, the texture belongs to
// someone else and must be left alone.
std::optional<LayerResult> EffectPass::render_layer(
    CommandList& list, const Stack& c, const eg::EffectGraphLayer& layer,
    const std::vector<eg::EffectGraphLayer>& siblings, std::uint32_t below) {
  const auto* as_group = std::get_if<eg::LayerKind::Group>(&layer.kind);
  if (as_group && as_group->space == eg::GroupSpace::three_d) {
    // The kids share the group's space; the group's own matte and filters are not used.
    const auto g =
        layer_space::layer_matrix_3d(layer.transform, c.scope, float(c.width), float(c.height));
    if (!g) return std::nullopt;
    Stack kids = c;
    // A nested group's matrix is composed onto the space it sits in. Setting `space` also makes
    // render_stack sort the kids by depth and sends them down the 3D road in place_layer.
    kids.space = c.space ? layer_space::compose_affine_3d(*c.space, *g) : *g;
    return LayerResult{render_stack(list, kids, as_group->layers), true, {}, 0};
  }
  const auto placed = place_layer(c, layer);
  if (!placed) return std::nullopt;
  // Tried first because it saves drawing the content on its own. When it declines, it has taken no
  // texture and recorded no pass, so the ordinary road starts clean.
  if (auto split = filter_through_map(list, c, layer, *placed, siblings, below)) return split;
  const bool has_filters =
      std::ranges::any_of(layer.filters, [](const eg::LayerFilter& f) { return !f.off; });
  auto res = draw_content(list, c, layer, *placed, below, has_filters);
  if (!res) return std::nullopt;
  // The card comes before the matte and the filters, so those work on the picture as it lies in
  // the frame and not on the untransformed layer.
  if (placed->card) res = lay_card(list, c, *placed->card, *res);
  // take_matte only notes the matte in the result. Without filters the cut is left to the pass
  // that lays the layer on the stack, which saves a pass.
  if (layer.matte && !take_matte(list, c, layer, siblings, below, *res)) return std::nullopt;
  if (!has_filters) return res;
  return cut_and_filter(list, c, layer, siblings, below, *res);
}

std::optional<EffectPass::Placement> EffectPass::place_layer(const Stack& c,
                                                             const eg::EffectGraphLayer& layer) {
  const float W = float(c.width), H = float(c.height);
  // The flat road needs both: no 3D space around the layer and no 3D in its own transform. Inside
  // a three_d group even a plainly placed layer is projected.
  if (!c.space && !layer_space::takes_3d_path(layer.transform)) {
    auto map = flat_map(layer.transform, c.scope, W, H);
    if (!map) return std::nullopt;
    return Placement{*map, std::nullopt};
  }
  auto m = layer_space::layer_matrix_3d(layer.transform, c.scope, W, H);
  if (!m) return std::nullopt;
  if (c.space) m = layer_space::compose_affine_3d(*c.space, *m);
  const auto seen = layer_space::project_plane(*m, W, H, c.perspective);
  if (!seen) return std::nullopt;
  if (seen->turned_away && layer.backface == eg::Backface::hide) return std::nullopt;
  // The flat map stays the identity in 3D: the content is drawn untransformed and the card then
  // moves it. Film and adjustment layers get no card, so the projection decides whether they show
  // but does not move them.
  Placement out{FlatMap{}, std::nullopt};
  if (!std::holds_alternative<eg::LayerKind::Film>(layer.kind) &&
      !std::holds_alternative<eg::LayerKind::Adjust>(layer.kind))
    out.card = seen->inverse;
  return out;
}

// Folds the layer's transform and its leading chroma split, noise displacement, or split followed
// by displacement into one filter pass that reads the source picture through the map. The filters
// it did not take are applied to that pass's output.
std::optional<LayerResult> EffectPass::filter_through_map(
    CommandList& list, const Stack& c, const eg::EffectGraphLayer& layer, const Placement& placed,
    const std::vector<eg::EffectGraphLayer>& siblings, std::uint32_t below) {
  // The result carries no matte, so a matted layer is refused here, as are layers on a card,
  // unmoved ones and kinds other than clip and media.
  if (placed.card || placed.map.identity || layer.matte ||
      !(std::holds_alternative<eg::LayerKind::Clip>(layer.kind) ||
        std::holds_alternative<eg::LayerKind::Media>(layer.kind)))
    return std::nullopt;
  // The split's shift and the displacement's record, each when it moves something.
  const auto split_of = [&](const eg::Filter& f) -> std::optional<Vec4> {
    const auto* split = std::get_if<eg::filter::Chroma>(&f);
    if (!split) return std::nullopt;
    const float a = c.value(split->amount, -8000, 8000, 0) * c.k();
    const float turn = c.value(split->angle, -1e6f, 1e6f, 0) * kDegrees;
    // The shift is in frame pixels and w says whether it moves anything. On a 3840 x 2160 frame k
    // is 2, so an amount of 10 at angle 0 gives {20, 0, 0, 1}.
    return Vec4{a * std::cos(turn), a * std::sin(turn), 0, a != 0 ? 1.0f : 0.0f};
  };
  const auto displace_of = [&](const eg::Filter& f) -> std::optional<Vec4> {
    const auto* d = std::get_if<eg::filter::Displace>(&f);
    if (!d || d->map != "noise") return std::nullopt;
    // The scale is held to at least one frame pixel. `drawing` reads y, the amount, to tell
    // whether the displacement moves anything.
    return Vec4{0, c.value(d->amount, -8000, 8000, 24) * c.k(),
                std::max(c.value(d->scale, 0, 1e6f, 160) * c.k(), 1.0f),
                c.value(d->evolution, -1e6f, 1e6f, 0)};
  };
  // The filters that draw: those off, and splits and displacements that move nothing, don't.
  const auto drawing = [&](auto at) {
    for (; at != layer.filters.end(); ++at) {
      if (at->off) continue;
      if (const auto s = split_of(at->filter); s && s->w == 0) continue;
      if (const auto d = displace_of(at->filter); d && d->y == 0) continue;
      break;
    }
    return at;
  };
  // Whether the moved picture covers every pixel of the frame: a displacement reads the picture
  // where it falls, once, as the road through the drawn layer reads it between that layer's
  // pixels, which part only a little at sharp edges; the picture's own edge stays for the road.
  const auto covers = [&] {
    // The map is affine, so if the centres of the four corner pixels land inside the picture, all
    // pixels between them do too. At scale 2 on a width of 1920 they read x from 480.25 to 1439.75
    // and pass; at scale 0.5 the first reads -959 and fails. The negated test also refuses NaN.
    const float w = float(c.width), h = float(c.height);
    for (const float x : {0.5f, w - 0.5f})
      for (const float y : {0.5f, h - 0.5f}) {
        const Vec4 &m0 = placed.map.m0, &m1 = placed.map.m1;
        const float lx = m0.x * x + m0.y * y + m0.z, ly = m1.x * x + m1.y * y + m1.z;
        if (!(lx >= 0 && lx <= w && ly >= 0 && ly <= h)) return false;
      }
    return true;
  };
  auto at = drawing(layer.filters.begin());
  std::optional<Vec4> split, displace;
  // After a split, `at` moves on to the next filter that draws, so that a displacement directly
  // behind it can join the same pass.
  if (at != layer.filters.end() && (split = split_of(at->filter))) at = drawing(at + 1);
  // displace_of may have filled `displace` before covers() said no. The reset undoes that, and
  // `at` still points at the displacement, which is then drawn with the remaining filters.
  if (at != layer.filters.end() && (displace = displace_of(at->filter)) && covers())
    ++at;
  else
    displace.reset();
  if (!split && !displace) return std::nullopt;
  const auto picture = c.inputs.layer_texture(layer);
  if (!picture) return std::nullopt;
  Fx r{};
  r.m0 = placed.map.m0;
  r.m1 = placed.map.m1;
  std::string defines;
  if (displace) {
    r.op.x = 9;
    r.v[0] = *displace;
    r.v[1].x = 7;
    if (split) r.v[2] = {split->x, split->y, 0, 0};
    defines = split ? "#define QM_KIND 9\n#define QM_MAPPED\n#define QM_SPLIT\n"
                    : "#define QM_KIND 9\n#define QM_MAPPED\n";
  } else {
    r.op.x = 13;
    r.v[0] = {split->x, split->y, 0, 0};
    defines = "#define QM_KIND 13\n#define QM_MAPPED\n";
  }
  // An empty pipeline means this variant did not build. Returning before a target is acquired
  // leaves the ordinary road open.
  const RenderPipeline pipe = entry_pipeline("filter_fs", defines);
  if (!pipe) return std::nullopt;
  const std::uint32_t out = acquire_texture(c.width, c.height);
  record_pass(list, pipe, false, r, out, picture, std::nullopt, std::nullopt);
  bool owned = true;
  const std::vector<eg::LayerFilter> rest(at, layer.filters.end());
  const std::uint32_t filtered = apply_filters(list, c, out, owned, rest, &siblings, below);
  return LayerResult{filtered, true, {}, 0};
}

// Draws the flat picture into a new frame-sized texture through the card's inverse projection,
// whose nine numbers go in row by row. It takes over `drawn` and returns a result without a matte,
// so it has to run before take_matte.
LayerResult EffectPass::lay_card(CommandList& list, const Stack& c, const std::array<double, 9>& h,
                                 const LayerResult& drawn) {
  Fx r{};
  r.op = {1, 0, 0, 0};
  r.m0 = {float(h[0]), float(h[1]), float(h[2]), 0};
  r.m1 = {float(h[3]), float(h[4]), float(h[5]), 0};
  r.m2 = {float(h[6]), float(h[7]), float(h[8]), 1};
  const std::uint32_t out = acquire_texture(c.width, c.height);
  run_pass(list, PassKind::Content, Variant::Normal, r, out, drawn.texture);
  if (drawn.owned) release(drawn.texture);
  return LayerResult{out, true, {}, 0};
}

bool EffectPass::take_matte(CommandList& list, const Stack& c, const eg::EffectGraphLayer& layer,
                            const std::vector<eg::EffectGraphLayer>& siblings, std::uint32_t below,
                            LayerResult& res) {
  // The track matte: a sibling drawn once per walk and cut to one texture.
  const auto it = std::ranges::find_if(
      siblings, [&](const eg::EffectGraphLayer& s) { return s.id == layer.matte->layer; });
  // A matte naming no sibling drops the whole layer, and the texture is released here because the
  // caller returns nothing. A sibling that exists but is hidden or out of range is different: it
  // leaves an empty matte and the layer goes on.
  if (it == siblings.end()) {
    if (res.owned) release(res.texture);
    return false;
  }
  std::optional<std::uint32_t> matte;
  // The cache belongs to the current render_stack walk, which releases its textures at the end.
  // Layers sharing a matte share one texture, so users of `res.matte` must not release it.
  if (const auto cached = mattes_->find(it->id); cached != mattes_->end()) {
    matte = cached->second;
  } else if (!it->hidden && in_range(*it, c.scope.progress)) {
    if (auto drawn = render_layer(list, c, *it, siblings, below)) {
      matte = resolve_layer(list, *drawn);
      mattes_->emplace(it->id, *matte);
    }
  }
  res.matte = matte;  // none reads as the blank texture: an empty matte
  // Adding 1 keeps 0 free to mean that no matte is set, which the later steps test for.
  res.matte_mode = std::uint32_t(layer.matte->mode) + 1;
  return true;
}

// The matte is cut into the picture before the filters run, so a blur, for one, softens the cut
// edge too. The result's matte mode is then 0, which keeps the blend pass from cutting a second
// time.
LayerResult EffectPass::cut_and_filter(CommandList& list, const Stack& c,
                                       const eg::EffectGraphLayer& layer,
                                       const std::vector<eg::EffectGraphLayer>& siblings,
                                       std::uint32_t below, const LayerResult& res) {
  std::uint32_t picture = res.texture;
  bool owned = res.owned;
  if (res.matte_mode != 0) {
    Fx cut{};
    cut.op.x = 15;
    cut.v[0].x = float(res.matte_mode);
    const std::uint32_t out = acquire_texture(c.width, c.height);
    run_pass(list, PassKind::Filter, Variant::Normal, cut, out, picture, res.matte);
    if (owned) release(picture);
    picture = out;
    owned = true;
  }
  picture = apply_filters(list, c, picture, owned, layer.filters, &siblings, below);
  return LayerResult{picture, owned, {}, 0};
}

// Gives a texture that the matte cache may keep and later release. An owned, uncut one is passed
// on as it is; a borrowed one is copied first, since releasing it would take it from its owner,
// and a pending matte is cut on the way.
std::uint32_t EffectPass::resolve_layer(CommandList& list, const LayerResult& r) {
  if (r.owned && r.matte_mode == 0) return r.texture;
  const std::uint32_t out = acquire_texture(frame_width_, frame_height_);
  Fx pass{};
  if (r.matte_mode != 0) {
    pass.op.x = 15;
    pass.v[0].x = float(r.matte_mode);
  } else {
    pass.op.x = 2;
  }
  run_pass(list, PassKind::Filter, Variant::Normal, pass, out, r.texture, r.matte);
  if (r.owned) release(r.texture);
  return out;
}

// Draws the layers in order onto a texture that the caller then owns. `s` is the stack so far and
// may be swapped for another texture at any step, so code in the loop must use it afresh and
// release the one it replaces.
std::uint32_t EffectPass::render_stack(CommandList& list, const Stack& c,
                                       const std::vector<eg::EffectGraphLayer>& layers) {
  std::uint32_t s = acquire_texture(c.width, c.height);
  // The stack is cleared only once something reads or draws onto it, and while nothing is
  // drawn on it a layer laid plainly over it becomes the stack itself.
  bool cleared = false, bare = true;
  auto make_ready = [&] {
    if (!cleared) clear_texture(list, s);
    cleared = true;
  };
  // A layer named by a sibling's matte is not drawn for itself, even while the layer that names it
  // is hidden or out of range.
  std::set<std::string> matte_sources;
  for (const auto& l : layers)
    if (l.matte) matte_sources.insert(l.matte->layer);
  std::map<std::string, std::uint32_t> cache;
  // Each walk has its own matte cache, because ids are looked up among the siblings of one list.
  // The outer walk's cache is put back at the end.
  auto* outer = mattes_;
  mattes_ = &cache;
  const float p = c.scope.progress;
  // In a 3D context the layers are drawn back to front, ties in list order.
  std::vector<const eg::EffectGraphLayer*> order;
  if (c.space) {
    auto depths =
        layer_space::layer_depths(layers, c.scope, double(c.width), double(c.height), *c.space);
    // strong_order gives a total order even with NaN depths, where a plain comparison would break
    // the sort's rules.
    std::ranges::stable_sort(depths, [](const auto& a, const auto& b) {
      return std::strong_order(a.first, b.first) == std::strong_ordering::greater;
    });
    for (const auto& d : depths) order.push_back(d.second);
  } else {
    for (const auto& l : layers) order.push_back(&l);
  }
  for (const eg::EffectGraphLayer* each : order) {
    const auto& layer = *each;
    if (layer.hidden || !in_range(layer, p) || matte_sources.contains(layer.id)) continue;
    const float a = c.value(layer.opacity, 0, 1, 0);
    // At zero opacity only stencil_alpha goes on. `hw` is then false, so it ends in the composite
    // shader.
    if (a <= 0 && layer.blend != eg::LayerBlend::stencil_alpha) continue;
    const bool hw = a > 0 && hardware_blend(layer.blend);
    const bool filtered =
        std::ranges::any_of(layer.filters, [](const eg::LayerFilter& f) { return !f.off; });
    const bool clip = std::holds_alternative<eg::LayerKind::Clip>(layer.kind);
    const bool solid = std::holds_alternative<eg::LayerKind::Solid>(layer.kind);
    // The short road: an unfiltered, unmatted flat clip or solid with a hardware blend is drawn
    // straight onto the stack, with no texture of its own and no second pass to lay it.
    if (hw && !filtered && !layer.matte && (clip || solid) && !c.space &&
        !layer_space::takes_3d_path(layer.transform)) {
      const auto map = flat_map(layer.transform, c.scope, float(c.width), float(c.height));
      if (!map) continue;
      Fx r{};
      std::optional<std::uint32_t> picture;
      if (clip) {
        picture = c.inputs.layer_texture(layer);
        if (!picture) continue;
        // A whole, unmoved picture laid first is the stack as it is: copied, not drawn.
        if (!cleared && map->identity && a >= 1 && layer.blend == eg::LayerBlend::normal &&
            *picture < pool_.size() && pool_[*picture].width == c.width &&
            pool_[*picture].height == c.height) {
          list.push(cmd::CopyTextureToTexture{texture(*picture), texture(s), c.width, c.height});
          cleared = true;
          bare = false;
          continue;
        }
        // The record holds the opacity as what is missing from 1, so a = 0.25 is stored as 0.75,
        // and a zero, as in lay_card's record, means fully opaque.
        r.op = {1, 0, 1 - a, 0};
      } else {
        const auto col = color_at(std::get<eg::LayerKind::Solid>(layer.kind).color, p);
        r.op = {2, 0, 1 - a, 0};
        r.v[0] = {col[0], col[1], col[2], 1};
      }
      r.m0 = map->m0;
      r.m1 = map->m1;
      // Laid over nothing, the layer's own pass clears the stack.
      record_pass(list, kind_pipeline("content_fs", int(r.op.x), hardware_variant(layer.blend)),
                  cleared, r, s, picture, std::nullopt, std::nullopt);
      cleared = true;
      bare = false;
      continue;
    }
    // Layers that read the stack under them, or draw a sibling that may.
    if (!drawn_alone(layer)) make_ready();
    // A shader layer laid normally lays itself over the stack in its own pass.
    if (const auto* shader = std::get_if<eg::LayerKind::Shader>(&layer.kind);
        shader && hw && layer.blend == eg::LayerBlend::normal && !filtered && !layer.matte &&
        !c.space && !layer_space::takes_3d_path(layer.transform) &&
        flat_map(layer.transform, c.scope, float(c.width), float(c.height))) {
      // user_shader returns a new texture with the stack already under the shader's picture, so it
      // replaces `s`. If it gives none, the stack stays as it was and the layer is skipped.
      if (const auto drawn = user_shader(list, c, s, *shader, a)) {
        release(s);
        s = *drawn;
        bare = false;
      }
      continue;
    }
    if (std::holds_alternative<eg::LayerKind::Adjust>(layer.kind) &&
        layer.blend == eg::LayerBlend::normal && a >= 0.999f && !layer.matte) {
      make_ready();
      // A whole, normally laid adjustment needs no blending: its filters run on the stack itself
      // and their output becomes the stack. At a lower opacity it takes the general road below.
      bool owned = true;
      s = apply_filters(list, c, s, owned, layer.filters, &layers, s);
      bare = false;
      continue;
    }
    const auto r = render_layer(list, c, layer, layers, s);
    if (!r) continue;
    // Laid over nothing at full opacity, the layer's texture already is the result, so it is
    // adopted and the unused stack texture goes back to the pool. This needs an owned texture of
    // the stack's size with no matte still to cut.
    if (bare && r->owned && r->matte_mode == 0 && layer.blend == eg::LayerBlend::normal &&
        a >= 0.999f && pool_[r->texture].width == c.width && pool_[r->texture].height == c.height) {
      release(s);
      s = r->texture;
      cleared = true;
      bare = false;
      continue;
    }
    make_ready();
    bare = false;
    if (hw) {
      Fx b{};
      // The two records differ in order: the blit reads matte mode then opacity, the composite
      // reads blend, opacity, then matte mode.
      b.v[0] = {float(r->matte_mode), a, 0, 0};
      run_pass(list, PassKind::Blit, hardware_variant(layer.blend), b, s, r->texture, r->matte);
    } else {
      // The composite shader reads the stack, and a texture cannot be read and drawn to in one
      // pass, so the result goes to a new one that takes its place.
      const std::uint32_t next = acquire_texture(c.width, c.height);
      Fx b{};
      b.v[0] = {float(std::size_t(layer.blend)), a, float(r->matte_mode), 0};
      run_pass(list, PassKind::Composite, Variant::Normal, b, next, s, r->texture, r->matte);
      release(s);
      s = next;
    }
    if (r->owned) release(r->texture);
  }
  // Pool textures come with old pixels in them, so a stack on which nothing was drawn still has to
  // be cleared before it is handed back.
  make_ready();
  // The mattes are released only now, since any layer of the walk may have shared them.
  for (const auto& [id, t] : cache) release(t);
  mattes_ = outer;
  return s;
}

namespace {

// A layer shown across the whole run, unmoved, drawn by itself and laid normally.
bool plain_layer(const eg::EffectGraphLayer& l, const ValueScope& scope, float w, float h) {
  const auto map = flat_map(l.transform, scope, w, h);
  return !l.hidden && l.from <= 0 && l.to >= 1 && l.blend == eg::LayerBlend::normal && !l.matte &&
         std::ranges::all_of(l.filters, [](const eg::LayerFilter& f) { return f.off; }) && map &&
         map->identity && !layer_space::takes_3d_path(l.transform);
}

// A number read from its keys alone: no cycle, control or bound measure drives it.
bool keyed_only(const te::Value& v) { return !v.cycle && !v.control && !v.bind; }

}  // namespace

// Recognises an effect that merely lays a solid colour over its own clip and returns it as one
// filled quad to draw over that picture. Anything that could look different gives none.
std::optional<draw_list::Shape> colour_wash(const draw_list::EffectLayer& pass, std::uint32_t width,
                                            std::uint32_t height) {
  using Tag = draw_list::EffectInput::Tag;
  const auto* effect = pass.effect.get();
  // With no_fade_picture a partly opaque pass does not fade from the picture, so the quad's alpha
  // could not stand for it.
  if (!effect || pass.reads_frame || pass.a.tag == Tag::None || pass.b.tag != Tag::None ||
      pass.cover || !pass.layer_inputs.empty() || effect->stack.size() != 2 ||
      effect->kind != qm_core::model::clip_effect::EffectKind::clip || !effect->clip ||
      effect->clip->bounds != qm_core::model::clip_effect::EffectBounds::canvas ||
      !(pass.opacity >= 0 && pass.opacity <= 1) || (pass.no_fade_picture && pass.opacity < 1))
    return std::nullopt;
  const ValueScope scope{pass.progress, effect};
  const float w = float(width), h = float(height);
  const eg::EffectGraphLayer &picture = effect->stack[0], &wash = effect->stack[1];
  const auto* clip = std::get_if<eg::LayerKind::Clip>(&picture.kind);
  const auto* solid = std::get_if<eg::LayerKind::Solid>(&wash.kind);
  // The picture has to be fully opaque at all times, hence no keys, cycle, control or bind. The
  // wash's opacity may have keys, which are read at this progress.
  if (!clip || clip->clip != te::EffectClip::self || clip->time.offset != 0 || clip->time.hold ||
      !solid || !plain_layer(picture, scope, w, h) || !keyed_only(picture.opacity) ||
      !picture.opacity.keys.empty() || picture.opacity.value < 1 ||
      !plain_layer(wash, scope, w, h) || !keyed_only(wash.opacity))
    return std::nullopt;
  // A wash at 0.5 in a pass at 0.4 gives a quad alpha of 0.2, the same as fading 0.4 of the way
  // from the picture to a half-covered one.
  const float a = checked(keyed_value(wash.opacity, pass.progress), 0, 1, 0);
  const auto colour = color_at(solid->color, pass.progress);
  draw_list::Shape quad;
  quad.rect = {0, 0, w, h};
  // Over the picture at a partial opacity the pass fades from the picture: the colour's share
  // is its own times the pass's.
  quad.fill = {colour[0], colour[1], colour[2], a * pass.opacity};
  quad.extra = {0, 0, 1, 1};
  return quad;
}

}  // namespace qm_engine::effects
