/*
 * Describes the sound settings of a clip: fades, channel choice, the voice chain with its presets
 * and characters, and reverb. The tables are constant data returned by reference, picked by the
 * type of a pointer that is not read. No sound is processed here: the ranges, units and defaults
 * are stated in the texts, and nothing in these functions enforces them. The voice record refers
 * to the preset, character and value types, so a change to one of those usually touches its texts
 * as well.
 */
#include "qm/core/model/clip/sound.hpp"

#include <cmath>

namespace qm_core::model::sound {

namespace rec = qm_core::rec;

namespace {

// Closer to 1 than one 32-bit epsilon; a NaN is not, so it is written.
bool near_one(const void* p) { return std::fabs(*static_cast<const float*>(p) - 1.0f) < 0x1p-23f; }

}  // namespace

// Mind the names: the value called even is the straight line, while the curve that sounds even in
// loudness is smooth, the default.
const rec::EnumDesc& describe(const FadeShape*) {
  static constexpr rec::EnumValue values[] = {
      {"smooth", "Even in loudness all the way (the default)."},
      {"even", "A straight line."},
      {"fast", "Quick at first, then gentle."},
  };
  static constexpr auto desc =
      rec::enum_desc<FadeShape>("FadeShape", values, "The curve a fade (or a crossfade) follows.",
                                "qm_core::model::sound::FadeShape");
  return desc;
}

// For a recording with one silent side, left or right and mono are not the same: the first two
// drop the silent channel altogether, while mono still mixes it in.
const rec::EnumDesc& describe(const ChannelMode*) {
  static constexpr rec::EnumValue values[] = {
      {"stereo", "Left and right as recorded."},
      {"left", "The left channel on both sides (a microphone recorded on the left only)."},
      {"right", "The right channel on both sides."},
      {"mono", "Both mixed to the middle."},
      {"swap", "Left and right swapped."},
  };
  static constexpr auto desc = rec::enum_desc<ChannelMode>(
      "ChannelMode", values,
      "Which of a clip's two channels are heard, to fix a recording that came in wrong.",
      "qm_core::model::sound::ChannelMode");
  return desc;
}

// The rows name the presets but hold none of their settings. The custom row differs from the rest:
// it points to the `custom` field of VoiceFx, where the values are given one by one.
const rec::EnumDesc& describe(const VoicePreset*) {
  static constexpr rec::EnumValue values[] = {
      {"clear_voice", "Clear and even: rumble off, a little presence, gentle levelling."},
      {"podcast", "Close and full, levelled hard, like a podcast."},
      {"warm", "Rounder and softer."},
      {"bright", "Crisp, for a dull microphone."},
      {"radio", "A small radio speaker."},
      {"telephone", "A phone line."},
      {"custom", "The values in `custom`."},
  };
  static constexpr auto desc = rec::enum_desc<VoicePreset>(
      "VoicePreset", values,
      "A ready-made voice sound. Its values are the engine's (`VoiceValues::of`).",
      "qm_core::model::sound::VoicePreset");
  return desc;
}

// The semitone counts are only text here, so they must be kept in step by hand with the shifts the
// engine applies. As frequency ratios, four down is about 0.79, four up about 1.26, nine up about
// 1.68 and eight down about 0.63.
const rec::EnumDesc& describe(const VoiceCharacter*) {
  static constexpr rec::EnumValue values[] = {
      {"deep", "Lower: four semitones down."},
      {"high", "Higher: four semitones up."},
      {"chipmunk", "Much higher and quicker-sounding: nine semitones up."},
      {"monster", "Much lower and gravelly: eight semitones down."},
      {"robot", "Metallic and buzzy (a ring modulator and a short comb)."},
      {"megaphone", "Through a loudspeaker: narrow and driven."},
      {"echo", "Repeats fading away, as in a big space."},
  };
  static constexpr auto desc = rec::enum_desc<VoiceCharacter>(
      "VoiceCharacter", values, "A voice changer character (Audio › Voice changer).",
      "qm_core::model::sound::VoiceCharacter");
  return desc;
}

const rec::EnumDesc& describe(const SpaceKind*) {
  static constexpr rec::EnumValue values[] = {
      {"room", "A small room: short and close."},
      {"hall", "A hall: long and wide."},
      {"plate", "A plate: bright and smooth, for voices and effects."},
  };
  static constexpr auto desc = rec::enum_desc<SpaceKind>(
      "SpaceKind", values, "The room a sound is put in.", "qm_core::model::sound::SpaceKind");
  return desc;
}

// None of the fields has a skip rule, so a set of custom values is written in full, zeros
// included, and does not shift if a default changes later.
const rec::RecordDesc& describe(const VoiceValues*) {
  using V = VoiceValues;
  // Off is not the same number throughout: both cuts are off at 0, but the compressor is off at a
  // ratio of 1. A high cut has no meaning between 0 and 1 000 Hz. With a threshold of −20 dB and a
  // ratio of 4, a sound at −8 dB is 12 dB over and comes out 3 dB over, at −17 dB; a makeup of 5
  // dB then lifts it to −12 dB.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&V::low_cut>("low_cut", rec::defaulted,
                              "Low cut, Hz (0 = off, up to 400): rumble below it goes."),
      rec::field<&V::low>("low", rec::defaulted, "Lows, dB (−12 to 12)."),
      rec::field<&V::mid>("mid", rec::defaulted, "Mids, dB (−12 to 12)."),
      rec::field<&V::high>("high", rec::defaulted, "Highs, dB (−12 to 12)."),
      rec::field<&V::high_cut>(
          "high_cut", rec::defaulted,
          "High cut, Hz (0 = off, 1 000–20 000): everything above it goes (radio, phone)."),
      rec::field<&V::threshold>(
          "threshold", rec::defaulted,
          "Compressor threshold, dB (−60 to 0): louder than this is turned down."),
      rec::field<&V::ratio>("ratio", rec::defaulted, "Compressor ratio (1 = off, up to 20)."),
      rec::field<&V::makeup>("makeup", rec::defaulted,
                             "Level added after the compressor, dB (0 to 24)."),
      rec::field<&V::deess>("deess", rec::defaulted, "De-ess, 0–1: harsh S sounds softened."),
      rec::field<&V::hum>("hum", rec::defaulted, "Mains hum (50 and 60 Hz) removed."),
      rec::field<&V::clicks>("clicks", rec::defaulted, "Small mouth clicks softened."),
      rec::field<&V::pops>("pops", rec::defaulted, "Plosive thumps (P, B) softened."),
  };
  static constexpr rec::RecordDesc desc{
      "VoiceValues", fields, "The voice chain's own values: equaliser, compressor and clean-up.",
      "qm_core::model::sound::VoiceValues"};
  return desc;
}

