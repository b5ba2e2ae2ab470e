// A layer's content by kind: pictures, solids, gradients, edges, noise, shapes and drawn paths,
// paint, particles, shader layers and flat groups, each through the layer's flat map.

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "effects/effect_parts.hpp"
#include "qm/core/model/hex_colour.hpp"
#include "qm/engine/sprite/path_sprite.hpp"
#include "qm/engine/wgsl/shader_layer.hpp"

namespace qm_engine::effects {

using namespace qm_engine::gpu;

namespace {

// How much a flat layer transform enlarges the layer: the longer of the forward map's two
// columns, worked out from the inverse rows the map keeps.
float stretch_of(const FlatMap& m) {
  // The forward matrix is the inverse one with its diagonal swapped, its other two signs turned
  // and everything divided by the determinant; lengths do not need the signs. A layer drawn at
  // double size keeps 0.5, 0 and 0, 0.5: the determinant is 0.25 and the result 0.5 / 0.25 = 2.
  const double ia = m.m0.x, ib = m.m0.y, ic = m.m1.x, id = m.m1.y;
  const double det = std::abs(ia * id - ib * ic);
  // Written as "not greater" so that a NaN determinant also leaves here; a flattened layer counts
  // as not enlarged.
  if (!(det > 1e-12)) return 1.0f;
  return float(std::max(std::hypot(id, ic), std::hypot(ib, ia)) / det);
}

// The forward rows (layer pixel to target pixel) of a flat map, which keeps the inverse.
std::pair<Vec4, Vec4> forward_rows(const FlatMap& m) {
  // Inverts the 2 by 2 part and carries the shift through it. With 0.5 on the diagonal and a shift
  // of 10 in x, the forward row is 2, 0, -20.
  const double a = m.m0.x, b = m.m0.y, tx = m.m0.z, c = m.m1.x, d = m.m1.y, ty = m.m1.z;
  const double det = a * d - b * c;
  // A map that cannot be inverted gives the identity, so callers get finite rows.
  if (!(std::abs(det) > 1e-12)) return {{1, 0, 0, 0}, {0, 1, 0, 0}};
  const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  return {{float(ia), float(ib), float(-(ia * tx + ib * ty)), 0},
          {float(ic), float(id), float(-(ic * tx + id * ty)), 0}};
}

}  // namespace

// Draws the pen path on the CPU into two masks, one for the fill and one for the outline, and
// packs them into one uploaded picture that draw_pen colours. Colour plays no part here, and the
// path is trimmed before either mask is made.
std::optional<std::uint32_t> EffectPass::pen_coverage(const Stack& c,
                                                      const eg::LayerKind::Shape& shape, float trim,
                                                      float outline_width, bool fill) {
  // The texels below are written as four bytes each, so a format of another size gets no picture
  // and draw_pen then gives no layer.
  if (bytes_per_texel(format_) != 4) return std::nullopt;
  const float W = float(c.width), H = float(c.height);
  // The longer side is held to 1024 and nothing is enlarged: 1920 by 1080 is drawn at 1024 by 576.
  // Each side keeps at least one pixel.
  const float s = std::min(1024.0f / std::max(W, H), 1.0f);
  const auto rw = std::uint32_t(std::max(std::lround(W * s), 1L));
  const auto rh = std::uint32_t(std::max(std::lround(H * s), 1L));
  // Flattened: sixteen points along each cubic segment, in raster pixels.
  std::vector<std::array<double, 2>> line;
  const auto& pts = shape.path;
  // Path points are shares of the canvas, so they are scaled by the raster's two sides; the
  // handles in p1 and p2 are offsets from their own point.
  auto at = [&](const eg::EffectPathPoint& p) {
    return std::array<double, 2>{p.x * double(rw), p.y * double(rh)};
  };
  if (pts.size() >= 2) {
    line.push_back(at(pts[0]));
    // A closed path has one more segment, from the last point back to the first: four points make
    // four segments, or three when open. The modulo below wraps for that one.
    const std::size_t segments = shape.closed ? pts.size() : pts.size() - 1;
    for (std::size_t i = 0; i < segments; ++i) {
      const auto& a = pts[i];
      const auto& b = pts[(i + 1) % pts.size()];
      const std::array<double, 2> p0 = at(a), p3 = at(b);
      const std::array<double, 2> p1{(a.x + a.out_x) * double(rw), (a.y + a.out_y) * double(rh)};
      const std::array<double, 2> p2{(b.x + b.in_x) * double(rw), (b.y + b.in_y) * double(rh)};
      // Starts at 1, since the point at t = 0 is already the end of the line so far. Four points
      // closed give 1 + 64 points.
      for (int k = 1; k <= 16; ++k) {
        const double t = k / 16.0, u = 1 - t;
        line.push_back(
            {u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0],
             u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] +
                 t * t * t * p3[1]});
      }
    }
  }
  // Trimmed to its first share of the length, the last piece cut at the exact point.
  if (trim < 0.999f && line.size() >= 2) {
    double total = 0;
    for (std::size_t i = 1; i < line.size(); ++i)
      total += std::hypot(line[i][0] - line[i - 1][0], line[i][1] - line[i - 1][1]);
    // The length still to be used up. At a trim of 0 the loop does not run and a single point is
    // left, too few for a fill or an outline.
    double keep = std::max(trim, 0.0f) * total;
    std::vector<std::array<double, 2>> cut{line[0]};
    for (std::size_t i = 1; i < line.size() && keep > 0; ++i) {
      const double len = std::hypot(line[i][0] - line[i - 1][0], line[i][1] - line[i - 1][1]);
      if (len <= keep) {
        cut.push_back(line[i]);
        keep -= len;
      } else {
        // Here len is greater than keep, which is above 0, so the division is sound. With 3 left
        // of a piece 12 long, the cut falls a quarter of the way along.
        const double f = keep / len;
        cut.push_back({line[i - 1][0] + (line[i][0] - line[i - 1][0]) * f,
                       line[i - 1][1] + (line[i][1] - line[i - 1][1]) * f});
        keep = 0;
      }
    }
    line = std::move(cut);
  }
  // Writes the points as SVG path text, a move and then lines. fmt's plain format puts a dot in
  // decimals whatever the locale.
  auto path_text = [](const std::vector<std::array<double, 2>>& l) {
    std::string out;
    for (std::size_t i = 0; i < l.size(); ++i)
      out += fmt::format("{} {} {} ", i == 0 ? 'M' : 'L', l[i][0], l[i][1]);
    return out;
  };
  std::string contours;
  // The further contours are joined by straight lines, closed, and not shortened by the trim.
  for (const auto& contour : shape.contours) {
    for (std::size_t i = 0; i < contour.size(); ++i) {
      const auto p = at(contour[i]);
      contours += fmt::format("{} {} {} ", i == 0 ? 'M' : 'L', p[0], p[1]);
    }
    if (!contour.empty()) contours += "Z ";
  }
  const std::string open = path_text(line);
  const std::string closed = open + "Z " + contours;
  sprite::PathSprite sp;
  sp.width = rw;
  sp.height = rh;
  sp.box_size = {float(rw), float(rh)};
  sp.stroke_align = sprite::StrokeAlign::Inside;  // no padding: the raster is the canvas
  // Both masks start empty, so one that is not drawn below counts as no coverage.
  std::vector<std::uint8_t> fills(std::size_t(rw) * rh, 0), outlines(std::size_t(rw) * rh, 0);
  // Three points are the fewest that enclose an area. A trimmed line is closed by the Z in
  // `closed`, so its fill is cut off by a straight edge.
  if (fill && line.size() >= 3) {
    sp.path_data = closed;
    if (!contours.empty()) sp.stroke_outline = closed;  // filled even-odd
    fills = sprite::rasterize_path_mask(sprite::path_drawing(sp), !contours.empty());
    // The same sprite is used again for the outline, which must not carry the fill's shape over.
    sp.stroke_outline.reset();
  }
  if (outline_width > 0 && line.size() >= 2) {
    // Once trimmed, a closed path is stroked as an open line, or the Z would draw a straight
    // stroke back to its start; the further contours are then left out too.
    sp.path_data = shape.closed && trim >= 0.999f ? closed : open;
    // Scaled down with the raster but kept from vanishing: a width of 0.6 at s = 0.5 would be 0.3,
    // is raised to 0.5 and stored as 0.25.
    sp.stroke_width = std::max(outline_width * s, 0.5f) / 2;  // drawn both sides of the inside edge
    sp.stroke_join = sprite::StrokeJoin::Round;
    sp.stroke_cap = sprite::StrokeCap::Round;
    outlines = sprite::rasterize_path_mask(sprite::path_drawing(sp), true);
  }
  std::vector<std::byte> texels(std::size_t(rw) * rh * 4);
  for (std::size_t i = 0; i < std::size_t(rw) * rh; ++i) {
    // A mask shorter than the raster reads as 0 past its end instead of out of bounds.
    const auto f = i < fills.size() ? fills[i] : 0, o = i < outlines.size() ? outlines[i] : 0;
    texels[i * 4] = std::byte(f);
    texels[i * 4 + 1] = std::byte(o);
    // The fill is in the first and third bytes, so it reads the same whether the format puts red
    // or blue first. The outline has the second byte.
    texels[i * 4 + 2] = std::byte(f);
    texels[i * 4 + 3] = std::byte(255);
  }
  // Written by the queue before the frame's commands run, so it is not handed out again
  // this frame (the end of the frame frees it).
  const std::uint32_t picture = acquire_texture(rw, rh);
  device_->write_texture(texture(picture), texels, rw * 4, rw, rh);
  return picture;
}

