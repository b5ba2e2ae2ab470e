/*
 * Describes the preset records to the `rec` layer and loads a catalogue of them from JSON. Each
 * entry says in `how` which kind of thing makes it, as a variant told apart by its `type` word,
 * and the records in the `how` namespace describe what each kind carries. The `Catalogue`
 * constructor turns a JSON array into entries through these descriptions, and `find` then looks
 * them up by id or alias.
 */
#include "qm/core/catalog/preset_entry.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "qm/core/rec/api.hpp"
#include "qm/core/text/sip_hash.hpp"

namespace qm_core::catalog::presets {

namespace how {

// Writes the `describe` overload for a maker that has one required field. `#Type` puts the type's
// name into both strings, so `Code` gives "PresetHow::Code". The record is marked `record_variant`
// since it is used as an alternative of `PresetHow`.
#define QM_PRESET_HOW_ONE(Type, member, key, text)                                        \
  const rec::RecordDesc& describe(const Type*) {                                          \
    static constexpr rec::FieldDesc fields[] = {                                          \
        rec::field<&Type::member>(key, rec::required, text),                              \
    };                                                                                    \
    static constexpr rec::RecordDesc desc{"PresetHow::" #Type,                            \
                                          fields,                                         \
                                          {},                                             \
                                          "qm_core::catalog::presets::PresetHow::" #Type, \
                                          rec::record_variant};                           \
    return desc;                                                                          \
  }
// The member is given twice, once as a name for the compiler and once as the key in the data. The
// two agree in these uses, but nothing enforces that.
QM_PRESET_HOW_ONE(Code, preset, "preset", "The code layer preset.")
QM_PRESET_HOW_ONE(Generator, generator, "generator", "The generator.")
QM_PRESET_HOW_ONE(MediaShot, kind, "kind", "The camera move.")
QM_PRESET_HOW_ONE(BlurRamp, style, "style", "\"ramp\", \"sweep\" or \"reveal\".")
QM_PRESET_HOW_ONE(Focus, look, "look", "The focus look.")
QM_PRESET_HOW_ONE(Device, device, "device", "The device mockup.")
QM_PRESET_HOW_ONE(Transition, kind, "kind", "The built-in transition.")
QM_PRESET_HOW_ONE(TransitionEffect, effect, "effect", "The transition effect package.")
QM_PRESET_HOW_ONE(ClipEffect, effect, "effect", "The built-in clip effect.")
#undef QM_PRESET_HOW_ONE

const rec::RecordDesc& describe(const Recipe*) {
  // `recipe` must be there, while `fixed` may be left out when the item passes no options of its
  // own.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Recipe::recipe>("recipe", rec::required, "The recipe."),
      rec::field<&Recipe::fixed>("fixed", rec::optional_defaulted,
                                 "Recipe options the item always passes."),
  };
  static constexpr rec::RecordDesc desc{"PresetHow::Recipe",
                                        fields,
                                        {},
                                        "qm_core::catalog::presets::PresetHow::Recipe",
                                        rec::record_variant};
  return desc;
}

// Only the settings are required. The entrance, blur ramp and colour behind the text are extras,
// so a plain styled text needs no more than `args`.
const rec::RecordDesc& describe(const TextStyle*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&TextStyle::args>("args", rec::required, "The text layer's settings."),
      rec::field<&TextStyle::enter>("enter", rec::defaulted,
                                    "Per property, the keys of its entrance."),
      rec::field<&TextStyle::ramp>("ramp", rec::optional_defaulted, "A blur ramp."),
      rec::field<&TextStyle::paper>("paper", rec::optional_defaulted, "A colour behind the text."),
  };
  static constexpr rec::RecordDesc desc{"PresetHow::TextStyle",
                                        fields,
                                        {},
                                        "qm_core::catalog::presets::PresetHow::TextStyle",
                                        rec::record_variant};
  return desc;
}

// A name alone isn't enough: the group says whether the motion belongs to an entrance, an exit or
// an emphasis, so both are required.
const rec::RecordDesc& describe(const Motion*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Motion::group>("group", rec::required, "\"entrance\", \"exit\" or \"emphasis\"."),
      rec::field<&Motion::name>("name", rec::required, "The motion's name (\"Fade\")."),
  };
  static constexpr rec::RecordDesc desc{"PresetHow::Motion",
                                        fields,
                                        {},
                                        "qm_core::catalog::presets::PresetHow::Motion",
                                        rec::record_variant};
  return desc;
}

