/*
 * Turns one timeline clip at one moment into entries of the frame's draw list. clip_layers notes
 * where the scene ends, works out the clip's box in pixels and passes both in a shared context to
 * the drawing code for the clip's content. Pictures become a single sprite carrying its source,
 * crop, grade, corners and mesh. Whatever was appended after the mark is then mirrored if the clip
 * is flipped, and last given its blend mode or light copies. That order matters, because both
 * later steps find the clip's own entries only through the mark.
 */
#include "qm/engine/layers/clip_layers.hpp"

#include <algorithm>
#include <cmath>

#include "generators/generator_layer.hpp"
#include "layers/layer_parts.hpp"
#include "layers/mirror_layers.hpp"
#include "qm/core/model/clip/crop_pairs.hpp"
#include "qm/core/model/skeleton.hpp"
#include "qm/engine/layers/colors.hpp"
#include "qm/engine/lut/lut_tables.hpp"
#include "qm/engine/picture/animated.hpp"
#include "grade/grade_uniforms.hpp"

namespace qm_engine::layers {

namespace clip = qm_core::model::clip;
using draw_list::Scene;
using draw_list::SceneKind;
using draw_list::Shape;
using draw_list::Sprite;
using draw_list::Vec4;

// Moves the quad, recolours it and puts the adjust's mask on it, replacing a mask the quad already
// had. The mask box is shifted by the same offset, so it stays fixed relative to the quad.
void LayerAdjust::apply_to_quad(Shape& q) const {
  q.rect.x += offset[0];
  q.rect.y += offset[1];
  if (tint_on) {
    // Just the colour is replaced and each alpha stays: a fill of (0.2, 0.4, 0.6, 0.5) under a red
    // tint becomes (1, 0, 0, 0.5). Colours with zero alpha are not touched. The tint's own alpha
    // goes into extra.w instead, as a factor on what is there.
    for (Vec4* c : {&q.fill, &q.stroke, &q.fill2})
      if (c->w > 0) {
        c->x = tint[0];
        c->y = tint[1];
        c->z = tint[2];
      }
    q.extra.w *= tint_alpha;
  }
  if (mask[0] > 0) {
    q.mask_box = {mask_box[0] + offset[0], mask_box[1] + offset[1], mask_box[2], mask_box[3]};
    q.mask = {mask[0], mask[1], mask[2], mask[3]};
  }
}

// The sprite counterpart of apply_to_quad. The pivot, when set, must move with the position, or a
// shifted layer would turn about its old place.
void LayerAdjust::apply_to_sprite(TextLayer& l) const {
  l.position[0] += offset[0];
  l.position[1] += offset[1];
  if (l.pivot) {
    (*l.pivot)[0] += offset[0];
    (*l.pivot)[1] += offset[1];
  }
  if (tint_on) {
    l.tint = std::array<float, 4>{tint[0], tint[1], tint[2], tint_alpha};
    // A tinted layer is one flat colour: its shadow and highlight would only show the tint.
    l.drop_shadow.reset();
    l.highlight.reset();
  }
  // Unlike a quad, a sprite that already has a mask keeps it.
  if (mask[0] > 0 && l.mask[0] <= 0) {
    l.mask_box = {mask_box[0] + offset[0], mask_box[1] + offset[1], mask_box[2], mask_box[3]};
    l.mask = mask;
  }
  l.focus_point = focus_point;
  l.lens_focus = lens_focus;
}

// Gives no shadow when the colour cannot be read. Offset and blur are scaled from the clip's units
// to pixels: with a unit of 2, an x of 4 becomes 8, while a negative blur becomes 0.
std::optional<ShadowStyle> shadow_style(const clip::Shadow& s, float unit) {
  auto rgb = parse_hex_rgb_ignoring_alpha(s.color);
  if (!rgb) return std::nullopt;
  return ShadowStyle{*rgb,
                     std::clamp(s.opacity, 0.0f, 1.0f),
                     {s.x * unit, s.y * unit},
                     std::max(s.blur, 0.0f) * unit};
}

// The layer is moved into shared, read-only storage, so finish has to copy it before it can change
// anything for a light copy.
void push_layer(Scene& scene, TextLayer layer, bool matte) {
  Sprite s;
  s.layer = std::make_shared<const TextLayer>(std::move(layer));
  if (matte) {
    draw_list::scene_push_sprite_over(scene, s);
  } else {
    draw_list::scene_push_sprite(scene, s);
  }
}

namespace {

// Scales the box about its centre, then converts frame fractions to pixels and degrees to radians.
// With x 0.2, width 0.4, scale 0.5 and a frame 1000 wide, x is (0.2 + 0.1) * 1000 = 300 and the
// width 200, so the centre stays at 400.
LayerBox layer_box(const Placed& p, const FrameSize& f) {
  LayerBox b;
  b.x = (p.x + p.width * (1 - p.scale) / 2) * f.width;
  b.y = (p.y + p.height * (1 - p.scale) / 2) * f.height;
  b.w = p.width * p.scale * f.width;
  b.h = p.height * p.scale * f.height;
  b.rotation = p.rotation * 0.017453292f;
  b.tilt = {p.rotate_x * 0.017453292f, p.rotate_y * 0.017453292f};
  return b;
}

std::array<float, 4> arr(const draw_list::Vec4& v) { return {v.x, v.y, v.z, v.w}; }

// The grade as the video layer reads it; its LUT or baked tone curves go through the table
// the grade names (the sprite pass sets the table's points when it has loaded it).
PictureGrade picture_grade(const clip::ColorGrade& g, float unit, qm_core::Time local) {
  draw_list::Camera cam;
  // Rounds down for negative times too, so -1 us gives -1 ms and not 0. The mask keeps the low 20
  // bits, a range of 0 to 1048575 that a float holds exactly; the value starts over after about 17
  // minutes.
  const std::int64_t ms = local.us >= 0 ? local.us / 1000 : -((-local.us + 999) / 1000);
  cam.grain.z = float(ms & ((std::int64_t{1} << 20) - 1));
  grade::camera_grade_uniforms(cam, g, unit);
  return {arr(cam.grade), arr(cam.fx), arr(cam.tone), arr(cam.grain), {}};
}

// Where an animated picture or a video is at the clip's local time: it plays from the clip's
// source point at the clip's speed and loops over its length for as long as the clip lasts,
// unless the clip plays its media once and then holds at `hold`. Without a known length it
// plays on (a video then holds its last frame).
std::int64_t media_time(const clip::Clip& clip, qm_core::Time local, std::int64_t length,
                        std::int64_t hold) {
  const double speed = std::isfinite(clip.speed) && clip.speed > 0 ? double(clip.speed) : 1.0;
  const double into = double(clip.source_in.us) + double(local.us) * speed;
  // Written as a negated test so that NaN also ends here, along with values too large to round
  // into 64 bits.
  if (!(std::fabs(into) < 9e18)) return 0;
  const auto m = std::int64_t(std::llround(into));
  if (length <= 0) return std::max<std::int64_t>(m, 0);
  // A negative hold counts as 0, which also keeps the clamp's bounds in order.
  if (clip.play_once) return std::clamp<std::int64_t>(m, 0, std::max<std::int64_t>(hold, 0));
  // The second modulo brings negative times into range. With a length of 4 s, a time of 5 s gives
  // 1 s and -1 s gives 3 s.
  return ((m % length) + length) % length;
}

// The clip's skin mesh posed at its local time, when its rig passes its checks: the mesh
// travels with the picture's sprite, named by the clip's id read as one big-endian number.
std::optional<SpriteMesh> posed_mesh(const clip::Clip& clip, qm_core::Time local) {
  if (!clip.skeleton || !clip.skeleton->mesh) return std::nullopt;
  const auto& rig = *clip.skeleton;
  if (!qm_core::model::skeleton::check(rig, clip.duration)) return std::nullopt;
  SpriteMesh m;
  m.vertices.reserve(rig.mesh->vertices.size());
  for (const auto& v : rig.mesh->vertices) m.vertices.push_back({v.uv, v.bones, v.weights});
  m.triangles = rig.mesh->triangles;
  const auto& bytes = clip.id.uuid.bytes;
  // Bytes 0 to 7 fill the first word and bytes 8 to 15 the second, the earliest byte ending up
  // highest.
  for (std::size_t i = 0; i < 16; ++i) m.key[i / 8] = (m.key[i / 8] << 8) | bytes[i];
  for (const auto& b : qm_core::model::skeleton::pose(rig, local))
    m.bones.push_back({b.a, b.b, b.c, b.d, b.e, b.f});
  return m;
}

// How a picture fills its box: as its content says; a held still as a video sits in the same
// box (inside it unless the clip fits it otherwise); else covering it.
clip::ImageFit picture_fit(const clip::Clip& clip, const clip::ImageContent* content) {
  if (content) return content->fit;
  if (clip.kind == clip::ClipKind::FreezeFrame)
    return clip.fit ? clip.fit->mode : clip::ImageFit::contain;
  return clip::ImageFit::cover;
}

// Builds the picture's sprite step by step; content is null for clips that show media without
// image content, which then get no corners or shadow. Nothing is drawn without a media item and a
// path.
void picture_layer(const Ctx& c, const clip::ImageContent* content) {
  const auto* it = c.project.media_of(c.clip);
  if (!it || it->path.empty()) return;
  TextLayer l = placed_sprite(c);
  const clip::ImageFit fit = picture_fit(c.clip, content);
  const float s = std::max(c.placed.scale, 0.001f);
  // Loaded at the size it is drawn at: the picture's longer side as the fit scales it.
  float wanted = std::max(l.size[0], l.size[1]);
  if (it->width && it->height && *it->width > 0 && *it->height > 0) {
    const float mw = float(*it->width), mh = float(*it->height);
    const float kx = l.size[0] / mw, ky = l.size[1] / mh;
    const bool contain = fit == clip::ImageFit::contain;
    // A 4000 by 2000 picture in a 1000 by 1000 box has ratios 0.25 and 0.5: contain asks for a
    // longer side of 1000, cover for 2000.
    wanted = std::max(mw, mh) * (contain ? std::min(kx, ky) : std::max(kx, ky));
  }
  // Enlarging raises the requested size, but a scale below 1 leaves it as it is at scale 1.
  ImageSource source{it->path, std::uint32_t(std::ceil(wanted * std::max(s, 1.0f)))};
  if (const auto animation = animated::probe(it->path)) {
    // Played once, an animation holds at the start of its last frame, so that frame stays up.
    const auto t =
        media_time(c.clip, c.local, std::int64_t(animation->duration), animation->starts.back());
    source.frame = std::uint32_t(animated::frame_index_at(*animation, t));
  } else if (picture_changes_over_time(it->path)) {
    // A video shows the frame of its time; played once it holds from 10 ms before its end.
    const std::int64_t length = it->duration ? it->duration->us : 0;
    // An unknown length is passed as 0, and media_time then returns before it looks at the
    // negative hold.
    source.time = media_time(c.clip, c.local, length, length - 10000);
  }
  l.source = std::move(source);
  if (auto crop = clip::crop_at(c.clip, c.local)) {
    const auto kept = clip::clamp_crop_pairs(*crop);
    l.crop_origin = {kept[0], kept[1]};
    l.crop_size = {kept[2], kept[3]};
  }
  if (auto grade = clip::grade_at(c.clip, c.local); grade && !grade->is_neutral()) {
    l.grade = picture_grade(*grade, c.frame.unit, c.local);
    l.lut = lut::grade_table_name(*grade);
    // Without a named table these two tone values are cleared, so the sprite carries no table
    // settings that have no table behind them.
    if (!l.lut) l.grade->tone[1] = l.grade->tone[2] = 0;
  }
  // Enhance and lens correction travel inside the grade, so an ungraded picture gets a default
  // one. They must come after the grade step, which replaces the whole struct.
  if (c.clip.enhance && std::isfinite(*c.clip.enhance) && *c.clip.enhance > 0) {
    if (!l.grade) l.grade = PictureGrade{};
    l.grade->enhance[0] = *c.clip.enhance;
  }
  if (c.clip.lens_correction && std::isfinite(*c.clip.lens_correction))
    if (const auto lens = clip::lens_distortion(*c.clip.lens_correction); lens.coefficient != 0) {
      if (!l.grade) l.grade = PictureGrade{};
      l.grade->enhance[1] = lens.coefficient;
    }
  l.fit = std::uint8_t(fit);
  if (content) {
    if (content->corners)
      for (int i = 0; i < 4; ++i)
        l.corners[i] = std::max((*content->corners)[i], 0.0f) * c.frame.unit;
    if (content->app_icon) {
      // The icon radius follows the shorter side, so a 200 by 100 box gets 22.37, and it overrides
      // the separate corner radii set just above.
      l.corner_radius = std::min(c.box.w, c.box.h) * 0.2237f;
      l.corners = {};
    } else {
      l.corner_radius = content->corner_radius * c.frame.unit;
    }
    if (content->shadow)
      if (auto sh = shadow_style(*content->shadow, c.frame.unit))
        l.drop_shadow =
            DropShadow{{sh->rgb[0], sh->rgb[1], sh->rgb[2], sh->opacity}, sh->offset, sh->blur};
  }
  l.mesh = posed_mesh(c.clip, c.local);
  // Applied once the sprite is complete, because a tint has to remove the shadow set above.
  c.adjust.apply_to_sprite(l);
  push_layer(c.scene, std::move(l), false);
}

// Blend modes, and the light copies of a lit clip, over what this call appended.
void finish(const Ctx& c, const draw_list::SceneMark& mark) {
  Scene& s = c.scene;
  const bool is_mask = c.clip.mask;
  const auto blend = float(std::uint8_t(c.clip.blend));
  if (c.clip.blend != clip::BlendMode::Normal) {
    if (is_mask) return;
    // The blend list may be shorter than the quad list; padding with 0 leaves earlier clips' quads
    // at normal blending. Soft quads of this clip also stay at 0.
    s.quad_blend.resize(s.quads.size(), 0.0f);
    for (std::size_t q = mark.quads; q < s.quads.size(); ++q)
      if (std::lround(s.quads[q].fx.x) != long(draw_list::Paint::Soft)) s.quad_blend[q] = blend;
    for (std::size_t i = mark.sprites; i < s.sprites.size(); ++i) s.sprites[i].blend = blend;
    return;
  }
  if (!c.adjust.lit || c.adjust.tint_on || is_mask) return;
  // The iterators below start at the marks, so a mark past the end of its list must stop here.
  if (mark.order > s.order.size() || mark.quads > s.quads.size() || mark.sprites > s.sprites.size())
    return;
  // The clip's entries are copied out, cut from the scene and pushed again one by one, so each
  // light copy lands directly above its original and below the clip's next layer.
  std::vector<Shape> quads(s.quads.begin() + std::ptrdiff_t(mark.quads), s.quads.end());
  std::vector<float> blends;
  for (std::size_t q = mark.quads; q < s.quads.size(); ++q) blends.push_back(s.blend_of(q));
  std::vector<Sprite> sprites(s.sprites.begin() + std::ptrdiff_t(mark.sprites), s.sprites.end());
  std::vector<std::uint8_t> order(s.order.begin() + std::ptrdiff_t(mark.order), s.order.end());
  s.quads.resize(mark.quads);
  if (s.quad_blend.size() > mark.quads) s.quad_blend.resize(mark.quads);
  s.sprites.resize(mark.sprites);
  s.order.resize(mark.order);
  std::size_t qi = 0, si = 0;
  // Both sprite kinds draw from the one sprite list, so they share the index si; quads count on
  // their own in qi.
  for (const std::uint8_t kind : order) {
    if (kind == std::uint8_t(SceneKind::Quad) && qi < quads.size()) {
      const Shape& q = quads[qi];
      const float b = blends[qi++];
      draw_list::scene_push_quad(s, q, b);
      const long paint = std::lround(q.fx.x);
      // Lit are just quads with a visible fill and normal blending that are neither soft nor
      // already a light pass.
      if (q.fill.w > 0 && b == 0 && paint != long(draw_list::Paint::Soft) &&
          paint != long(draw_list::Paint::LightPass)) {
        Shape light = q;
        light.fx.x = float(draw_list::Paint::LightPass);
        // In a light quad the fill holds light settings in place of a colour, with the original
        // fill's alpha kept in the last slot.
        light.fill = {c.adjust.light_depth, c.adjust.light_span, c.adjust.material, q.fill.w};
        light.stroke = {};
        light.shape.z = 0;
        draw_list::scene_push_quad(s, light, 3);
      }
    } else if (kind == std::uint8_t(SceneKind::Sprite) && si < sprites.size()) {
      const Sprite& sp = sprites[si++];
      draw_list::scene_push_sprite(s, sp);
      if (sp.layer) {
        TextLayer light = *sp.layer;
        light.light = LightPass{c.adjust.light_depth, c.adjust.light_span, c.adjust.material};
        light.drop_shadow.reset();
        light.highlight.reset();
        Sprite copy;
        copy.kind = 1;  // a light copy keeps its own blend inside ramps
        copy.blend = 3;
        copy.layer = std::make_shared<const TextLayer>(std::move(light));
        draw_list::scene_push_sprite(s, copy);
      }
    } else if (kind == std::uint8_t(SceneKind::SpriteOverFrame) && si < sprites.size()) {
      // Matte sprites go back as they were, without a light copy.
      draw_list::scene_push_sprite_over(s, sprites[si++]);
    } else {
      s.order.push_back(kind);
    }
  }
}

}  // namespace

TextLayer placed_sprite(const Ctx& c) {
  TextLayer l;
  const float s = std::max(c.placed.scale, 0.001f);
  const float w = c.box.w / s, h = c.box.h / s;
  l.position = {c.box.x + c.box.w / 2 - w / 2, c.box.y + c.box.h / 2 - h / 2};
  l.size = {w, h};
  l.scale = std::max(c.placed.scale, 0.0f);
  l.rotation = c.box.rotation;
  l.tilt = c.box.tilt;
  l.opacity = c.placed.opacity;
  l.smear = c.placed.blur * c.frame.unit;
  l.reveal = c.placed.progress;
  return l;
}

// Wraps the project for this single call; the wrapper lives until the inner call returns.
void clip_layers(const qm_core::model::project::Project& project, const clip::Clip& clip,
                 const Placed& placed, qm_core::Time local_time, const FrameSize& frame,
                 const LayerAdjust& adjust, Scene& scene,
                 std::vector<draw_list::PrivacyShape>& privacy) {
  clip_layers(FrameProject(project), clip, placed, local_time, frame, adjust, scene, privacy);
}

void clip_layers(const FrameProject& project, const clip::Clip& clip, const Placed& placed,
                 qm_core::Time local_time, const FrameSize& frame, const LayerAdjust& adjust,
                 Scene& scene, std::vector<draw_list::PrivacyShape>& privacy) {
  // Also rejects an opacity that is NaN, before anything is added to the scene.
  if (!(placed.opacity > 0)) return;
  const auto mark = draw_list::scene_mark(scene);
  const Ctx c{project,
              clip,
              placed,
              local_time,
              local_time.secs(),
              frame,
              adjust,
              layer_box(placed, frame),
              scene,
              privacy};
  if (!clip.content) {
    if (project.shows_picture(clip)) picture_layer(c, nullptr);
  } else if (const auto* text = std::get_if<clip::TextContent>(&*clip.content)) {
    text_layers(c, *text);
  } else if (const auto* shape = std::get_if<clip::ShapeContent>(&*clip.content)) {
    shape_layers(c, *shape);
  } else if (const auto* image = std::get_if<clip::ImageContent>(&*clip.content)) {
    picture_layer(c, image);
  } else if (const auto* generator = std::get_if<clip::GeneratorContent>(&*clip.content)) {
    generators::generator_layer(c, *generator);
  } else if (std::holds_alternative<clip::CodeContent>(*clip.content)) {
    code_layer(c);
  }
  if (clip.transform.flip_h || clip.transform.flip_v) {
    // The picture sprite has already been moved by the adjust's offset, so the mirror box must
    // move too, or the flip would also shift the layer.
    LayerBox around = c.box;
    around.x += adjust.offset[0];
    around.y += adjust.offset[1];
    mirror_clip_layers(scene, mark, around, clip.transform.flip_h, clip.transform.flip_v);
  }
  // Runs after the mirroring, so light copies are taken from layers already flipped.
  finish(c, mark);
}

}  // namespace qm_engine::layers