// Runs a layer's own shader over the canvas and returns the picture it drew, or nothing when the
// shader does not build. With `over` set it may also take in the filter run just recorded for
// `below`, replacing that pass with its own.
std::optional<std::uint32_t> EffectPass::user_shader(CommandList& list, const Stack& c,
                                                     std::uint32_t below,
                                                     const eg::LayerKind::Shader& layer,
                                                     std::optional<float> over) {
  std::vector<std::string> names;
  names.reserve(layer.params.size());
  for (const auto& p : layer.params) names.push_back(p.name);
  auto built_for = [&](const std::string& under) {
    // The key covers the code, the parameter names and the run's code, so layers alike in these
    // share a pipeline. The zero character marks where the layer's code ends and the run's begins.
    const std::uint64_t key =
        shader_layer::shader_key(under.empty() ? layer.code : layer.code + '\0' + under, names);
    auto it = user_shaders_.find(key);
    if (it == user_shaders_.end()) {
      auto built = shader_layer::build_pipeline(*device_, layout_.get(), format_, layer.code, names,
                                                std::nullopt, under);
      if (built) {
        pipelines_.emplace_back(device_, *built);
        user_codes_[built->id] = {layer.code, names, under};
      }
      // A failed build is stored as well, so broken code is not compiled again at every draw.
      it = user_shaders_.emplace(key, std::move(built)).first;
    }
    return it;
  };
  // Laid over a run of per-pixel filters that was the last pass, drawn onto `below` alone, a
  // layer that reads the stack at most once a pixel works the run out where it reads it: the
  // run's pass goes, and with it a full-size picture drawn and read back.
  std::optional<RunRead> run;
  auto it = user_shaders_.end();
  // The run's pass must end exactly where the list ends: the erase below removes everything from
  // its start on, and would take later commands with it.
  if (over && last_ && last_->run && last_->target == below && last_->end == list.commands.size() &&
      shader_layer::reads_under_once(layer.code)) {
    // Built before anything is erased, because a failure falls back on reading `below`, which
    // needs the run's pass still in the list.
    it = built_for(under_code(records_[last_->run->record]));
    if (it->second) {
      run = last_->run;
      // From here on `below` is not drawn by that pass, so what the run reads has to come from its
      // own pictures.
      list.commands.erase(list.commands.begin() + std::ptrdiff_t(last_->begin),
                          list.commands.end());
      // Its begin and end point at commands that are gone now. `run` is a copy, so it outlives the
      // reset.
      last_.reset();
    }
  }
  // Otherwise (or should that not build) it reads the stack drawn below it.
  if (!run) it = built_for({});
  if (!it->second) return std::nullopt;  // the scene names the error; the layer shows nothing
  // Values go in the order of the parameters, and those past kMaxUploadedParams are not sent.
  std::vector<float> values;
  for (std::size_t k = 0; k < layer.params.size() && k < shader_layer::kMaxUploadedParams; ++k)
    values.push_back(c.value(layer.params[k].value, -1e6f, 1e6f, 0));
  const auto words =
      shader_layer::user_record(float(c.width), float(c.height), progress_, c.seconds, values);
  // The words are reinterpreted as an Fx bit by bit, so that the shader goes through the same
  // record_pass as the built-in passes; that needs equal sizes.
  static_assert(sizeof(words.words) == sizeof(Fx));
  Fx record = std::bit_cast<Fx>(words.words);
  // An `over` of 0.75 puts 0.25 in op.z, and op.w marks that it was given. Without it both keep
  // what user_record wrote.
  if (over) {
    record.op.z = 1 - *over;
    record.op.w = 1;
  }
  // The run's pictures, released once its pass was recorded, are read by this pass now: they
  // are held while its target is taken so that it is none of them.
  std::vector<std::uint32_t> held;
  if (run)
    for (const auto t : {run->t0, run->t1})
      if (t && *t < pool_.size() && !pool_[*t].in_use) {
        // Pictures already in use have another holder and are left alone, or the release below
        // would free them too early. Should t0 and t1 be the same, the second finds it in use and
        // it is held once.
        pool_[*t].in_use = true;
        held.push_back(*t);
      }
  const std::uint32_t target = acquire_texture(c.width, c.height);
  // Can be given back as soon as the target is chosen: a pass that takes them later is also
  // recorded later, after this one has read them.
  for (const auto t : held) release(t);
  record_pass(list, *it->second, false, record, target, c.inputs.a, c.inputs.b, below,
              run ? &*run : nullptr);
  return target;
}

