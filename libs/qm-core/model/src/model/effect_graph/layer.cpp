/*
 * Describes a layer of an effect: what it draws, where it sits, how it blends and what masks it.
 * EffectGraphLayer is the outer record and flattens its LayerKind, so the keys of the chosen kind
 * stand directly among the layer's own. One kind, Group, holds layers again, which makes the
 * description recursive: a reader goes from layer to kind to group and back to layer. Several
 * fields are skipped while they hold a default, and two small predicates here decide that for 3D
 * values and whole transforms. Ranges appear as help text and not as limits.
 */
#include "qm/core/model/effect_graph/layer.hpp"

namespace qm_core::model::effect_graph {

namespace rec = qm_core::rec;

namespace layer_kind {

namespace {
// Passed last by each record table in this namespace, as these records are bodies of LayerKind
// alternatives. LayerTransform, Matte and EffectGraphLayer stand on their own and don't pass it.
constexpr std::uint8_t variant_flags = rec::record_variant;
}  // namespace

// Defaulted here and not inside the class because the comparison needs the complete types of the
// members, and a group holds layers whose kind may be a group again. It compares member by member,
// so two groups are equal when their settings and their layers, in the same order, are equal; the
// work grows with the whole tree below.
bool Group::operator==(const Group&) const = default;

const rec::RecordDesc& describe(const Clip*) {
  // The members of `time` become keys beside `clip`, with no `time` key around them. The layer
  // flattens its kind in turn, so they end up among the layer's own keys and must not share a name
  // with one of them.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Clip::clip>("clip", rec::required, "Which picture."),
      rec::flatten<&Clip::time>(),
  };
  static constexpr rec::RecordDesc desc{"LayerKind::Clip",
                                        fields,
                                        {},
                                        "qm_core::model::effect_graph::LayerKind::Clip",
                                        variant_flags};
  return desc;
}

const rec::RecordDesc& describe(const Subject*) {
  // With the white fill the layer serves as a matte of the subject instead of a picture of it. Its
  // timing keys are flattened in the same way as Clip's.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Subject::fill>("fill", rec::defaulted,
                                 "The cut-out picture, or white where the subject is."),
      rec::flatten<&Subject::time>(),
  };
  static constexpr rec::RecordDesc desc{"LayerKind::Subject",
                                        fields,
                                        {},
                                        "qm_core::model::effect_graph::LayerKind::Subject",
                                        variant_flags};
  return desc;
}

const rec::RecordDesc& describe(const Media*) {
  // `offset` is a point in the video and `speed` scales the time after it: with an offset of 2 and
  // a speed of 0.5, the layer shows second 2 + 4 × 0.5 = 4 of the video after 4 seconds. If the
  // video lasts 3 seconds, `loop` starts it over and shows second 1, and without `loop` its last
  // frame stays.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Media::asset>("asset", rec::required, "The asset's id."),
      rec::field<&Media::offset>("offset", rec::defaulted,
                                 "Seconds into a video at the layer's start."),
      rec::field<&Media::speed>("speed", rec::defaulted, "Playback speed (1 = its own)."),
      rec::field<&Media::loop>(
          "loop", rec::defaulted,
          "A video starts over at its end (otherwise it holds its last frame).", rec::skip_false),
      rec::field<&Media::fit>("fit", rec::defaulted, "How it fills the canvas."),
  };
  static constexpr rec::RecordDesc desc{"LayerKind::Media",
                                        fields,
                                        {},
                                        "qm_core::model::effect_graph::LayerKind::Media",
                                        variant_flags};
  return desc;
}

const rec::RecordDesc& describe(const Solid*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Solid::color>("color", rec::defaulted, "Its colour."),
  };
  static constexpr rec::RecordDesc desc{"LayerKind::Solid",
                                        fields,
                                        {},
                                        "qm_core::model::effect_graph::LayerKind::Solid",
                                        variant_flags};
  return desc;
}

