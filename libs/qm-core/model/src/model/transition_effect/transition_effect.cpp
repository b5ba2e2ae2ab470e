/*
 * Describes the records of a transition effect for the rec layer: one describe overload per type,
 * each returning a static table of keys, field rules and help texts. The tables nest as the data
 * does: an effect holds layers, a camera and variants, and a layer flattens its kind, whose four
 * alternatives are described in effect_layer_kind. Two helpers sit between them: is_default_camera
 * decides when the camera can be skipped, and transition_variant_index turns a variant's name into
 * its position.
 */
#include "qm/core/model/transition_effect/transition_effect.hpp"

#include <nlohmann/json.hpp>

namespace qm_core::model::transition_effect {

namespace rec = qm_core::rec;

namespace effect_layer_kind {

namespace {
// Shared by the four layer kinds below, which are alternatives of EffectLayerKind and not records
// used on their own. A new kind needs the same flag, as well as an entry in the alts of
// EffectLayerKind.
constexpr std::uint8_t variant_flags = rec::record_variant;
}  // namespace

// Only the picture is marked required; the placement fields are defaulted. These keys end up
// beside the layer's own (see EffectLayer), so none of them may be called "name", "hidden" or
// "type".
const rec::RecordDesc& describe(const Clip*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Clip::clip>("clip", rec::required, "Which picture."),
      rec::field<&Clip::x>("x", rec::defaulted, "Move right, as a share of the canvas width."),
      rec::field<&Clip::y>("y", rec::defaulted, "Move down, as a share of the canvas height."),
      rec::field<&Clip::scale>("scale", rec::defaulted, "Size (1 = 100%)."),
      rec::field<&Clip::rotation>("rotation", rec::defaulted, "Turn, clockwise degrees."),
      rec::field<&Clip::opacity>("opacity", rec::defaulted, "Opacity 0–1."),
      rec::field<&Clip::blur>("blur", rec::defaulted, "Blur, pixels at 1080."),
  };
  static constexpr rec::RecordDesc desc{"EffectLayerKind::Clip",
                                        fields,
                                        {},
                                        "qm_core::model::transition_effect::EffectLayerKind::Clip",
                                        variant_flags};
  return desc;
}

// The edge's shape must be given, the rest is defaulted. Flip also carries skip_false, so a mask
// that isn't flipped has no such key when written.
const rec::RecordDesc& describe(const Mask*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Mask::shape>("shape", rec::required, "The edge."),
      rec::field<&Mask::amount>("amount", rec::defaulted, "How far it has travelled, 0–1."),
      rec::field<&Mask::angle>("angle", rec::defaulted, "Direction, degrees (0 = left to right)."),
      rec::field<&Mask::feather>("feather", rec::defaulted, "Edge softness, pixels at 1080."),
      rec::field<&Mask::flip>("flip", rec::defaulted,
                              "Swaps which side shows the picture underneath.", rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{"EffectLayerKind::Mask",
                                        fields,
                                        {},
                                        "qm_core::model::transition_effect::EffectLayerKind::Mask",
                                        variant_flags};
  return desc;
}

// Unlike Mask::flip, the cut flag has no skip rule, so false is not treated as something to leave
// out.
const rec::RecordDesc& describe(const FilmLook*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&FilmLook::look>("look", rec::required, "Which look."),
      rec::field<&FilmLook::variant>("variant", rec::defaulted, "Its variant, 0–3."),
      rec::field<&FilmLook::progress>("progress", rec::defaulted, "How far the look has run, 0–1."),
      rec::field<&FilmLook::amount>("amount", rec::defaulted, "Strength 0–1."),
      rec::field<&FilmLook::cut>("cut", rec::defaulted,
                                 "It also cuts the top picture away the way the built-in look "
                                 "does."),
  };
  static constexpr rec::RecordDesc desc{
      "EffectLayerKind::FilmLook",
      fields,
      {},
      "qm_core::model::transition_effect::EffectLayerKind::FilmLook",
      variant_flags};
  return desc;
}

// The colour is required because a fill has nothing sensible to draw without one, while opacity is
// defaulted.
const rec::RecordDesc& describe(const Fill*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Fill::color>("color", rec::required, "`#RRGGBB`."),
      rec::field<&Fill::opacity>("opacity", rec::defaulted, "Opacity 0–1."),
  };
  static constexpr rec::RecordDesc desc{"EffectLayerKind::Fill",
                                        fields,
                                        {},
                                        "qm_core::model::transition_effect::EffectLayerKind::Fill",
                                        variant_flags};
  return desc;
}

}  // namespace effect_layer_kind