// Not the `Look` of the pill styles, which lives in the namespace above. The full name in the
// description keeps the two apart. The grade is optional here, as a look can stand without one.
const rec::RecordDesc& describe(const Look*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Look::look>("look", rec::required, "The look."),
      rec::field<&Look::grade>("grade", rec::optional_defaulted, "A colour grade it sets."),
  };
  static constexpr rec::RecordDesc desc{"PresetHow::Look",
                                        fields,
                                        {},
                                        "qm_core::catalog::presets::PresetHow::Look",
                                        rec::record_variant};
  return desc;
}

// Unlike in `Look`, the grade is required, because this kind has to say what it sets as well as
// which effect it is.
const rec::RecordDesc& describe(const GradeEffect*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&GradeEffect::effect>("effect", rec::required, "The grade effect."),
      rec::field<&GradeEffect::grade>("grade", rec::required, "The grade it sets."),
  };
  static constexpr rec::RecordDesc desc{"PresetHow::GradeEffect",
                                        fields,
                                        {},
                                        "qm_core::catalog::presets::PresetHow::GradeEffect",
                                        rec::record_variant};
  return desc;
}

}  // namespace how

// The word under `type` selects the alternative, and those words are part of the data format. For
// example, `"type": "motion"` calls for a `group` and a `name` beside it. `AppIcon` is a unit
// alternative with no fields, so it has no `describe` of its own above.
const rec::VariantDesc& describe(const PresetHow*) {
  static constexpr rec::AltDesc alts[] = {
      rec::record_alt<how::Recipe>("recipe", "A built-in recipe scene."),
      rec::record_alt<how::TextStyle>("text_style", "A styled text layer with its entrance."),
      rec::record_alt<how::Code>("code", "A code layer."),
      rec::record_alt<how::Generator>("generator", "A procedural generator layer."),
      rec::record_alt<how::MediaShot>("media_shot", "A camera move on a picture or video."),
      rec::record_alt<how::Motion>("motion", "An entrance, exit or emphasis on a layer."),
      rec::record_alt<how::Look>("look", "A colour look on a video."),
      rec::record_alt<how::GradeEffect>("grade_effect", "One grade effect."),
      rec::unit_alt<how::AppIcon>("app_icon", "The rounded app-icon shape on a picture."),
      rec::record_alt<how::BlurRamp>("blur_ramp", "A blur ramp on a layer."),
      rec::record_alt<how::Focus>("focus", "A focus look."),
      rec::record_alt<how::Device>("device", "A device mockup around a layer."),
      rec::record_alt<how::Transition>("transition", "A built-in transition on a cut."),
      rec::record_alt<how::TransitionEffect>("transition_effect",
                                             "A transition-effect package on a cut."),
      rec::record_alt<how::ClipEffect>("clip_effect", "A clip effect on a layer."),
  };
  // Fails to compile when a type is added to the variant without a line here, or the other way
  // round. It compares the counts alone, so it doesn't notice two alternatives in a different
  // order or one listed twice.
  static_assert(std::size(alts) == std::variant_size_v<PresetHowBase>);
  static constexpr auto desc =
      rec::internal<PresetHow>("PresetHow", "type", alts, "How a catalogue item is made.",
                               "qm_core::catalog::presets::PresetHow");
  return desc;
}

// Describes one setting in the panel and carries its limits; it doesn't apply them. `max` depends
// on the kind: 40 is the highest value of a slider but the greatest length of a text. The key is
// "default" while the member is `default_value`, because `default` is a reserved word in C++.
const rec::RecordDesc& describe(const PresetValue*) {
  using T = PresetValue;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::name>("name", rec::required, "The option the maker receives."),
      rec::field<&T::label>("label", rec::required, "What people see."),
      rec::field<&T::section>("section", rec::optional_defaulted, "A sub-heading in the panel."),
      rec::field<&T::kind>("kind", rec::required,
                           "What the panel offers (\"text\", \"slider\" ...)."),
      rec::field<&T::default_value>("default", rec::defaulted, "The default."),
      rec::field<&T::min>("min", rec::optional_defaulted, "Lower limit."),
      rec::field<&T::max>("max", rec::optional_defaulted, "Upper limit (of a text: its length)."),
      rec::field<&T::options>("options", rec::defaulted, "The choices of a \"choice\"."),
  };
  static constexpr rec::RecordDesc desc{"PresetValue", fields, "One value a person may set.",
                                        "qm_core::catalog::presets::PresetValue"};
  return desc;
}