// The mask box centred on the canvas and covering it, then the reveal mask's code (its kind,
// plus 16 unless flipped: the edge shows where the mask hides), amount, angle and feather; an
// edge with a film look cuts as that look's transition does.
Fx EffectPass::edge_params(const Stack& c, const eg::LayerKind::Edge& edge) {
  Fx r{};
  const float W = float(c.width), H = float(c.height);
  // Centre and half size: 1920 by 1080 gives 960, 540, 960, 540.
  r.v[0] = {W / 2, H / 2, W / 2, H / 2};
  const float flip = edge.flip ? 0.0f : 16.0f;
  const float amount = c.value(edge.amount, -1e6f, 1e6f, 0);
  // A look uses code 15 and puts its number and variant in the places that angle and feather take
  // otherwise; variants above 3 count as 3.
  if (edge.look) {
    r.v[1] = {15 + flip, amount, float(std::size_t(*edge.look)),
              float(std::min<std::uint8_t>(edge.variant, 3))};
  } else {
    const auto shape = std::size_t(edge.shape);
    // Shapes 0 to 4 become kinds 1 to 5 and later ones start at 7, leaving 6 out. Shape 5 not
    // flipped is therefore 7 + 16 = 23.
    const float kind = float(shape < 5 ? shape + 1 : shape + 2);
    // The feather is scaled to canvas pixels and kept at one or more, so the edge does not get a
    // ramp of no width.
    r.v[1] = {kind + flip, amount, c.value(edge.angle, -1e6f, 1e6f, 0) * kDegrees,
              std::max(c.k() * c.value(edge.feather, -1e6f, 1e6f, 1), 1.0f)};
  }
  return r;
}

