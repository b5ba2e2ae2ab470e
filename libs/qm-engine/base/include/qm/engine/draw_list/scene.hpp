#pragma once

// The draw list of one output frame: typed item lists plus one order list of kind bytes in
// painter's order (the n-th byte of a kind means the n-th item of that kind's list).
// This is the one scene model of the engine; other parts of the system call the same objects
// media layers, layer placement, layer restyle, layer_list, scene_split and accumulate_frame.
// Uniform and vertex records are copied to the GPU as they are: 32-bit floats in vec4s, in the
// order the shaders declare. Positions in output pixels, y down; colours straight RGBA.
// The records keep the namespace qm_engine::compositor from when the compositor's folder held them.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qm/engine/draw_list/backdrop_paint.hpp"

namespace qm_engine::layers {
struct TextLayer;
}
namespace qm_core::model::transition_effect {
struct TransitionEffect;
}

namespace qm_engine::draw_list {

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
  bool operator==(const Vec4&) const = default;
};

// One shape layer: vertex attributes 0 to 11.
struct Shape {
  Vec4 rect;  // left, top, width, height
  Vec4 fill;  // rgba (a = 0: no fill)
  Vec4 stroke;  // rgba (a = 0: no stroke)
  Vec4 shape;  // kind, corner radius, stroke width, rotation
  Vec4 extra;  // sides, inner ratio, progress, opacity
  Vec4 fill2;  // gradient end colour
  Vec4 fx;  // paint, gradient angle or soft blur, tilt x, tilt y
  Vec4 mask_box;  // reveal mask centre and half size
  Vec4 mask;  // reveal mask code, amount, angle, feather
  Vec4 corners;  // top-left, top-right, bottom-right, bottom-left radius
  Vec4 motion;  // move x, move y, turn, growth across the shutter
  Vec4 grad;  // gradient shift
  bool operator==(const Shape&) const = default;
};
static_assert(sizeof(Shape) == 192);

enum class ShapeKind : std::uint8_t { RoundedRect, Ellipse, Polygon, Star, Line, Arrow, Asterisk };
enum class Paint : std::uint8_t { Plain, Linear, Radial, Soft, LightPass, Device };

// One video layer, one uniform record.
struct Camera {
  Vec4 frame;  // clip-space centre and half size
  Vec4 view{0, 0, 1, 1};  // visible source rect (UV)
  Vec4 look{0, 1, 0, 0};  // rotation, opacity, tilt x, tilt y
  Vec4 out;  // output width, height, corner radius, quarter turns
  Vec4 grade;  // brightness, contrast, saturation, warmth
  Vec4 fx;  // vignette, blur, fisheye, faded blacks
  Vec4 tone;  // split, LUT amount, LUT points, scene camera on
  Vec4 mask_box;
  Vec4 mask;
  Vec4 focus{0.5f, 0.5f, 0, 0};  // focus point, depth blur, focal length
  Vec4 cut;  // follows subject, feather, outline width, shadow blur
  Vec4 cut_line;
  Vec4 cut_shadow;
  Vec4 cut_offset;  // shadow offset, blend mode, motion taps (set by the compositor)
  Vec4 key;  // key colour, a > 0.5 keys live
  Vec4 key_amt;  // similarity, softness, spill, window corner share
  Vec4 corners;
  Vec4 motion;
  Vec4 view_motion;
  Vec4 grain;
  Vec4 stab;  // turn back, source aspect, lens bend, lens zoom
  Vec4 matte_top;
  Vec4 enhance;  // amount, sharp depth, bokeh
  bool operator==(const Camera&) const = default;
};
static_assert(sizeof(Camera) == 368);

// One blur ramp, one uniform record.
struct Ramp {
  Vec4 box_, shape, dir, misc, win_box, win, bloom, mask_box, mask, focus;
  bool operator==(const Ramp&) const = default;
};
static_assert(sizeof(Ramp) == 160);

struct Light {
  Vec4 pos, color, dir;
  bool operator==(const Light&) const = default;
};
static_assert(sizeof(Light) == 48);

// Laid out by the sprite pass; the scene reads only the kind word and the blend mode.
struct Sprite {
  std::uint32_t kind = 0;
  float blend = 0;
  std::shared_ptr<const layers::TextLayer> layer;  // what the sprite pass draws
  std::array<std::uint32_t, 266> rest{};
  bool operator==(const Sprite&) const = default;
};
static_assert(sizeof(Sprite) == 1088);

// Laid out by the privacy pass.
struct PrivacyShape {
  std::array<Vec4, 8> words{};
  bool operator==(const PrivacyShape&) const = default;
};
static_assert(sizeof(PrivacyShape) == 128);