// `at` is counted from the item's start and may be below zero: -0.5 puts the sound half a second
// ahead of the item.
const rec::RecordDesc& describe(const PresetSound*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&PresetSound::preset>("preset", rec::required, "The sound effect."),
      rec::field<&PresetSound::at>("at", rec::required,
                                   "Seconds from the item's start; negative leads in."),
  };
  static constexpr rec::RecordDesc desc{"PresetSound", fields, "A sound that comes with an item.",
                                        "qm_core::catalog::presets::PresetSound"};
  return desc;
}

// Seven fields are required: `id`, `name`, `tab`, `section`, `group`, `how` and `use_when`. An
// element that lacks one of them doesn't become an entry. `aliases` is what lets an id change
// without breaking saved references, so a former id should be added there when `id` is changed.
const rec::RecordDesc& describe(const PresetEntry*) {
  using T = PresetEntry;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::fonts>("fonts", rec::defaulted, "Font families it uses."),
      rec::field<&T::id>("id", rec::required, "The catalogue id (\"text.chrome\")."),
      rec::field<&T::name>("name", rec::required, "Its title in the panel."),
      rec::field<&T::tab>("tab", rec::required, "The panel tab."),
      rec::field<&T::section>("section", rec::required, "The section in the tab."),
      rec::field<&T::group>("group", rec::required, "The heading in the section."),
      rec::field<&T::how>("how", rec::required, "How it is made."),
      rec::field<&T::values>("values", rec::defaulted, "What a person may set, in panel order."),
      rec::field<&T::use_when>("use_when", rec::required, "What it looks like and when to use it."),
      rec::field<&T::tags>("tags", rec::defaulted, "Search words."),
      rec::field<&T::seconds>("seconds", rec::defaulted, "Its usual length; 0 for none."),
      rec::field<&T::where_>("where_", rec::defaulted, "Where it goes when added."),
      rec::field<&T::favourite>("favourite", rec::optional_defaulted,
                                "The key favourites keep it under."),
      rec::field<&T::aliases>("aliases", rec::defaulted, "Former ids that still find it."),
      rec::field<&T::needs>("needs", rec::optional_defaulted,
                            "What the footage must show: \"person\" or \"face\"."),
      rec::field<&T::sound>("sound", rec::optional_defaulted, "A sound that comes with it."),
      rec::field<&T::captions>("captions", rec::optional_defaulted,
                               "Where captions read best with it."),
  };
  static constexpr rec::RecordDesc desc{"PresetEntry", fields, "One item of the preset catalogue.",
                                        "qm_core::catalog::presets::PresetEntry"};
  return desc;
}

// The fingerprint is taken from the raw text before parsing. It's therefore set even when the text
// isn't valid JSON, and it changes with white space alone. Text that doesn't parse, or isn't an
// array, leaves the catalogue empty.
Catalogue::Catalogue(std::string_view text) : fingerprint_(text_fingerprint(text)) {
  auto parsed = rec::parse_json(text);
  if (!parsed || !parsed->is_array()) return;
  for (nlohmann::json& element : *parsed) {
    // The catalogue spells the place "where"; the record keeps it as "where_".
    if (element.is_object() && element.contains("where")) element["where_"] = element["where"];
    // Each element is converted by itself, so one that doesn't fit is left out without a message
    // and the rest still load in their order. Moving from the element is fine, as the parsed tree
    // is dropped when the constructor ends.
    auto entry = rec::from_tree<PresetEntry>(std::move(element));
    if (entry) entries_.push_back(std::move(*entry));
  }
}

// Hashes the bytes and then one end byte. 0xff can't occur in valid UTF-8, so it marks an end that
// no such text contains. The byte is part of the result: leaving it out would change the
// fingerprint of the same text.
std::uint64_t text_fingerprint(std::string_view bytes) {
  text::SipHash13 h;
  h.write(bytes);
  const unsigned char end = 0xff;
  h.write(&end, 1);
  return h.finish();
}

// Matches the id exactly and returns null if nothing fits. The pointer leads into `entries_`, so
// it lasts no longer than the catalogue.
const PresetEntry* Catalogue::find(std::string_view id) const {
  for (const PresetEntry& e : entries_)
    if (e.id == id) return &e;
  // Aliases get a second pass so that a current id wins wherever its entry stands. If the first
  // entry has the alias "text.old" and a later one has it as its id, the later one is found.
  for (const PresetEntry& e : entries_)
    for (const std::string& alias : e.aliases)
      if (alias == id) return &e;
  return nullptr;
}

}  // namespace qm_core::catalog::presets
