/*
 * Holds the fixed data behind transitions between two clips: variant names, easing curves, the
 * built-in sound catalogue and the descriptors of the record types. The sound functions share one
 * catalogue, parsed from embedded text on first use. In memory a built-in sound is an index into
 * that catalogue, while its text form is the id, so the parse and format functions translate
 * between the two. The descriptors near the end give the names, help texts and defaulting rules of
 * the transition types, and the catalogue itself is read as a list of one of those types.
 */
#include "qm/core/model/clip/transition.hpp"

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

#include "qm/core/rec/api.hpp"
#include "qm/embed/transition_sounds.hpp"

namespace qm_core::model::clip {

namespace {

// Shared by each kind that comes before `film_burn` in the enum, so those kinds still report one
// variant instead of an empty list.
constexpr std::string_view kOneVariant[] = {"default"};

// Rows are found by position, as the kind minus `film_burn`, so they must stay in the order of the
// enum from `film_burn` to `speed_ramp`. A row moved or missing here would give later kinds the
// names of another look. The position inside a row is the variant number, 0 to 3: for `whip_pan`,
// variant 2 is "up".
constexpr std::string_view kFourVariants[][4] = {
    {"amber", "crimson", "golden", "violet"},        // film_burn
    {"warm", "rose", "sunset", "teal_orange"},       // light_leak
    {"centre", "spots", "edges", "corner"},          // burnt_edges
    {"white", "warm", "overexposed", "bleach"},      // cross_burn
    {"light", "heavy", "black_white", "sepia"},      // grunge_cut
    {"fine", "heavy", "torn", "hair_dust"},          // scratch_cut
    {"up", "down", "stutter", "shake"},              // frame_jump
    {"light", "heavy", "black_white", "sepia"},      // dust_flicker
    {"white", "warm", "double", "strobe"},           // flash
    {"left", "right", "up", "down"},                 // whip_pan
    {"in", "out", "spin", "punch"},                  // zoom_blur
    {"anamorphic", "warm", "rainbow", "starburst"},  // lens_flare
    {"up", "down", "fast", "wobble"},                // film_roll
    {"left", "right", "up", "down"},                 // sprocket_slide
    {"through_black", "open", "oval", "corner"},     // iris
    {"drop", "splatter", "wash", "brush"},           // ink
    {"smooth", "rush", "whip", "flash"},             // speed_ramp
};

}  // namespace

// The span points into the static tables, so it stays valid for the life of the process and
// callers can keep it. `kind` must be a declared enumerator, because the row number is not checked
// against the table's end.
std::span<const std::string_view> transition_variants(TransitionKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  const auto first = static_cast<std::size_t>(TransitionKind::film_burn);
  // This test has to come before the subtraction: the values are unsigned, so a kind below
  // `film_burn` would wrap round to a huge row number. `film_burn` itself passes on and gives row
  // 0.
  if (i < first) return kOneVariant;
  return kFourVariants[i - first];
}

// Maps linear progress to eased progress. Each curve takes 0 to 0 and 1 to 1, so changing the
// easing never moves the start or end of a transition, just the speed between them.
float apply(TransitionEasing easing, float progress) {
  float x = progress;
  // Progress outside 0–1 is pulled to the nearer end first, since the cubics would overshoot:
  // `ease_in` at 1.5 would give 3.375 instead of 1. A NaN fails both comparisons and passes
  // through.
  if (x < 0) x = 0;
  if (x > 1) x = 1;
  switch (easing) {
    case TransitionEasing::linear:
      return x;
    case TransitionEasing::ease_in:
      // Halfway through, this has covered just 0.125 of the way.
      return x * x * x;
    case TransitionEasing::ease_out: {
      // The mirror of `ease_in`, worked out on the progress still to go: at 0.5, u is 0.5 and the
      // result is 1 − 0.125 = 0.875.
      const float u = 1 - x;
      return 1 - u * u * u;
    }
    case TransitionEasing::ease_in_out: {
      // Two cubic halves that meet at 0.5: this one tends to 4 × 0.125 = 0.5, and the other starts
      // with u = 1, giving 1 − 0.5 = 0.5, so there is no jump. At 0.25 the result is 0.0625 and at
      // 0.75 it is 0.9375.
      if (x < 0.5f) return 4 * x * x * x;
      const float u = 2 - 2 * x;
      return 1 - 0.5f * u * u * u;
    }
  }
  // Reached just for a value that is no declared enumerator; it then runs as linear, with the
  // clamp still applied.
  return x;
}

// The embedded source text that the catalogue below is parsed from. Calling this parses nothing.
std::string_view transition_sounds_text() {
  return qm_embed::transition_sounds::transition_sounds();
}

// The span views a function-local static that is not changed after it is built, so the span, and
// views of the ids in it, can be held without copying.
std::span<const TransitionSoundInfo> transition_sound_catalogue() {
  // Thread-safe on first use; a catalogue that does not read stays empty for the process.
  static const std::vector<TransitionSoundInfo> catalogue = [] {
    auto read = rec::from_text<std::vector<TransitionSoundInfo>>(transition_sounds_text());
    // A failed read is turned into an empty list and its error is dropped. Lookups by id then find
    // nothing, lookups by index give an empty view, and the schema lists no ids.
    return read ? std::move(*read) : std::vector<TransitionSoundInfo>{};
  }();
  return catalogue;
}

// Finds a sound by an exact, case-sensitive match, scanning from the front, so the first entry
// wins if an id occurs twice. The result is a position in the catalogue, which shifts when entries
// are added or reordered; the id is the form to store.
std::optional<std::uint16_t> builtin_transition_sound_index(std::string_view id) {
  const auto catalogue = transition_sound_catalogue();
  // The position is narrowed to 16 bits on return, so the catalogue must not grow past 65,536
  // entries or later ones would come back as earlier indices.
  for (std::size_t i = 0; i < catalogue.size(); ++i)
    if (catalogue[i].id == id) return static_cast<std::uint16_t>(i);
  return std::nullopt;
}

// The reverse of the lookup above. An index past the end gives an empty view, not an error, and a
// valid one gives a view into the catalogue's own string.
std::string_view builtin_transition_sound_id(std::uint16_t index) {
  const auto catalogue = transition_sound_catalogue();
  return index < catalogue.size() ? std::string_view(catalogue[index].id) : std::string_view();
}

// On failure `error` is replaced, not added to: the id "boom", if unknown, gives "no built-in
// transition sound boom". On success it is left as it was.
std::optional<BuiltinSound> builtin_sound_from_id(std::string_view id, std::string& error) {
  // The condition tests whether an index was found, not its value, so the first sound, at index 0,
  // is accepted.
  if (auto i = builtin_transition_sound_index(id)) return BuiltinSound{*i};
  error = "no built-in transition sound ";
  error += id;
  return std::nullopt;
}

// Type-erased form of the lookup above. `out` must point to a `BuiltinSound`, and `err` must not
// be null because it is dereferenced before the outcome is known. `*out` is written only on
// success, so a failed parse keeps the old value.
bool builtin_sound_parse(std::string_view text, void* out, std::string* err) {
  auto s = builtin_sound_from_id(text, *err);
  if (!s) return false;
  *static_cast<BuiltinSound*>(out) = *s;
  return true;
}

// Appends to `*out` and keeps what is already there. `value` must point to a `BuiltinSound`; one
// whose index is past the catalogue's end appends nothing.
void builtin_sound_format(const void* value, std::string* out) {
  *out += builtin_transition_sound_id(static_cast<const BuiltinSound*>(value)->index);
}

// Builds a JSON schema that accepts exactly the catalogue's ids. The text is made once and kept in
// a static, which is what keeps the returned pointer valid after the call.
const char* builtin_sound_schema() {
  static const std::string text = [] {
    // Made an array explicitly: a default JSON value is null, and with an empty catalogue no
    // `push_back` would turn it into one, leaving `enum` as null instead of [].
    nlohmann::json ids = nlohmann::json::array();
    for (const auto& e : transition_sound_catalogue()) ids.push_back(e.id);
    // Each inner pair starts with a string, so the library builds an object from them, not an
    // array. With ids "a" and "b" the text is {"enum":["a","b"],"type":"string"}.
    return nlohmann::json{{"type", "string"}, {"enum", std::move(ids)}}.dump();
  }();
  return text.c_str();
}

// ---- descriptors ----

const rec::EnumDesc& describe(const TransitionKind*) {
  static constexpr rec::EnumValue values[] = {
      {"dissolve", "The pictures blend."},
      {"dip_black", "Out to black, then in."},
      {"dip_white", "Out to white, then in."},
      {"push_left", "The new picture pushes the old one out to the left."},
      {"push_right", "… to the right."},
      {"push_up", "… up."},
      {"push_down", "… down."},
      {"slide_left", "The new picture slides in over the old one from the right."},
      {"slide_right", "… from the left."},
      {"slide_up", "… from below."},
      {"slide_down", "… from above."},
      {"zoom_in", "The old picture grows and fades into the new one."},
      {"zoom_out", "The old picture shrinks away, showing the new one."},
      {"blur", "The old picture blurs out as the new one comes in."},
      {"spin", "The old picture spins and shrinks away."},
      {"film_erase", "A ragged emulsion wipe with blue film grain and amber scratches."},
      {"neon_burn", "A hot white/yellow burn edge with cyan and orange fringes."},
      {"scribble", "Bright hand-drawn light strokes scribble across the cut."},
      {"light_scrawl", "Travelling, hand-drawn luminous curves cover the cut."},
      {"analog_flash", "Flickering full-frame film grain, scratches and exposure flashes."},
      {"prism_flare", "An expanding prism-coloured light bloom hides the cut."},
      {"wipe_right", "A wipe from left to right reveals the new picture."},
      {"wipe_left", "A wipe from right to left."},
      {"film_burn",
       "Vintage film burn: an orange-white flare blooms from the frame's edge, burns\n"
       "the picture out to white and lets the next one through."},
      {"light_leak", "A soft light leak sweeps across while the pictures blend."},
      {"burnt_edges", "Holes burn through the old picture with charred, glowing edges."},
      {"cross_burn", "The pictures cross through an overexposed, blown-out flash of light."},
      {"grunge_cut",
       "Distressed cut: frame jumps, scratches, dust, flicker and grain, the pictures\n"
       "stuttering between each other."},
      {"scratch_cut", "Heavy scratches and hair across a flickering stutter cut."},
      {"frame_jump", "The frame slips in the gate: the picture jumps and rolls to the next."},
      {"dust_flicker", "The pictures blend under dust, flicker and grain."},
      {"flash", "A flash of light hides the cut."},
      {"whip_pan", "A fast camera whip with motion blur."},
      {"zoom_blur", "A radial blur rushes into the next picture."},
      {"lens_flare", "A lens flare sweeps across the cut."},
      {"film_roll", "The film rolls through the gate to the next frame, the frame line showing."},
      {"sprocket_slide", "The pictures slide by as frames on a film strip with sprocket holes."},
      {"iris", "An old-film iris closes and opens on the next picture."},
      {"ink", "Ink spreads across with feathered, bleeding edges, the next picture inside it."},
      {"speed_ramp",
       "Speed ramp: the old clip speeds up into the cut and the new one slows out of it,\n"
       "a hard cut at the top speed (`ClipTransition::peak`), the cut staying where it is."},
  };
  static constexpr auto desc = rec::enum_desc<TransitionKind>(
      "TransitionKind", values, "Transitions between two video clips.",
      "qm_core::model::clip::TransitionKind");
  return desc;
}

// The name "linear" is repeated as text in the `easing` field of `ClipTransition` below, so
// renaming it means changing both.
const rec::EnumDesc& describe(const TransitionEasing*) {
  static constexpr rec::EnumValue values[] = {
      {"linear", "Even speed."},
      {"ease_in", "Starts slow."},
      {"ease_out", "Ends slow."},
      {"ease_in_out", "Slow at both ends."},
  };
  static constexpr auto desc = rec::enum_desc<TransitionEasing>(
      "TransitionEasing", values, "How a transition's progress runs.",
      "qm_core::model::clip::TransitionEasing");
  return desc;
}

// Reading the embedded sound catalogue goes through these fields. All three are required, so a new
// entry there needs an id, a label and a group.
const rec::RecordDesc& describe(const TransitionSoundInfo*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&TransitionSoundInfo::id>("id", rec::required),
      rec::field<&TransitionSoundInfo::label>("label", rec::required),
      rec::field<&TransitionSoundInfo::group>("group", rec::required),
  };
  static constexpr rec::RecordDesc desc{
      "TransitionSoundInfo", fields, {}, "qm_core::model::clip::TransitionSoundInfo"};
  return desc;
}