// A film look instead of a grade: look number, variant, progress, time (s) and amount.
struct FilmLook {
  float look = 0, variant = 0, progress = 0, time = 0, amount = 0;
  bool operator==(const FilmLook&) const = default;
};
// One byte per canvas pixel, the layer's drawn masks already rasterised; `key` changes
// whenever the bytes do.
struct MaskBitmap {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::uint64_t key = 0;
  std::uint32_t width = 0, height = 0;
  bool operator==(const MaskBitmap&) const = default;
};
// A colour layer: the frame drawn so far, read back through a LUT and a grade.
struct ColorLayer {
  std::optional<std::string> lut;  // table name: a .cube path or a baked grade's name
  std::optional<FilmLook> film;
  Vec4 grade;  // brightness, contrast, saturation, warmth, -1..1
  std::optional<MaskBitmap> mask;
  Vec4 grain;  // amount, size (px), seed, 1 = coloured
  std::optional<std::array<Vec4, 3>> key;  // key0, key1, key2 as the colour key packs them
  float vignette = 0, faded_blacks = 0, split_tone = 0;
  float lut_amount = 0;
  float lut_points = 2;
  float strength = 1;  // how much of the graded colour replaces the input
  bool operator==(const ColorLayer&) const = default;
};
// A picture an effect works on: the framed video (the camera slot), a video layer (its index
// in `videos`), or none. A picture an effect takes is drawn by the effect, not by its own step.
struct EffectInput {
  enum class Tag : std::uint8_t { Camera, Video, None };
  Tag tag = Tag::None;
  std::uint32_t index = 0;
  bool operator==(const EffectInput&) const = default;
};
// One effect pass of the frame (the scene effect): the effect's layer stack drawn over its
// pictures at one progress. A = the outgoing picture or the clip's own, B = the incoming one.
struct EffectLayer {
  std::uint32_t reads_frame = 0;  // 1: the layer reads the frame drawn so far
  EffectInput a, b;
  std::shared_ptr<const qm_core::model::transition_effect::TransitionEffect>
      effect;  // variant applied
  std::array<float, 8> controls{1, 1, 1, 1, 1, 1, 1, 1};  // slot k: the k-th control's value
  float cycle = 0;  // phase of the effect's cycle, 0-1
  // The clip's measures that bound values add, by bind slot (face centre x, y, size, subject
  // centre x, y, width, height, top; canvas shares); none where not measured at this frame.
  std::array<std::optional<float>, 8> binds{};
  float progress = 0;  // 0-1
  float seconds = 0;  // since the effect's start
  float opacity = 1;
  bool no_fade_picture = false;  // a partial opacity fades from transparent, not from A
  bool cover = false;  // keeps the effect only where A or B has alpha
  // The pictures single layers of the effect read, by layer id: a media layer's footage, a
  // subject layer's cut-out, a clip layer at another moment. Each is a video of `videos`
  // without a step of its own.
  std::vector<std::pair<std::string, EffectInput>> layer_inputs;
  bool operator==(const EffectLayer&) const = default;
};
// A further effect on a picture that already feeds an effect pass (the scene input effect):
// drawn over the unchanged picture; the first one listed for a side of pass `attach` takes
// that picture's place in it.
struct EffectSource {
  EffectLayer effect;
  std::uint32_t attach = 0;
  std::uint8_t side = 0;  // 0 input A, 1 input B
  bool operator==(const EffectSource&) const = default;
};
// What fills the canvas behind every layer when it isn't the plain canvas colour.
struct Backdrop {
  BackdropPaint paint;
  bool operator==(const Backdrop&) const = default;
};
struct RampMask {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::uint64_t id = 0;
  std::uint32_t width = 0, height = 0;
  bool operator==(const RampMask&) const = default;
};

enum class SceneKind : std::uint8_t {
  Quad = 0,
  Sprite = 1,
  Video = 2,
  Privacy = 3,
  CameraOverlay = 4,
  SpriteOverFrame = 5,
  ColorLayer = 6,
  EffectLayer = 7,
  BackdropRamp = 8,
  RampBegin = 9,
  RampEnd = 10,
  MatteBegin = 11,
  MatteEnd = 12,
};

struct Scene {
  std::vector<Shape> quads;
  std::vector<float> quad_blend;  // empty until some quad has a non-zero blend
  std::vector<Sprite> sprites;
  std::vector<std::uint8_t> order;
  std::vector<Camera> videos;
  std::vector<PrivacyShape> privacy_shapes;
  std::vector<Shape> overlay_quads;
  std::vector<ColorLayer> color_layers;
  std::vector<EffectLayer> effect_layers;
  std::vector<EffectSource> effect_sources;
  std::vector<Ramp> ramps;
  std::vector<std::optional<RampMask>> ramp_masks;
  std::vector<Light> lights;
  std::optional<Backdrop> backdrop;
  std::uint32_t background_set = 0;
  std::array<float, 3> background{};
  bool opacity_set = false;
  float opacity = 1;
  float focal = 0;
  float scene_camera = 0;
  std::uint32_t backdrop_video = 0;
  Camera backdrop_camera;
  float ambient = 0;
  bool no_camera_overlay = false;
  bool operator==(const Scene&) const = default;

  // The blend value of quad i (0 past the end of quad_blend).
  float blend_of(std::size_t quad) const {
    return quad < quad_blend.size() ? quad_blend[quad] : 0.0f;
  }
  // The canvas colour: `background` when set, else a near-black.
  std::array<float, 3> canvas_color() const;
};

struct SceneMark {
  std::size_t order = 0, quads = 0, sprites = 0, videos = 0;
};
SceneMark scene_mark(const Scene&);

void scene_push_quad(Scene&, const Shape&, float blend);
void scene_push_sprite(Scene&, const Sprite&);
void scene_push_sprite_over(Scene&, const Sprite&);
void scene_push_privacy(Scene&, const PrivacyShape&);
void scene_push_video(Scene&, const Camera&);
// Turns everything pushed since the mark into one blur ramp; false (scene unchanged) when
// there is nothing, 32 ramps already, or an item that cannot sit inside a ramp.
bool scene_close_ramp(Scene&, const SceneMark&, Ramp);
bool scene_close_ramp_masked(Scene&, const SceneMark&, Ramp, RampMask);

inline constexpr std::size_t kMaxRamps = 32;

}  // namespace qm_engine::draw_list