// Draws one content kind into a new picture that the caller has to release. op, m0 and m1 of
// `base` are overwritten, so a caller's parameters belong in v.
std::uint32_t EffectPass::content_pass(CommandList& list, const Placement& placed, float kind,
                                       std::uint32_t w, std::uint32_t h, const Fx& base,
                                       std::optional<std::uint32_t> picture) {
  Fx r = base;
  r.op = {kind, 0, 0, 0};
  r.m0 = placed.map.m0;
  r.m1 = placed.map.m1;
  const std::uint32_t out = acquire_texture(w, h);
  run_pass(list, PassKind::Content, Variant::Normal, r, out, picture);
  return out;
}

// Picks the drawing by the layer's kind and returns its picture, or nothing when there is none to
// lay, as with a missing input, a shader that does not build or a kind not handled here.
std::optional<LayerResult> EffectPass::draw_content(CommandList& list, const Stack& c,
                                                    const eg::EffectGraphLayer& layer,
                                                    const Placement& placed, std::uint32_t below,
                                                    bool has_filters) {
  // The second field tells whether the picture was drawn for this layer. Input pictures and
  // `below` are passed with false, since releasing them here would let a texture that others still
  // read be handed out again.
  const auto owned = [](std::uint32_t texture) { return LayerResult{texture, true, {}, 0}; };
  if (std::holds_alternative<eg::LayerKind::Clip>(layer.kind) ||
      std::holds_alternative<eg::LayerKind::Subject>(layer.kind) ||
      std::holds_alternative<eg::LayerKind::Media>(layer.kind)) {
    const auto picture = c.inputs.layer_texture(layer);
    if (!picture) return std::nullopt;
    const auto* subject = std::get_if<eg::LayerKind::Subject>(&layer.kind);
    // Tested before the identity shortcut, so a matte goes through its own pass even when the
    // layer is not moved.
    if (subject && subject->fill == qm_core::model::clip_effect::SubjectFill::matte)
      return owned(content_pass(list, placed, 11, c.width, c.height, Fx{}, picture));
    // An unmoved picture is handed on as it is, which saves a full-size pass.
    if (placed.map.identity) return LayerResult{*picture, false, {}, 0};
    return owned(content_pass(list, placed, 1, c.width, c.height, Fx{}, picture));
  }
  if (const auto* solid = std::get_if<eg::LayerKind::Solid>(&layer.kind)) {
    const auto col = color_at(solid->color, c.scope.progress);
    Fx r{};
    r.v[0] = {col[0], col[1], col[2], 1};
    // One flat colour loses nothing at 8 by 8 pixels.
    return owned(content_pass(list, placed, 2, 8, 8, r, std::nullopt));
  }
  if (const auto* grad = std::get_if<eg::LayerKind::Gradient>(&layer.kind))
    return owned(
        content_pass(list, placed, 3, c.width, c.height, gradient_params(c, *grad), std::nullopt));
  if (const auto* edge = std::get_if<eg::LayerKind::Edge>(&layer.kind))
    return owned(
        content_pass(list, placed, 7, c.width, c.height, edge_params(c, *edge), std::nullopt));
  if (const auto* noise = std::get_if<eg::LayerKind::Noise>(&layer.kind))
    return owned(draw_noise(list, c, placed, *noise));
  if (const auto* shape = std::get_if<eg::LayerKind::Shape>(&layer.kind))
    return shape->shape == eg::EffectShapeKind::path ? draw_pen(list, c, placed, *shape)
                                                     : owned(draw_shape(list, c, placed, *shape));
  if (const auto* spray = std::get_if<eg::LayerKind::Particles>(&layer.kind)) {
    const std::uint32_t out = acquire_texture(c.width, c.height);
    // A pooled texture may still hold an earlier picture, and the particles are drawn over what is
    // there.
    clear_texture(list, out);
    // Particles are placed from the layer onto the target, so they need the forward rows where
    // content_pass takes the inverse ones.
    const auto forward = forward_rows(placed.map);
    particles(list, c, out, layer.id, **spray, forward.first, forward.second);
    return owned(out);
  }
  if (const auto* paint_layer = std::get_if<eg::LayerKind::Paint>(&layer.kind))
    return owned(draw_paint(list, c, placed, layer.id, *paint_layer));
  if (const auto* film_layer = std::get_if<eg::LayerKind::Film>(&layer.kind))
    return owned(film(list, c, below, *film_layer));
  if (std::holds_alternative<eg::LayerKind::Adjust>(layer.kind)) {
    // With filters to follow, the stack is passed on uncopied and not owned.
    if (has_filters) return LayerResult{below, false, {}, 0};
    // The stack itself cannot be read and written in one pass: lay a copy of it.
    Fx copy{};
    copy.op.x = 2;
    const std::uint32_t out = acquire_texture(c.width, c.height);
    run_pass(list, PassKind::Filter, Variant::Normal, copy, out, below);
    return owned(out);
  }
  if (const auto* shader = std::get_if<eg::LayerKind::Shader>(&layer.kind)) {
    // Called without `over`, so the shader reads `below` as drawn and leaves the recorded run
    // alone.
    const auto drawn = user_shader(list, c, below, *shader);
    if (!drawn) return std::nullopt;
    return owned(*drawn);
  }
  if (const auto* group = std::get_if<eg::LayerKind::Group>(&layer.kind))
    return owned(draw_group(list, c, placed, *group));
  return std::nullopt;
}