// Two alternatives, each wrapping a single value: a `BuiltinSound`, which is an index into the
// catalogue, or a `MediaId` of a file in the project.
const rec::VariantDesc& describe(const TransitionSound*) {
  static constexpr rec::AltDesc alts[] = {
      rec::newtype_alt<BuiltinSound>(
          "builtin", "A built-in sound ([`transition_sounds`]: whooshes, hits, film, recorded)."),
      rec::newtype_alt<MediaId>(
          "media", "A sound file the project has (a sound effect from the person's Library)."),
  };
  static constexpr auto desc = rec::external<TransitionSound>(
      "TransitionSound", alts, "A sound a transition plays instead of its look's own.",
      "qm_core::model::clip::TransitionSound");
  return desc;
}

// Just `kind` and `duration` must be present, so a minimal transition stays short. The other
// fields each pair a default with a skip rule for the value that means nothing was set: zero,
// "linear", false or none. The ranges in the help texts are prose; no limits are passed to
// `rec::field`, so changing a text changes no check.
const rec::RecordDesc& describe(const ClipTransition*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ClipTransition::kind>("kind", rec::required, "Which transition."),
      rec::field<&ClipTransition::duration>("duration", rec::required, "How long it runs."),
      rec::field<&ClipTransition::variant>(
          "variant", rec::defaulted,
          "Which of the look's variants, 0–3 (colours, direction or strength; the names\n"
          "are in `TransitionKind::variants`).",
          rec::skip_zero),
      rec::field<&ClipTransition::easing>("easing", rec::defaulted,
                                          "How its progress runs across the cut.",
                                          rec::skip_eq_text("linear")),
      rec::field<&ClipTransition::sound>(
          "sound", rec::defaulted,
          "Plays the look's matching sound from the built-in library at the cut (film\n"
          "burns, scratches, whooshes, the projector). It moves and goes with the\n"
          "transition.",
          rec::skip_false),
      rec::field<&ClipTransition::effect>(
          "effect", rec::optional_defaulted,
          "A Rovuzedira Vir effect from the project's `effects` to play instead of `kind`\n"
          "(`kind` is then its fallback look).",
          rec::skip_none),
      rec::field<&ClipTransition::peak>(
          "peak", rec::optional_defaulted,
          "Speed ramp only: the top speed at the cut, 2–16× (default 6); lowered when the\n"
          "clips have less footage past their ends than it needs.",
          rec::skip_none),
      rec::field<&ClipTransition::sound_with>(
          "sound_with", rec::optional_defaulted,
          "The sound `sound` plays: none is the look's own (`TransitionKind::sounds`).",
          rec::skip_none),
      rec::field<&ClipTransition::sound_volume>(
          "sound_volume", rec::optional_defaulted,
          "The sound's volume, 0–2 (1 = as it comes); none is 1.", rec::skip_none),
      rec::field<&ClipTransition::sound_offset>(
          "sound_offset", rec::optional_defaulted,
          "Where the sound's hit (its loudest moment) sits against the cut (µs, −1 s to\n"
          "+1 s; + later); none is on the cut. It stays there whatever the length.",
          rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "ClipTransition", fields,
      "A transition between two video clips at a cut: it runs across the cut, half\n"
      "before and half after, using the clips' footage past their ends where the source\n"
      "has it (the last or first frame holds otherwise).",
      "qm_core::model::clip::ClipTransition"};
  return desc;
}

}  // namespace qm_core::model::clip