const rec::RecordDesc& describe(const Gradient*) {
  // The stops' positions run along the line from (x0, y0) to (x1, y1) and not across the canvas.
  // On a linear gradient from x 0.25 to x 0.75 at one height, a stop at 0.5 lies in the middle of
  // the canvas, and the stop at 0 lies a quarter of the way in. `stops` has no default, as a
  // gradient without colours says nothing.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Gradient::shape>("shape", rec::defaulted, "Its shape."),
      rec::field<&Gradient::x0>("x0", rec::defaulted, "Start point x (share of the canvas)."),
      rec::field<&Gradient::y0>("y0", rec::defaulted, "Start point y."),
      rec::field<&Gradient::x1>("x1", rec::defaulted, "End point x."),
      rec::field<&Gradient::y1>("y1", rec::defaulted, "End point y."),
      rec::field<&Gradient::stops>("stops", rec::required, "Colour stops (2–8)."),
      rec::field<&Gradient::offset>("offset", rec::defaulted, "Slides the colours along it."),
      rec::field<&Gradient::repeat>("repeat", rec::defaulted, "Repeats past its ends.",
                                    rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{"LayerKind::Gradient",
                                        fields,
                                        {},
                                        "qm_core::model::effect_graph::LayerKind::Gradient",
                                        variant_flags};
  return desc;
}

const rec::RecordDesc& describe(const Noise*) {
  // `evolution` and the offsets move smoothly through one noise, so they suit animation; `seed`
  // picks a different noise, so a change of it makes the picture jump. Each octave of `detail`
  // adds finer structure and more work.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Noise::noise>("noise", rec::defaulted, "Which noise."),
      rec::field<&Noise::scale>("scale", rec::defaulted, "Size of its features, px at 1080."),
      rec::field<&Noise::detail>("detail", rec::defaulted, "Octaves, 1–8."),
      rec::field<&Noise::evolution>("evolution", rec::defaulted,
                                    "Moves through the noise (animate it to make it boil)."),
      rec::field<&Noise::offset_x>("offset_x", rec::defaulted, "Slides it across, px at 1080."),
      rec::field<&Noise::offset_y>("offset_y", rec::defaulted, "Slides it down, px at 1080."),
      rec::field<&Noise::contrast>("contrast", rec::defaulted, "1 = as made."),
      rec::field<&Noise::brightness>("brightness", rec::defaulted, "Added, −1–1."),
      rec::field<&Noise::seed>("seed", rec::defaulted, "Picks a different noise."),
      rec::field<&Noise::color>("color", rec::defaulted,
                                "Colour noise (three channels) instead of grey.", rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{"LayerKind::Noise",
                                        fields,
                                        {},
                                        "qm_core::model::effect_graph::LayerKind::Noise",
                                        variant_flags};
  return desc;
}

const rec::RecordDesc& describe(const Shape*) {
  // `shape` decides which of the other fields matter: `sides` is for polygons and stars, `inner`
  // for stars and rings, `path`, `closed` and `contours` for pen paths. Even-odd filling counts
  // the outlines around a spot: inside one it is filled, inside two it is a hole, inside three it
  // is filled again. `path` and `contours` are skipped while empty, but `closed` has no skip rule
  // and is written in both states. The name `fill_opacity` also keeps it apart from the layer's
  // `opacity`, which stands on the same level once the kind is flattened.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Shape::shape>("shape", rec::defaulted, "Which shape."),
      rec::field<&Shape::width>("width", rec::defaulted, "Width, px at 1080."),
      rec::field<&Shape::height>("height", rec::defaulted, "Height, px at 1080."),
      rec::field<&Shape::roundness>("roundness", rec::defaulted, "Corner rounding, px at 1080."),
      rec::field<&Shape::sides>("sides", rec::defaulted, "Polygon and star points, 3–64."),
      rec::field<&Shape::inner>("inner", rec::defaulted,
                                "A star's or ring's inner size, 0–1 of the outer."),
      rec::field<&Shape::path>("path", rec::defaulted, "A pen path's points (shape `path`).",
                               rec::skip_empty),
      rec::field<&Shape::closed>("closed", rec::defaulted,
                                 "A pen path joins its last point to the first."),
      rec::field<&Shape::contours>("contours", rec::defaulted,
                                   "More closed outlines in the same shape (a compound path). "
                                   "Filled even-odd,\nso an outline inside another cuts a hole.",
                                   rec::skip_empty),
      rec::field<&Shape::trim>(
          "trim", rec::defaulted,
          "How much of a path is drawn, from its start (0–1): animate to write it on."),
      rec::field<&Shape::fill>("fill", rec::defaulted, "The fill colour."),
      rec::field<&Shape::fill_opacity>("fill_opacity", rec::defaulted,
                                       "Fill opacity 0–1 (0: outline only)."),
      rec::field<&Shape::stroke_width>("stroke_width", rec::defaulted,
                                       "Outline width, px at 1080 (0: none)."),
      rec::field<&Shape::stroke>("stroke", rec::defaulted, "The outline colour."),
      rec::field<&Shape::feather>("feather", rec::defaulted, "Edge softness, px at 1080."),
  };
  static constexpr rec::RecordDesc desc{"LayerKind::Shape",
                                        fields,
                                        {},
                                        "qm_core::model::effect_graph::LayerKind::Shape",
                                        variant_flags};
  return desc;
}

const rec::RecordDesc& describe(const Paint*) {
  // The list order has two jobs: later strokes lie over earlier ones, and `reveal` plays them in
  // that order when `timing` takes turns. An erasing stroke works on this layer alone, so it
  // doesn't cut into the layers below.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Paint::strokes>("strokes", rec::required,
                                  "The strokes, in the order they were painted."),
      rec::field<&Paint::reveal>(
          "reveal", rec::defaulted,
          "How much of the painting shows, 0–1 (animate it to paint it on)."),
      rec::field<&Paint::timing>("timing", rec::defaulted, "How `reveal` plays the strokes."),
      rec::field<&Paint::size>("size", rec::defaulted, "Scales every brush."),
  };
  static constexpr rec::RecordDesc desc{"LayerKind::Paint",
                                        fields,
                                        {},
                                        "qm_core::model::effect_graph::LayerKind::Paint",
                                        variant_flags};
  return desc;
}