Fx EffectPass::gradient_params(const Stack& c, const eg::LayerKind::Gradient& grad) {
  Fx r{};
  const float W = float(c.width), H = float(c.height);
  // The two end points are shares of the canvas: an x of 0.25 on a width of 1920 is 480.
  r.v[0] = {c.value(grad.x0, -100, 100, 0) * W, c.value(grad.y0, -100, 100, 0.5f) * H,
            c.value(grad.x1, -100, 100, 1) * W, c.value(grad.y1, -100, 100, 0.5f) * H};
  // Stops past the eighth are dropped: v[2] to v[9] hold the colours, v[10] and v[11] four
  // positions each.
  const std::size_t n = std::min<std::size_t>(grad.stops.size(), 8);
  r.v[1] = {float(std::size_t(grad.shape)), c.value(grad.offset, -1e6f, 1e6f, 0),
            grad.repeat ? 1.0f : 0.0f, float(n)};
  for (std::size_t i = 0; i < n; ++i) {
    const auto& stop = grad.stops[i];
    // A colour that cannot be read becomes white.
    const auto rgb =
        qm_core::model::parse_hex_rgb8(stop.color).value_or(std::array{1.0f, 1.0f, 1.0f});
    r.v[2 + i] = {rgb[0], rgb[1], rgb[2], checked(stop.alpha, 0, 1, 1)};
    const float at = checked(stop.at, -1e6f, 1e6f, 0);
    // Indexes the four floats of a Vec4 as an array, so they must lie one after another. The stop
    // with i = 5 goes to v[11].y.
    if (i < 4)
      (&r.v[10].x)[i] = at;
    else
      (&r.v[11].x)[i - 4] = at;
  }
  return r;
}

