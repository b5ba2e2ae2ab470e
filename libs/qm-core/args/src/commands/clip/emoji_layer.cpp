/*
 * Describes the emoji commands and the two enums they rely on, the look and the skin tone. The
 * enum overloads return an EnumDesc made from a table of names, the command overloads a RecordDesc
 * made from a table of fields; all of these are static, so the references stay valid. Adding needs
 * an emoji and a start time, while editing needs only the layer. Several fields matter only for a
 * moving emoji, a rule that is written in their texts and not in their flags.
 */
#include "qm/core/commands/clip/emoji_layer.hpp"

namespace qm_core::commands::clip::emoji_layer {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const EmojiLook*) {
  // `3d` cannot be a C++ identifier, so this text name has to differ from the enumerator's own
  // name. The type path given below also lies in `qm_core::emoji`, not in the namespace around
  // this function.
  static constexpr rec::EnumValue values[] = {
      {"3d", "The rendered 3D look (a 256 px picture: sharp up to about 256 px on screen)."},
      {"color",
       "The Color look: vector, sharp at any size, and the one moving emoji are made from."},
  };
  static constexpr auto desc = rec::enum_desc<EmojiLook>(
      "EmojiLook", values, "How an emoji is drawn.", "qm_core::emoji::EmojiLook");
  return desc;
}

const rec::EnumDesc& describe(const SkinTone*) {
  // There are five tones and no row for the yellow default, because yellow is the absence of a
  // tone.
  static constexpr rec::EnumValue values[] = {
      {"light", "Light."},   {"medium_light", "Medium-light."},
      {"medium", "Medium."}, {"medium_dark", "Medium-dark."},
      {"dark", "Dark."},
  };
  static constexpr auto desc = rec::enum_desc<SkinTone>(
      "SkinTone", values, "A skin tone (people and hands; the default is the yellow one).",
      "qm_core::emoji::SkinTone");
  return desc;
}

}  // namespace qm_core::commands::clip::emoji_layer

namespace qm_core::commands::clip::emoji_layer {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipAddEmoji*) {
  using T = ClipAddEmoji;
  // The choices depend on each other: `look` gives way when `moving` is on, since a moving emoji
  // is always color, and `turn` and `blink` are for moving faces alone. `motion` is a percentage
  // but `speed` is a factor, so doubling them is 200 for the one and 2 for the other.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::emoji>("emoji", rec::required,
                            "The emoji's id: \"grinning-face\", \"thumbs-up\", \"red-heart\", "
                            "\"fire\", \"party-popper\"."),
      rec::field<&T::look>("look", rec::optional_defaulted,
                           "3d (default; sharp up to about 256 px on screen) or color (vector, "
                           "sharp at any\nsize). A moving emoji is always color."),
      rec::field<&T::tone>("tone", rec::optional_defaulted,
                           "A skin tone, for people and hands (default: the yellow one)."),
      rec::field<&T::moving>(
          "moving", rec::defaulted,
          "It moves by itself (emoji in the animated pack only;\npeople and hands "
          "move in any skin tone)."),
      rec::field<&T::start>("start", rec::required, "When it appears."),
      rec::field<&T::duration>("duration", rec::defaulted, "How long it shows (default 3 s)."),
      rec::field<&T::rect>("rect", rec::optional_defaulted,
                           "Where (default: 240 px square in the middle)."),
      rec::field<&T::turn>("turn", rec::optional_defaulted,
                           "Moving faces: where it looks, −100 (left) to 100 (right). Default 0."),
      rec::field<&T::blink>("blink", rec::optional_defaulted,
                            "Moving faces: it blinks (default true)."),
      rec::field<&T::motion>("motion", rec::optional_defaulted,
                             "Moving: how big its movement is, 0 to 200 % (default 100)."),
      rec::field<&T::speed>("speed", rec::optional_defaulted,
                            "Moving: its speed, 0.1 to 4 (default 1)."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipAddEmoji", fields,
      "Adds an emoji (Fluent Emoji, 1,595 of them, by id) as a "
      "picture\nlayer in its 3D or Color look, or, for emoji in the animated pack, one that "
      "moves by\nitself (`moving`).",
      "qm_core::commands::clip::emoji_layer::ClipAddEmoji"};
  return desc;
}

const rec::RecordDesc& describe(const ClipSetEmoji*) {
  using T = ClipSetEmoji;
  // `tone` takes the word `default` on top of the five names in the SkinTone table. Leaving the
  // field out asks for no change, so going back to yellow needs a word of its own.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "The emoji layer."),
      rec::field<&T::emoji>("emoji", rec::optional_defaulted, "Another emoji in its place."),
      rec::field<&T::look>("look", rec::optional_defaulted,
                           "3d or color (a moving emoji is color)."),
      rec::field<&T::tone>("tone", rec::optional_defaulted,
                           "A skin tone; `\"default\"` goes back to the yellow one."),
      rec::field<&T::moving>("moving", rec::optional_defaulted,
                             "It moves by itself (emoji in the animated pack), or stands still."),
      rec::field<&T::turn>("turn", rec::optional_defaulted,
                           "Moving faces: where it looks, −100 … 100."),
      rec::field<&T::blink>("blink", rec::optional_defaulted, "Moving faces: it blinks."),
      rec::field<&T::motion>("motion", rec::optional_defaulted,
                             "Moving: how big its movement is, 0 … 200 %."),
      rec::field<&T::speed>("speed", rec::optional_defaulted, "Moving: its speed, 0.1 … 4."),
  };
  // The edit keeps the layer's id and keys, so prefer it to deleting the layer and adding another,
  // which would lose them.
  static constexpr rec::RecordDesc desc{
      "ClipSetEmoji", fields,
      "Changes an emoji layer in place: its look, skin tone, whether it moves, and how.\nIts "
      "id, place, timing, keys and effects stay; one undo step.",
      "qm_core::commands::clip::emoji_layer::ClipSetEmoji"};
  return desc;
}

}  // namespace qm_core::commands::clip::emoji_layer