// Field order is not processing order. The two repairs, enhance and dereverb, come first, then the
// preset or custom sound, and the character last.
const rec::RecordDesc& describe(const VoiceFx*) {
  using V = VoiceFx;
  // The table does not link custom to preset: they are separate fields, and custom counts only
  // when preset says so. Enhance and dereverb are dropped at 0, where they are off. The character
  // amount rests at 1 instead, so it needs a test of its own: 1 − 2^-24 is near enough to be
  // dropped, while 1 + 2^-23, the next float above 1, is exactly at the limit and is written.
  // Amount has no skip rule, so even its default of 0.7 is written.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&V::preset>("preset", rec::defaulted, "The ready-made sound, or `custom`."),
      rec::field<&V::amount>("amount", rec::defaulted,
                             "How much of the preset, 0–1 (default 0.7)."),
      rec::field<&V::custom>("custom", rec::optional_defaulted,
                             "Its own values (when `preset` is custom).", rec::skip_none),
      rec::field<&V::enhance>("enhance", rec::defaulted,
                              "Enhance voice, 0–1 (0 = off): the recording cleaned and filled "
                              "out to sound\ncloser to a studio microphone.",
                              rec::skip_zero),
      rec::field<&V::dereverb>("dereverb", rec::defaulted, "Remove room echo, 0–1 (0 = off).",
                               rec::skip_zero),
      rec::field<&V::character>("character", rec::optional_defaulted,
                                "Voice changer: a character for the voice (deeper, higher, a "
                                "robot…), after the\nvoice sound. None: the voice as it is.",
                                rec::skip_none),
      rec::field<&V::character_amount>("character_amount", rec::defaulted,
                                       "How much of the character, 0–1 (default 1).",
                                       rec::skip_if(&near_one)),
  };
  static constexpr rec::RecordDesc desc{
      "VoiceFx", fields,
      "A clip's (or a lane's) voice sound: a preset at an amount, or values of its own, "
      "and\nthe two repairs that go before them.",
      "qm_core::model::sound::VoiceFx"};
  return desc;
}

const rec::RecordDesc& describe(const Space*) {
  // A mix of 0 is kept as a value here, unlike the zero amounts in VoiceFx, because neither field
  // has a skip rule.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Space::kind>("kind", rec::defaulted, "Which room."),
      rec::field<&Space::mix>("mix", rec::defaulted, "How much of it is heard, 0–1."),
  };
  static constexpr rec::RecordDesc desc{"Space", fields, "Reverb on a clip.",
                                        "qm_core::model::sound::Space"};
  return desc;
}

}  // namespace qm_core::model::sound