std::uint32_t EffectPass::draw_noise(CommandList& list, const Stack& c, const Placement& placed,
                                     const eg::LayerKind::Noise& noise) {
  Fx r{};
  const float scale = c.value(noise.scale, 0, 1e6f, 240);
  const int detail = std::clamp<int>(noise.detail, 1, 8);
  r.v[0] = {float(std::size_t(noise.noise)), scale, float(detail),
            c.value(noise.evolution, -1e6f, 1e6f, 0)};
  r.v[1] = {c.value(noise.offset_x, -1e6f, 1e6f, 0), c.value(noise.offset_y, -1e6f, 1e6f, 0),
            c.value(noise.contrast, -1000, 1000, 1), c.value(noise.brightness, -1000, 1000, 0)};
  // Below a million a seed is exact as a float; seeds a million apart draw the same noise.
  r.v[2] = {float(noise.seed % 1000000u), noise.color ? 1.0f : 0.0f, 0, 0};
  // Fine features need every pixel; coarse ones are drawn smaller and stretched.
  const float finest =
      stretch_of(placed.map) * scale * c.k() / std::exp2(float(std::min(detail, 8) - 1));
  // The finest octave's size in pixels decides. A scale of 240 with detail 4, unstretched and with
  // k of 1, gives 240 / 8 = 30, so 1920 by 1080 is drawn at 480 by 270; detail 6 gives 7.5 and
  // full size.
  const std::uint32_t lod = finest >= 16 ? 2 : finest >= 8 ? 1 : 0;
  return content_pass(list, placed, 4, std::max(c.width >> lod, 1u), std::max(c.height >> lod, 1u),
                      r, std::nullopt);
}