const rec::RecordDesc& describe(const Edge*) {
  // A set `look` replaces `shape` as the source of the cut and turns `amount` into that look's
  // progress, yet `shape` stays required and has to be present even then. `variant` belongs to the
  // look, so it is skipped at 0, and an edge without a look has neither key.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Edge::shape>("shape", rec::required, "The edge."),
      rec::field<&Edge::amount>("amount", rec::defaulted, "How far it has travelled, 0–1."),
      rec::field<&Edge::angle>("angle", rec::defaulted, "Direction, degrees."),
      rec::field<&Edge::feather>("feather", rec::defaulted, "Softness, px at 1080."),
      rec::field<&Edge::flip>("flip", rec::defaulted, "Swaps the sides.", rec::skip_false),
      rec::field<&Edge::look>("look", rec::optional_defaulted,
                              "Cut the way this film look cuts its picture instead of `shape` "
                              "(`amount`\nis then the look's progress).",
                              rec::skip_none),
      rec::field<&Edge::variant>("variant", rec::defaulted, "That look's variant, 0–3.",
                                 rec::skip_zero),
  };
  static constexpr rec::RecordDesc desc{"LayerKind::Edge",
                                        fields,
                                        {},
                                        "qm_core::model::effect_graph::LayerKind::Edge",
                                        variant_flags};
  return desc;
}

const rec::RecordDesc& describe(const Film*) {
  // Here `look` is required, unlike in Edge, where it is an option. `progress` says how far the
  // look has run and `amount` how strongly it shows, so the two can be animated apart.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Film::look>("look", rec::required, "Which look."),
      rec::field<&Film::variant>("variant", rec::defaulted, "Its variant, 0–3."),
      rec::field<&Film::progress>("progress", rec::defaulted, "How far it has run, 0–1."),
      rec::field<&Film::amount>("amount", rec::defaulted, "Strength 0–1."),
  };
  static constexpr rec::RecordDesc desc{"LayerKind::Film",
                                        fields,
                                        {},
                                        "qm_core::model::effect_graph::LayerKind::Film",
                                        variant_flags};
  return desc;
}

const rec::RecordDesc& describe(const Adjust*) {
  // The first empty pair of braces is the field list and the second the description: this kind has
  // no settings. What it does comes from the layer's own `filters`, so an adjust layer with an
  // empty filter list changes nothing by filtering.
  static constexpr rec::RecordDesc desc{"LayerKind::Adjust",
                                        {},
                                        {},
                                        "qm_core::model::effect_graph::LayerKind::Adjust",
                                        variant_flags};
  return desc;
}

const rec::RecordDesc& describe(const Shader*) {
  // Each entry of `params` can be read in the code as `u.<name>`, so renaming a parameter means
  // changing the source too. An empty list is skipped.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Shader::code>("code", rec::required,
                                "The source: `fn effect(uv: vec2<f32>, p: f32) -> vec4<f32>`."),
      rec::field<&Shader::params>("params", rec::defaulted,
                                  "Named values the code reads as `u.<name>`.", rec::skip_empty),
  };
  static constexpr rec::RecordDesc desc{"LayerKind::Shader",
                                        fields,
                                        {},
                                        "qm_core::model::effect_graph::LayerKind::Shader",
                                        variant_flags};
  return desc;
}