namespace {

// Skip test for TransitionEffect's camera field. It gets an untyped pointer, so it may only be
// attached to a field of type EffectCamera, or the cast reads the wrong type. Comparing with a
// freshly built EffectCamera keeps the default value in one place. A field added to EffectCamera
// has to be compared here too, otherwise a camera that differs only in that field would count as
// default and be dropped on writing.
bool is_default_camera(const void* c) {
  return static_cast<const EffectCamera*>(c)->perspective == EffectCamera{}.perspective;
}

}  // namespace

// Finds a variant's position among the names that clip::transition_variants gives for this kind.
// With names "a", "b", "c", the JSON string "b" gives 1. A value that isn't a string, an unknown
// name or an empty list gives nullopt, so the caller can tell "no such variant" from variant 0.
std::optional<std::uint8_t> transition_variant_index(clip::TransitionKind kind,
                                                     const nlohmann::json& name) {
  // Has to come before get_ref, which throws when the JSON value is not a string.
  if (!name.is_string()) return std::nullopt;
  const auto& text = name.get_ref<const std::string&>();
  const auto names = clip::transition_variants(kind);
  // The match is exact, including case, and the first of two equal names wins. The position is
  // narrowed to eight bits, so a kind's list must not grow past 256 names.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == text) return static_cast<std::uint8_t>(i);
  return std::nullopt;
}

// The alternative is told apart by the key "type", whose value is one of the names here, such as
// "mask". These names are part of the file format: renaming one would stop existing files from
// matching it.
const rec::VariantDesc& describe(const EffectLayerKind*) {
  static constexpr rec::AltDesc alts[] = {
      rec::record_alt<effect_layer_kind::Clip>(
          "clip", "Moves, scales, turns, fades or blurs one of the pictures."),
      rec::record_alt<effect_layer_kind::Mask>(
          "mask", "Reveals the picture underneath through the top picture."),
      rec::record_alt<effect_layer_kind::FilmLook>("film_look",
                                                   "One of the film looks, over both pictures."),
      rec::record_alt<effect_layer_kind::Fill>("fill",
                                               "A colour over the whole frame (dips, flashes)."),
  };
  static constexpr auto desc =
      rec::internal<EffectLayerKind>("EffectLayerKind", "type", alts, "What a layer does.",
                                     "qm_core::model::transition_effect::EffectLayerKind");
  return desc;
}

// Flattening puts the kind's keys at the layer's own level, so a mask layer reads like name, type,
// shape, amount and not as a nested object. That is why the field names of the four kinds must
// stay clear of "name", "hidden" and "type".
const rec::RecordDesc& describe(const EffectLayer*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&EffectLayer::name>("name", rec::required,
                                     "The name shown in the Lab's layer stack."),
      rec::field<&EffectLayer::hidden>("hidden", rec::defaulted,
                                       "Turned off in the Lab (not drawn).", rec::skip_false),
      rec::flatten<&EffectLayer::kind>(),
  };
  static constexpr rec::RecordDesc desc{"EffectLayer", fields, "A layer of an effect.",
                                        "qm_core::model::transition_effect::EffectLayer"};
  return desc;
}

// The whole record is skipped by the effect when is_default_camera finds nothing changed, so a new
// field here needs a matching comparison there.
const rec::RecordDesc& describe(const EffectCamera*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&EffectCamera::perspective>(
          "perspective", rec::defaulted,
          "Distance from the canvas, in canvas heights (the editor's 1.8): smaller is a\nwider "
          "lens and stronger perspective. 0.5–10."),
  };
  static constexpr rec::RecordDesc desc{
      "EffectCamera", fields,
      "The camera 3D layers are seen through: it looks at the middle of the canvas.",
      "qm_core::model::transition_effect::EffectCamera"};
  return desc;
}

// Both parts are required: a path without a value, or a value without a path, changes nothing that
// could be named. The path addresses the effect's JSON by key, so renaming a key in the tables of
// this file breaks the variants that point at it.
const rec::RecordDesc& describe(const VariantSet*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&VariantSet::path>(
          "path", rec::required,
          "JSON pointer into the effect file, e.g. `/stack/2/transform/rotation` or "
          "`/duration`\n(not `/id`, `/format`, `/name`, `/base_name` or `/variants`)."),
      rec::field<&VariantSet::value>("value", rec::required, "Its value in this variant."),
  };
  static constexpr rec::RecordDesc desc{"VariantSet", fields, "One setting a variant changes.",
                                        "qm_core::model::transition_effect::VariantSet"};
  return desc;
}