std::optional<LayerResult> EffectPass::draw_pen(CommandList& list, const Stack& c,
                                                const Placement& placed,
                                                const eg::LayerKind::Shape& pen) {
  const float k = c.k();
  const float outline = c.value(pen.stroke_width, 0, 1e5f, 0) * k;
  const float fill_opacity = c.value(pen.fill_opacity, 0, 1, 1);
  // The outline is passed in canvas pixels, already scaled by k. At a fill opacity of 0 the fill
  // mask is not rasterised.
  const auto coverage = pen_coverage(c, pen, c.value(pen.trim, 0, 1, 1), outline, fill_opacity > 0);
  if (!coverage) return std::nullopt;
  const auto fill = color_at(pen.fill, c.scope.progress);
  const auto stroke = color_at(pen.stroke, c.scope.progress);
  Fx r{};
  r.v[0] = {fill[0], fill[1], fill[2], fill_opacity};
  r.v[1] = {stroke[0], stroke[1], stroke[2], outline > 0 ? 1.0f : 0.0f};
  // The coverage picture is not released here: it was written ahead of the frame's commands and
  // stays held until the frame ends.
  std::uint32_t out = content_pass(list, placed, 6, c.width, c.height, r, coverage);
  const float feather = std::max(c.value(pen.feather, 0, 1e5f, 1), 0.0f) * k;
  // A feather of one pixel or less skips the blur and its passes. The blur returns a new picture,
  // so the sharp one is released after it was read.
  if (feather > 1) {
    const std::uint32_t soft = blur(list, out, feather);
    release(out);
    out = soft;
  }
  return LayerResult{out, true, {}, 0};
}

std::uint32_t EffectPass::draw_shape(CommandList& list, const Stack& c, const Placement& placed,
                                     const eg::LayerKind::Shape& shape) {
  Fx r{};
  const float k = c.k();
  const auto fill = color_at(shape.fill, c.scope.progress);
  const auto stroke = color_at(shape.stroke, c.scope.progress);
  r.v[0] = {float(std::size_t(shape.shape)), c.value(shape.width, 0, 1e6f, 400) * k,
            c.value(shape.height, 0, 1e6f, 400) * k, c.value(shape.roundness, 0, 1e6f, 0) * k};
  // Lengths are multiplied by k, while the side count and the inner share are free of scale. Fewer
  // than 3 sides or more than 64 are pulled to the nearer limit.
  r.v[1] = {float(std::clamp<int>(shape.sides, 3, 64)), c.value(shape.inner, 0, 1, 0.5f),
            std::max(c.value(shape.feather, 0, 1e5f, 1), 0.0f) * k,
            c.value(shape.stroke_width, 0, 1e5f, 0) * k};
  r.v[2] = {fill[0], fill[1], fill[2], c.value(shape.fill_opacity, 0, 1, 1)};
  r.v[3] = {stroke[0], stroke[1], stroke[2], 1};
  return content_pass(list, placed, 5, c.width, c.height, r, std::nullopt);
}