const rec::RecordDesc& describe(const Group*) {
  // Positions are shares of the canvas, so a group without `aspect` changes its proportions with
  // the canvas: a move of 0.1 both ways is 192 by 108 pixels at 1920×1080, but 108 by 108 on a
  // square. With `aspect` at 1 the group is laid out on a square canvas first and then fitted by
  // `fit`, which has no effect otherwise. `space` is skipped at 0, its flat setting.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Group::layers>("layers", rec::required, "Bottom to top."),
      rec::field<&Group::aspect>(
          "aspect", rec::optional_defaulted,
          "The canvas shape its layers were made for (width / height). Set, the group\nis drawn "
          "on a canvas of that shape and fitted to the real one by `fit`, so\nits drawing keeps "
          "its proportions on every canvas size.",
          rec::skip_none),
      rec::field<&Group::fit>("fit", rec::defaulted,
                              "How a group with an `aspect` fills the canvas."),
      rec::field<&Group::space>("space", rec::defaulted,
                                "Flat, or one 3D space its layers share (only on a plain group: "
                                "no filters,\nmatte or `aspect`).",
                                rec::skip_eq(0)),
  };
  static constexpr rec::RecordDesc desc{"LayerKind::Group",
                                        fields,
                                        {},
                                        "qm_core::model::effect_graph::LayerKind::Group",
                                        variant_flags};
  return desc;
}

}  // namespace layer_kind

// The one place that states what an untouched transform is. is_default_transform compares against
// it, so a changed member default in LayerTransform alters at the same time which transforms are
// skipped.
LayerTransform default_transform() { return LayerTransform{}; }

namespace {

// A skip predicate for the 3D fields of LayerTransform. The field arrives as an untyped pointer
// and is cast without a check, so it may be attached only to members of type
// transition_effect::Value; on another type the behaviour is undefined and the compiler gives no
// warning. It compares whole values with an empty Value and not just a number.
bool is_plain_zero(const void* v) {
  return *static_cast<const transition_effect::Value*>(v) == transition_effect::Value{};
}

// Skip predicate for a layer's `transform`, with the same rule about the pointer: it must point to
// a LayerTransform. It is all or nothing: a single member that differs from the default keeps the
// whole record, and the fields' own skip rules then decide which keys it has.
bool is_default_transform(const void* t) {
  return *static_cast<const LayerTransform*>(t) == default_transform();
}

}  // namespace

const rec::EnumDesc& describe(const GroupSpace*) {
  // `flat` comes first because Group skips its `space` at 0. Two tilted layers that cross can show
  // the difference: in a flat group the list order decides which covers the other, while in
  // `three_d` their depth does.
  static constexpr rec::EnumValue values[] = {
      {"flat", "Its layers are drawn together flat, then the group moves as one picture."},
      {"three_d",
       "Its layers share one 3D space: each keeps its own tilt and depth inside the\ngroup's, and "
       "they're drawn back to front (cubes, folds, doors)."},
  };
  static constexpr auto desc =
      rec::enum_desc<GroupSpace>("GroupSpace", values, "How a group places its layers.",
                                 "qm_core::model::effect_graph::GroupSpace");
  return desc;
}