// Because the settings are applied in order, two entries with the same path leave the later value
// in force. An empty set is allowed and gives the effect as it is under another name.
const rec::RecordDesc& describe(const EffectVariant*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&EffectVariant::name>("name", rec::required,
                                       "The name shown on its tile (1–40 characters)."),
      rec::field<&EffectVariant::set>("set", rec::defaulted,
                                      "What it changes, applied in order to the effect as it is."),
  };
  static constexpr rec::RecordDesc desc{
      "EffectVariant", fields, "A version of an effect: its name and the settings it changes.",
      "qm_core::model::transition_effect::EffectVariant"};
  return desc;
}

// Root record of an effect file. Format, id and name are the required fields, and every field
// added after them is defaulted or optional, which lets older files without those keys still be
// read. Keep to that when adding a field. Variant numbers are shifted by one against the list: 0
// is the effect itself, so a cut's variant 2 is the second entry, variants[1].
const rec::RecordDesc& describe(const TransitionEffect*) {
  using E = TransitionEffect;
  // The first six fields carry no skip rule, and the rest are left out when they hold their
  // resting value: an empty list, false, none, kind 0 or the default camera. So a plain effect
  // makes a short file, and an older feature set doesn't fill up with keys it never uses. A skip
  // rule must agree with the field's default, since a skipped value comes back as that default on
  // reading.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&E::format>("format", rec::required, "File format version ([`EFFECT_FORMAT`])."),
      rec::field<&E::id>("id", rec::required, "Stable id: clips refer to the effect by it."),
      rec::field<&E::name>("name", rec::required, "The name shown in the Transitions panel."),
      rec::field<&E::fallback>(
          "fallback", rec::defaulted,
          "Read from older files and kept so they round-trip. Nothing draws it: a cut whose\n"
          "effect is missing plays as a plain cut, never a look nobody chose."),
      rec::field<&E::duration>("duration", rec::defaulted, "Default length."),
      rec::field<&E::top>("top", rec::defaulted, "Which picture is drawn on top of the other."),
      rec::field<&E::layers>("layers", rec::defaulted,
                             "Format 1 layers, drawn in order (empty in format 2).",
                             rec::skip_empty),
      rec::field<&E::stack>("stack", rec::defaulted,
                            "Format 2 layers, bottom to top (empty in format 1).", rec::skip_empty),
      rec::field<&E::assets>("assets", rec::defaulted,
                             "Format 2 images and videos packaged with the effect.",
                             rec::skip_empty),
      rec::field<&E::camera>("camera", rec::defaulted, "How format 2's 3D layers are seen.",
                             rec::skip_if(&is_default_camera)),
      rec::field<&E::sound>(
          "sound", rec::optional_defaulted,
          "The sound a cut with this effect plays when its sound is on and none is picked:\na "
          "built-in transition sound (`/sound`, so each variant can set its own). None\nplays the "
          "fallback look's sound.",
          rec::skip_none),
      rec::field<&E::base_name>(
          "base_name", rec::optional_defaulted,
          "The name of the default variant, the effect as it is (e.g. \"Cells\"). None: it is\n"
          "called \"Default\".",
          rec::skip_none),
      rec::field<&E::variants>(
          "variants", rec::defaulted,
          "Other versions of the effect in the same file (up to [`MAX_EFFECT_VARIANTS`]): each\n"
          "changes some of its settings. A cut picks one with `ClipTransition::variant` (0 is\n"
          "the effect as it is, 1 the first variant here).",
          rec::skip_empty),
      rec::field<&E::kind>(
          "kind", rec::defaulted,
          "A transition (between two clips) or a clip effect (on one clip; format 3).",
          rec::skip_eq(0)),
      rec::field<&E::clip>("clip", rec::optional_defaulted,
                           "A clip effect's own settings (span, cycle, needs, cost, controls).",
                           rec::skip_none),
      rec::field<&E::edited>(
          "edited", rec::defaulted,
          "Changed inside this project (`transition_effect_edit`). A built-in effect is\n"
          "otherwise brought up to date when the project opens, so a fix to one reaches the\n"
          "projects already using it; an effect edited here is the person's and is left alone.",
          rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{
      "TransitionEffect", fields,
      "A transition built in the Rovuzedira Vir (an `.qmtransition` file).",
      "qm_core::model::transition_effect::TransitionEffect"};
  return desc;
}

}  // namespace qm_core::model::transition_effect