std::uint32_t EffectPass::draw_paint(CommandList& list, const Stack& c, const Placement& placed,
                                     const std::string& layer_id,
                                     const eg::LayerKind::Paint& paint_layer) {
  // Big brushes need no full resolution: their stamps are drawn at half size.
  float smallest = std::numeric_limits<float>::max();
  // The finest brush decides the size, so thin strokes next to broad ones keep their detail.
  // Without strokes the starting value stands.
  for (const auto& st : paint_layer.strokes) smallest = std::min(smallest, st.brush.size);
  const float r = smallest * c.value(paint_layer.size, 0, 1000, 1) * c.k() * stretch_of(placed.map);
  // A smallest brush of 120 on a layer stretched twofold, with size and k of 1, comes to 240, so a
  // 1920 by 1080 canvas is painted at 960 by 540.
  const std::uint32_t shift = r >= 200 ? 1 : 0;
  const std::uint32_t out =
      acquire_texture(std::max(c.width >> shift, 1u), std::max(c.height >> shift, 1u));
  // Cleared first, as the stamps are laid over whatever the pooled texture held.
  clear_texture(list, out);
  const auto forward = forward_rows(placed.map);
  paint(list, c, out, layer_id, paint_layer, forward.first, forward.second);
  return out;
}

std::uint32_t EffectPass::draw_group(CommandList& list, const Stack& c, const Placement& placed,
                                     const eg::LayerKind::Group& group) {
  // A copy, so the changes to space and size reach the kids and not the caller's stack.
  Stack kids = c;
  kids.space.reset();  // a flat group's kids lie on its own flat canvas
  if (!group.aspect) {
    const std::uint32_t walked = render_stack(list, kids, group.layers);
    // Unmoved, the kids' picture is the result itself, and its release passes to the caller.
    if (placed.map.identity) return walked;
    const std::uint32_t out = content_pass(list, placed, 1, c.width, c.height, Fx{}, walked);
    release(walked);
    return out;
  }
  // Drawn on a canvas of its own shape, centred on the effect's and fitted to it.
  const float W = float(c.width), H = float(c.height);
  const auto [gw, gh] = layer_space::group_canvas(*group.aspect, group.fit, c.width, c.height);
  kids.width = gw;
  kids.height = gh;
  // blur_from, among others, measures against the frame size kept in these members. They hold the
  // group's canvas while the kids are drawn and must be put back before anything else is recorded;
  // groups inside groups restore theirs in turn.
  const std::uint32_t fw = frame_width_, fh = frame_height_;
  frame_width_ = gw;
  frame_height_ = gh;
  const std::uint32_t walked = render_stack(list, kids, group.layers);
  frame_width_ = fw;
  frame_height_ = fh;
  // The map's result is moved onto the group's canvas and then stretched so that the group's width
  // spans W. For a 1080 square in 1920 by 1080, ox is -420 and sx is 1920 / 1080: unmoved, pixel
  // 420 reads 0, 960 reads 960 and 1500 reads 1920.
  const float sx = W / float(gw), sy = H / float(gh);
  const float ox = (float(gw) - W) / 2, oy = (float(gh) - H) / 2;
  const FlatMap& map = placed.map;
  Fx r{};
  // Kind 1 is set up by hand here because content_pass would write the layer's own map over these
  // adjusted rows.
  r.op = {1, 0, 0, 0};
  r.m0 = {sx * map.m0.x, sx * map.m0.y, sx * (map.m0.z + ox), 0};
  r.m1 = {sy * map.m1.x, sy * map.m1.y, sy * (map.m1.z + oy), 0};
  const std::uint32_t out = acquire_texture(c.width, c.height);
  run_pass(list, PassKind::Content, Variant::Normal, r, out, walked);
  release(walked);
  return out;
}

}  // namespace qm_engine::effects