const rec::VariantDesc& describe(const LayerKind*) {
  // `particles` is the one entry that isn't a layer_kind record: it wraps a boxed type from
  // another namespace and uses that type's own description, so it has no table here. `group`
  // closes the circle back to EffectGraphLayer. `subject`, `edge` and `noise` are often there to
  // serve as a matte for another layer and not to be seen themselves.
  static constexpr rec::AltDesc alts[] = {
      rec::record_alt<layer_kind::Clip>(
          "clip", "Picture A (outgoing) or B (incoming); in a clip effect, the clip (`this`)."),
      rec::record_alt<layer_kind::Subject>(
          "subject",
          "Clip effects: the clip's subject (the person, a chosen subject or a tracked\nshape), "
          "cut out or as a matte. Draws nothing until the clip has one."),
      rec::record_alt<layer_kind::Media>("media", "An image or video from the effect's assets."),
      rec::record_alt<layer_kind::Solid>("solid", "A colour over the whole canvas."),
      rec::record_alt<layer_kind::Gradient>("gradient", "A colour gradient."),
      rec::record_alt<layer_kind::Noise>(
          "noise", "Fractal noise: the organic matte behind burns, dissolves and ink."),
      rec::record_alt<layer_kind::Shape>("shape", "A vector shape."),
      rec::record_alt<layer_kind::Paint>("paint", "Brush strokes (§7.3)."),
      rec::record_alt<layer_kind::Edge>(
          "edge",
          "A built-in reveal edge (format 1's masks), white where the picture underneath\nshows: "
          "use it as a matte."),
      rec::record_alt<layer_kind::Film>("film",
                                        "A film look over everything below it in its group."),
      rec::record_alt<layer_kind::Adjust>("adjust",
                                          "Its filters apply to everything below it in its group."),
      rec::newtype_alt<rec::Box<particles::Particles>>(
          "particles",
          "Particles (sparkles, hearts, embers): each one's place, size, turn, colour and\nage are "
          "worked out from the time and its number alone, so any frame draws the\nsame on its own "
          "(preview = export) and scrubbing costs what one frame costs.\nEmitted round the layer's "
          "position (bind it to the face or the subject)."),
      rec::record_alt<layer_kind::Shader>("shader", "Your own WGSL (§7.5)."),
      rec::record_alt<layer_kind::Group>(
          "group", "Layers composited on their own, then treated as one layer."),
  };
  // The tag key is `type`, as for filters. The two don't clash, because a layer's filters sit one
  // level deeper in its `filters` list.
  static constexpr auto desc = rec::internal<LayerKind>(
      "LayerKind", "type", alts, "What a layer draws.", "qm_core::model::effect_graph::LayerKind");
  return desc;
}

const rec::RecordDesc& describe(const LayerTransform*) {
  using T = LayerTransform;
  // Moves are shares, so `x` at 0.1 is 192 pixels on a canvas 1920 wide. The extra scales come on
  // top of `scale`: 2 with a `scale_x` of 0.5 gives normal width and double height. For a cube
  // whose faces are 0.5 of the canvas height wide, `anchor_z` is 0.25, half an edge behind each
  // face, so the faces turn about one shared middle. The four 3D fields are skipped while they
  // equal an empty Value; the nine others are written whenever the transform is.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::x>("x", rec::defaulted, "Move right, share of the canvas width."),
      rec::field<&T::y>("y", rec::defaulted, "Move down, share of the canvas height."),
      rec::field<&T::scale>("scale", rec::defaulted, "Size (1 = 100%)."),
      rec::field<&T::scale_x>("scale_x", rec::defaulted, "Extra width scale."),
      rec::field<&T::scale_y>("scale_y", rec::defaulted, "Extra height scale."),
      rec::field<&T::rotation>("rotation", rec::defaulted, "Turn, clockwise degrees."),
      rec::field<&T::skew>("skew", rec::defaulted, "Slant, degrees."),
      rec::field<&T::anchor_x>(
          "anchor_x", rec::defaulted,
          "The point it turns and scales about, share of the canvas width (0.5 = middle)."),
      rec::field<&T::anchor_y>("anchor_y", rec::defaulted, "The same, share of the canvas height."),
      rec::field<&T::rotate_x>("rotate_x", rec::defaulted,
                               "Tilt about the horizontal axis, degrees: + leans the top away (3D, "
                               "as the\neditor's tilt).",
                               rec::skip_if(&is_plain_zero)),
      rec::field<&T::rotate_y>(
          "rotate_y", rec::defaulted,
          "Turn about the vertical axis, degrees: + brings the right side nearer (3D).",
          rec::skip_if(&is_plain_zero)),
      rec::field<&T::z>("z", rec::defaulted,
                        "Depth, share of the canvas height: + is farther away (3D).",
                        rec::skip_if(&is_plain_zero)),
      rec::field<&T::anchor_z>("anchor_z", rec::defaulted,
                               "The depth of the point it turns about, share of the canvas height "
                               "(+ behind the\nlayer: a cube's faces turn about its middle).",
                               rec::skip_if(&is_plain_zero)),
  };
  static constexpr rec::RecordDesc desc{
      "LayerTransform", fields,
      "Where a layer sits and how it's turned and sized. Positions are shares of the canvas.",
      "qm_core::model::effect_graph::LayerTransform"};
  return desc;
}

