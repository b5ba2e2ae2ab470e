// The transition that brings a clip in across a cut, its looks and easing, the sound it may
// play, and the built-in transition sound catalogue that names those sounds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::clip {

// The order is the file format's and the schema's: append only.
enum class TransitionKind : std::uint8_t {
  dissolve,
  dip_black,
  dip_white,
  push_left,
  push_right,
  push_up,
  push_down,
  slide_left,
  slide_right,
  slide_up,
  slide_down,
  zoom_in,
  zoom_out,
  blur,
  spin,
  film_erase,
  neon_burn,
  scribble,
  light_scrawl,
  analog_flash,
  prism_flare,
  wipe_right,
  wipe_left,
  film_burn,
  light_leak,
  burnt_edges,
  cross_burn,
  grunge_cut,
  scratch_cut,
  frame_jump,
  dust_flicker,
  flash,
  whip_pan,
  zoom_blur,
  lens_flare,
  film_roll,
  sprocket_slide,
  iris,
  ink,
  speed_ramp,
};

// The names of a look's variants, numbered as `ClipTransition::variant` counts them: one
// ("default") for the looks up to `wipe_left`, four for the rest.
std::span<const std::string_view> transition_variants(TransitionKind kind);

enum class TransitionEasing : std::uint8_t { linear, ease_in, ease_out, ease_in_out };

// The eased progress; the progress is clamped to 0–1 first (NaN passes through).
float apply(TransitionEasing easing, float progress);

// One entry of the built-in transition sound catalogue.
struct TransitionSoundInfo {
  std::string id;  // what project files hold
  std::string label;
  std::string group;

  bool operator==(const TransitionSoundInfo&) const = default;
};

// The catalogue, built on first use from the data compiled into the program; empty when that
// data does not read.
std::span<const TransitionSoundInfo> transition_sound_catalogue();
// The catalogue text the program carries.
std::string_view transition_sounds_text();
// The position of the first entry with exactly this id.
std::optional<std::uint16_t> builtin_transition_sound_index(std::string_view id);
// The id at a position that the catalogue handed out.
std::string_view builtin_transition_sound_id(std::uint16_t index);

// A built-in sound, held as its catalogue position and written as the entry's id. Positions
// are only good for the catalogue of this process.
struct BuiltinSound {
  std::uint16_t index = 0;

  bool operator==(const BuiltinSound&) const = default;
};

// How a built-in sound reads from its JSON string: the position, or the reader's error text.
std::optional<BuiltinSound> builtin_sound_from_id(std::string_view id, std::string& error);

using TransitionSoundBase = std::variant<BuiltinSound, MediaId>;

// The sound a transition plays instead of its look's own.
struct TransitionSound : TransitionSoundBase {
  using TransitionSoundBase::TransitionSoundBase;

  static TransitionSound builtin(std::uint16_t index) {
    return TransitionSound(std::in_place_index<0>, BuiltinSound{index});
  }
  static TransitionSound media(MediaId id) { return TransitionSound(std::in_place_index<1>, id); }
  const BuiltinSound* builtin_sound() const { return std::get_if<0>(base()); }
  const MediaId* media_id() const { return std::get_if<1>(base()); }

  friend bool operator==(const TransitionSound& a, const TransitionSound& b) {
    return *a.base() == *b.base();
  }

 private:
  const TransitionSoundBase* base() const { return this; }
};

// A transition at the cut where its clip starts, centred on the cut.
struct ClipTransition {
  TransitionKind kind = TransitionKind::dissolve;
  Time duration{};
  std::uint8_t variant = 0;
  TransitionEasing easing = TransitionEasing::linear;
  bool sound = false;
  std::optional<EffectId> effect;  // played instead of `kind`, which is then its fallback
  std::optional<float> peak;       // speed ramp's top speed, none meaning 6
  std::optional<TransitionSound> sound_with;
  std::optional<float> sound_volume;  // none meaning 1
  std::optional<Time> sound_offset;   // of the sound's hit against the cut

  bool operator==(const ClipTransition&) const = default;
};

const rec::EnumDesc& describe(const TransitionKind*);
const rec::EnumDesc& describe(const TransitionEasing*);
const rec::RecordDesc& describe(const TransitionSoundInfo*);
const rec::VariantDesc& describe(const TransitionSound*);
const rec::RecordDesc& describe(const ClipTransition*);

}  // namespace qm_core::model::clip

namespace qm_core::model::clip {
// The JSON side of a built-in sound: read from its id text, written as it, described as the
// catalogue's ids.
bool builtin_sound_parse(std::string_view text, void* out, std::string* err);
void builtin_sound_format(const void* value, std::string* out);
const char* builtin_sound_schema();
}  // namespace qm_core::model::clip

namespace qm_core::rec {
// Written as its catalogue id; the reading, writing and schema rules are the catalogue's.
template <>
struct Form<qm_core::model::clip::BuiltinSound> {
  static constexpr TypeOps make() {
    TypeOps o = detail::scalar<qm_core::model::clip::BuiltinSound>(Kind::Text);
    o.name = "BuiltinSound";
    o.identity = "qm_core::model::clip::BuiltinSound";
    o.description = "A built-in transition sound's id (see the guide).";
    o.parse = &qm_core::model::clip::builtin_sound_parse;
    o.format = &qm_core::model::clip::builtin_sound_format;
    o.schema_json = &qm_core::model::clip::builtin_sound_schema;
    return o;
  }
};
}  // namespace qm_core::rec