const rec::EnumDesc& describe(const LayerBlend*) {
  // `normal` has to stay first, since the layer skips `blend` at 0. The last two are not colour
  // mixes but cut what lies below: where the layer is absent, `stencil_alpha` removes the picture
  // underneath and `silhouette_alpha` keeps it.
  static constexpr rec::EnumValue values[] = {
      {"normal"},
      {"add"},
      {"screen"},
      {"multiply"},
      {"overlay"},
      {"soft_light"},
      {"hard_light"},
      {"color_dodge"},
      {"color_burn"},
      {"linear_burn"},
      {"linear_light"},
      {"vivid_light"},
      {"pin_light"},
      {"hard_mix"},
      {"lighten"},
      {"darken"},
      {"lighter_color"},
      {"darker_color"},
      {"difference"},
      {"exclusion"},
      {"subtract"},
      {"divide"},
      {"hue"},
      {"saturation"},
      {"color"},
      {"luminosity"},
      {"stencil_alpha", "Keeps what's under it only where this layer is (cuts everything below)."},
      {"silhouette_alpha", "Cuts a hole in everything below where this layer is."},
  };
  static constexpr auto desc = rec::enum_desc<LayerBlend>(
      "LayerBlend", values, "How a layer's colours mix with the layers under it.",
      "qm_core::model::effect_graph::LayerBlend");
  return desc;
}

const rec::RecordDesc& describe(const Matte*) {
  // The matte is found by id within the same group, so moving either layer to another group breaks
  // the link. Being named here also takes the matte layer out of the picture.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Matte::layer>("layer", rec::required, "The matte layer's id."),
      rec::field<&Matte::mode>("mode", rec::defaulted, "How it's read."),
  };
  static constexpr rec::RecordDesc desc{
      "Matte", fields,
      "A track matte: another layer in the same group decides where this one shows. A\nlayer used "
      "as a matte isn't drawn itself.",
      "qm_core::model::effect_graph::Matte"};
  return desc;
}

const rec::EnumDesc& describe(const Backface*) {
  // `show` stands first so that it is the value 0, which the layer skips. On a cube, `hide` leaves
  // out the faces turned away, and a card made of two layers back to back shows one at a time.
  static constexpr rec::EnumValue values[] = {
      {"show", "Seen from behind, mirrored."},
      {"hide", "Not drawn while turned away (a cube's or a card's far side)."},
  };
  static constexpr auto desc = rec::enum_desc<Backface>(
      "Backface", values,
      "Whether a layer turned away from the viewer still shows (mirrored) or is hidden.",
      "qm_core::model::effect_graph::Backface");
  return desc;
}

const rec::RecordDesc& describe(const EffectGraphLayer*) {
  using L = EffectGraphLayer;
  // Skip rules keep a simple layer short: a visible solid with default transform, normal blend, no
  // matte, no filters and its back shown has just `id`, `name`, `from`, `to`, `opacity`, `type`
  // and `color`. `from` and `to` are progress values: 0.25 and 0.5 show the layer for the second
  // quarter, up to and including 0.5. `type` and `color` come from the flattened kind, so no kind
  // may use a key listed here. Changing an `id` means changing the mattes and displace maps that
  // name it.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&L::id>("id", rec::required,
                         "Unique in the effect: mattes and displace maps refer to it."),
      rec::field<&L::name>("name", rec::required, "The name in the Lab's layer stack."),
      rec::field<&L::hidden>("hidden", rec::defaulted,
                             "Turned off (not drawn, not usable as a matte).", rec::skip_false),
      rec::field<&L::from>("from", rec::defaulted, "Progress at which it starts showing."),
      rec::field<&L::to>("to", rec::defaulted, "Progress after which it stops showing."),
      rec::field<&L::transform>("transform", rec::defaulted, "Where it sits.",
                                rec::skip_if(&is_default_transform)),
      rec::field<&L::opacity>("opacity", rec::defaulted, "0–1."),
      rec::field<&L::blend>("blend", rec::defaulted, "How it mixes with the layers under it.",
                            rec::skip_eq(0)),
      rec::field<&L::matte>("matte", rec::optional_defaulted,
                            "Another layer that decides where this one shows.", rec::skip_none),
      rec::field<&L::filters>("filters", rec::defaulted, "Applied to its content, in order.",
                              rec::skip_empty),
      rec::field<&L::backface>("backface", rec::defaulted,
                               "Whether its back shows when it's turned away (3D).",
                               rec::skip_eq(0)),
      rec::flatten<&L::kind>(),
  };
  static constexpr rec::RecordDesc desc{"EffectGraphLayer", fields, "A layer of a format-2 effect.",
                                        "qm_core::model::effect_graph::EffectGraphLayer"};
  return desc;
}

}  // namespace qm_core::model::effect_graph
